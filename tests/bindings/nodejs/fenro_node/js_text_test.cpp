#include "fenro_node/list_tape.h"

#include <cstdint>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "fenro_client/api/responses.h"
#include "fenro_core/json.h"
#include "fenro_core/record.h"

namespace fenro_node::js_text {
namespace {

using fenro::Json;
using Reply = std::vector<std::optional<fenro::TypeResponse>>;

// The value a tape stands for, as the builder in JavaScript makes it (numbers as doubles).
Json decode(const Tape& tape) {
  auto table = fenro::json::parse(tape.table);
  EXPECT_TRUE(table.ok()) << tape.table;
  const Json& shapes = table.value()[0];
  const Json& strings = table.value()[1];
  std::size_t ip = 0;
  std::size_t np = 0;
  std::function<Json()> value = [&]() -> Json {
    std::uint32_t op = tape.ops.at(ip++);
    std::uint32_t arg = op >> Tape::kShift;
    switch (op & 7) {
      case Tape::String: return strings.at(arg);
      case Tape::Number: return Json(tape.nums.at(np++));
      case Tape::Object: {
        Json out = Json::object();
        for (const Json& key : shapes.at(arg)) out[key.get<std::string>()] = value();
        return out;
      }
      case Tape::Array: {
        Json out = Json::array();
        for (std::uint32_t i = 0; i < arg; ++i) out.push_back(value());
        return out;
      }
      case Tape::Null: return Json(nullptr);
      case Tape::True: return Json(true);
      case Tape::False: return Json(false);
      default: return Json(std::to_string(static_cast<std::uint64_t>(tape.nums.at(np++))));
    }
  };
  Json out = value();
  EXPECT_EQ(ip, tape.ops.size());
  EXPECT_EQ(np, tape.nums.size());
  return out;
}

// What the list makes when read as records first: the tape of the value, or none where the
// text does not read or its tape fails.
template <class V = Reply>
std::optional<Json> through_records(std::string_view text) {
  auto value = fenro::record::from_text<V>(text);
  if (!value.ok() || value.value().empty()) return std::nullopt;
  TapeWriter t;
  write(t, value.value());
  if (t.failed()) return std::nullopt;
  return decode(t.take());
}

template <class V = Reply>
std::optional<Json> straight(std::string_view text) {
  auto tape = list_tape<V>(text);
  if (!tape) return std::nullopt;
  return decode(*tape);
}

TEST(ListTape, ReadsListsAsTheirRecordsDo) {
  const std::string a = R"({"id":5,"flags":1,"texts":["]}","\"{","\\"],"value":{"k":[1,{"x":"}"}]}})";
  const std::string b = R"({"id":"6","flags":2,"typeParameters":[3,"4"]})";
  const std::string cases[] = {
      "[" + a + "," + a + "," + b + "," + a + ",null," + b + "]",
      "[ " + b + " ,\n" + b + "\t]",
      R"([{"id":5,"flags":1},{ "id":5,"flags":1},{"id":5, "flags":1}])",  // equal values, other bytes
      R"([{"id":1,"flags":5},{"id":1,"flags":50},{"id":1,"flags":5,"objectFlags":2},{"id":1,"flags":5}])",  // prefixes
      R"([null,null])",
      R"([["7",3],["7",3]])",  // the array form of a record
      "[" + a + "]",
      // None: nothing to read, or what the records refuse.
      "[]", "null", "", "[" + a + "," + a + "] x", "[" + a + "," + a + ",]", "[" + a + "," + a,
      R"([{"id":5,"flags":1},{"id":5,"flags":1},{"id":5,"flags":"x"}])",
      R"([{"id":5,"flags":1},{"id":5,"id":5,"flags":1}])", R"([{"id":5,"flags":1},5])",
      R"([{"id":5,"flags":1,"value":1e400},{"id":5,"flags":1,"value":1e400}])",  // no tape: not finite
  };
  for (const std::string& text : cases) {
    EXPECT_EQ(straight(text), through_records(text)) << text;
  }
  EXPECT_TRUE(straight(cases[0]).has_value());
}

// Lists drawn from a pool of element texts (valid and not, nested, with escapes, brackets inside
// strings and other spacing), so that elements repeat near and far; long lists of distinct
// elements too, where looking up far repeats stops: every list reads as its records do.
TEST(ListTape, RandomListsReadAsTheirRecordsDo) {
  std::mt19937 rng(20261226);
  auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
  const char* scalars[] = {"0", "7", "4294967295", "-3", "1.5", "true", "false", "null", R"("")", R"("a\"]}")",
                           R"("\\")", R"("\u005b")", R"("é😀")", "18446744073709551615", "[]", "{}", R"([1,[2,{"z":"]"}]])",
                           R"({"b":1,"a":[null]})"};
  const char* spaces[] = {"", "", "", " ", "\n", "\t "};
  auto space = [&] { return std::string(spaces[pick(std::size(spaces))]); };
  auto element = [&](std::size_t id) {
    std::string id_text = std::to_string(id);
    if (pick(5) == 0) id_text = std::string(1, '"').append(id_text).append(1, '"');  // a handle as a string
    std::string out = "{";
    out.append(space()).append(R"("id":)").append(id_text);
    out += R"(,"flags":)" + std::string(pick(40) == 0 ? R"("x")" : std::to_string(pick(1 << 20)));
    if (pick(3) == 0) out += R"(,"value":)" + std::string(scalars[pick(std::size(scalars))]);
    if (pick(4) == 0) out += R"(,"typeParameters":[)" + std::to_string(pick(99)) + ",\"" + std::to_string(pick(99)) + "\"]";
    if (pick(4) == 0) out += R"(,"texts":[)" + std::string(scalars[9 + pick(4)]) + "]";
    if (pick(5) == 0) out += R"(,"freshType":)" + std::string(scalars[pick(std::size(scalars))]);
    if (pick(60) == 0) out += R"(,"id":1)";
    if (pick(4) == 0) out += R"(,"objectFlags":)" + std::to_string(pick(64)) + space();
    return out + "}";
  };
  int read = 0;
  int refused = 0;
  for (int round = 0; round < 400; ++round) {
    bool long_list = round % 10 == 0;
    std::vector<std::string> pool;
    std::size_t pool_size = long_list ? 600 : 1 + pick(8);
    for (std::size_t i = 0; i < pool_size; ++i) pool.push_back(element(i));
    std::string text = "[";
    std::size_t n = long_list ? 600 : pick(24);
    for (std::size_t i = 0; i < n; ++i) {
      if (i) text.append(1, ',').append(space());
      text += pick(12) == 0 ? "null" : pool[long_list ? i : pick(pool.size())];
    }
    text += "]";
    if (pick(50) == 0) text += " x";
    auto expected = through_records(text);
    EXPECT_EQ(straight(text), expected) << text;
    ++(expected ? read : refused);
  }
  // Both kinds came up often enough to mean something.
  EXPECT_GT(read, 100);
  EXPECT_GT(refused, 40);
}

// A record of every kind of field and field type, beyond those of the server's records: a
// default that is not empty, lists and maps left out when empty, nested records, any JSON,
// integers of every width, both kinds of handles and a key beyond ASCII.
struct Sample {
  fenro::SmallString name;
  std::optional<std::string> note;
  bool on = false;
  std::uint32_t count = 0;
  std::vector<std::string> tags;
  std::map<std::string, std::uint32_t> sizes;
  std::vector<fenro::SymbolResponse> symbols;
  std::optional<fenro::SymbolResponse> owner;
  Json raw;
  std::optional<Json> extra;
  std::int64_t delta = 0;
  std::optional<std::uint64_t> big;
  std::optional<std::int32_t> small;
  std::optional<fenro::TypeHandle> type;
  std::vector<fenro::NodeHandle> nodes;
  std::uint32_t size = 0;
  static constexpr std::string_view kName = "Sample";
  static constexpr auto kFields = std::make_tuple(
      fenro::record::required("name", &Sample::name), fenro::record::optional_with_default("note", &Sample::note),
      fenro::record::defaulted("on", &Sample::on, true), fenro::record::defaulted("count", &Sample::count, 7u),
      fenro::record::defaulted("tags", &Sample::tags).omit_if_empty(),
      fenro::record::defaulted("sizes", &Sample::sizes).omit_if_empty(),
      fenro::record::defaulted("symbols", &Sample::symbols), fenro::record::optional("owner", &Sample::owner),
      fenro::record::required("raw", &Sample::raw), fenro::record::optional("extra", &Sample::extra),
      fenro::record::defaulted("delta", &Sample::delta), fenro::record::optional("big", &Sample::big),
      fenro::record::optional("small", &Sample::small), fenro::record::optional("type", &Sample::type),
      fenro::record::defaulted("nodes", &Sample::nodes), fenro::record::defaulted("gr\xC3\xB6\xC3\x9F" "e", &Sample::size));
};
using Samples = std::vector<std::optional<Sample>>;
using Symbols = std::vector<std::optional<fenro::SymbolResponse>>;

// Every field kind and type reads from the text straight as the record reader reads it, to the
// same tape or to a refusal.
TEST(ListTape, EveryKindOfFieldReadsAsItsRecordReads) {
  const std::string sym = R"({"id":1,"name":"s","flags":0,"checkFlags":0})";
  const std::string cases[] = {
      R"({"name":"a","raw":null})",
      R"({ "raw" : [1,{"b":2,"a":[]}] , "name" : "a\"b" , "zzz" : {"deep":[1,2]}, "yyy":"x", "www":12 })",
      R"({"name":"a","raw":1,"note":null,"on":false,"count":0,"tags":[],"sizes":{}})",
      R"({"name":"a","raw":1,"note":"n","tags":["x","y"],"sizes":{"b":1,"a":2,"b":3}})",
      R"({"name":"a","raw":1,"symbols":[)" + sym + "," + sym + R"(],"owner":)" + sym + "}",
      R"({"name":"a","raw":1,"owner":null,"extra":null,"big":null,"small":null,"type":null})",
      R"({"name":"a","raw":"r","extra":{"z":1,"a":[1,{"k":null}]},"delta":-5,"big":9223372036854775808})",
      R"({"name":"a","raw":1,"extra":18446744073709551615,"delta":9223372036854775807,"big":18446744073709551615})",
      R"({"name":"a","raw":1,"extra":-2.5,"small":-2147483648,"type":12345678901234567890})",
      R"({"name":"a","raw":1,"extra":true,"small":2147483647,"type":"t1","nodes":["1.2.3.a.ts"]})",
      R"({"name":"a","raw":1,"gr\u00f6\u00dfe":4294967295,"zzz":1,"zzz":2})",
      "{\"name\":\"\xC3\xA9\",\"raw\":\"\xF0\x9F\x98\x80\",\"gr\xC3\xB6\xC3\x9F" "e\":3}",
      R"(["a",null,true,1,[],{},[],null,null,null,0,null,null,null,[],0])",
      // Refused, as the record reader refuses them.
      R"({"raw":1})", R"({"name":"a"})", R"({"name":"a","raw":1,"on":null})", R"({"name":"a","raw":1,"tags":null})",
      R"({"name":"a","raw":1,"name":"b"})", R"({"name":7,"raw":1})", R"({"name":"a","raw":1,"count":4294967296})",
      R"({"name":"a","raw":1,"delta":9223372036854775808})", R"({"name":"a","raw":1,"big":18446744073709551616})",
      R"({"name":"a","raw":1,"small":2147483648})", R"({"name":"a","raw":1,"type":-1})",
      R"({"name":"a","raw":1,"type":1.0})", R"({"name":"a","raw":1,"nodes":[1]})",
      R"({"name":"a","raw":1,"symbols":[{"id":1,"name":"s","flags":0}]})", R"({"name":"a","raw":1,"sizes":[]})",
      R"({"name":"a","raw":1,"count":1.5})", R"({"name":"a","raw":1,"extra":1e400})", R"({"name":"a","raw":01})",
      R"({"name":"a","raw":1,})", R"({"name":"a","raw":1)",
  };
  for (const std::string& c : cases) {
    for (const std::string& text : {"[" + c + "]", "[" + c + "," + c + ",null," + c + "]"}) {
      EXPECT_EQ(straight<Samples>(text), through_records<Samples>(text)) << text;
    }
  }
  EXPECT_TRUE(straight<Samples>("[" + cases[4] + "]").has_value());
}

// The scalars of an element put in other forms and values: near the limits of their fields,
// as decimal texts or not, escaped, of another kind. Each variant follows the element it varies
// and is followed by it, so that both are read after one like them but for that scalar.
template <class V>
void expect_variants_read_as_records(const std::string& element) {
  const std::string numbers[] = {"0", "5", "4294967295", "4294967296", "2147483648", "9223372036854775807",
                                 "9223372036854775808", "18446744073709551615", "18446744073709551616", "007",
                                 "-1", "1.5", "1e2", "123456789012345", "1234567890123456", "\"12\"", "null"};
  const std::string strings[] = {R"("")", R"("x")", R"("86")", R"("0")", R"("007")", R"("a\"b")",
                                 R"("\u0038\u0036")", "\"\xC3\xA9\"", R"("123456789012345")",
                                 R"("1234567890123456")", "null", "1", "[]"};
  // The scalars that are values, not keys: where they start and end.
  std::vector<std::pair<std::size_t, std::size_t>> scalars;
  for (std::size_t i = 0; i < element.size();) {
    char c = element[i];
    if (c == '"') {
      std::size_t j = i + 1;
      while (element[j] != '"') j += element[j] == '\\' ? 2 : 1;
      std::size_t k = j + 1;
      while (element[k] == ' ') ++k;
      if (element[k] != ':') scalars.emplace_back(i, j + 1);
      i = j + 1;
    } else if ((c >= '0' && c <= '9') || c == '-') {
      std::size_t j = i;
      while (j < element.size() && std::string_view("0123456789-+.eE").find(element[j]) != std::string_view::npos) ++j;
      scalars.emplace_back(i, j);
      i = j;
    } else {
      ++i;
    }
  }
  ASSERT_FALSE(scalars.empty()) << element;
  int straight_reads = 0;
  for (auto [from, to] : scalars) {
    bool is_string = element[from] == '"';
    for (const std::string& other : is_string ? std::vector<std::string>(std::begin(strings), std::end(strings))
                                              : std::vector<std::string>(std::begin(numbers), std::end(numbers))) {
      std::string variant = element.substr(0, from) + other + element.substr(to);
      std::string text = "[" + element + "," + variant + "," + element + "," + variant + "]";
      auto expected = through_records<V>(text);
      EXPECT_EQ(straight<V>(text), expected) << text;
      straight_reads += expected.has_value();
    }
  }
  EXPECT_GT(straight_reads, 0) << element;
}

TEST(ListTape, ElementsAlikeButForTheirScalarsReadAsTheirRecordsDo) {
  for (const char* element :
       {R"({"id":86,"flags":2048,"objectFlags":0,"value":0,"freshType":86,"regularType":52,"isThisType":false})",
        R"({"id":"t9","flags":1,"value":"lit","typeParameters":[3,"4",5],"texts":["a","b"],"symbol":12,"fixedLength":2})",
        R"({ "flags" : 4 , "id" : 7 , "elementFlags" : [1, 2, 8, 1] , "target" : 3 , "readonly" : true })",
        R"({"id":5,"flags":1,"value":{"b":1,"a":2},"intrinsicName":"x","texts":["\u005d"]})"}) {
    expect_variants_read_as_records<Reply>(element);
  }
  for (const char* element :
       {R"({"id":8,"project":"/p/tsconfig.json","name":"answer","flags":2,"checkFlags":0,"declarations":["21.30.261./p/a.ts"],"valueDeclaration":"21.30.261./p/a.ts","parent":9})",
        R"({"name":"x","id":"s1","checkFlags":1,"flags":4294967295,"declarations":[]})"}) {
    expect_variants_read_as_records<Symbols>(element);
  }
  for (const char* element :
       {R"({"name":"a","raw":{"k":1},"count":3,"tags":["x"],"delta":9,"big":12,"small":3,"type":44,"nodes":["n"],"extra":"e"})",
        R"({"name":"b","raw":2,"symbols":[{"id":1,"name":"s","flags":3,"checkFlags":0,"declarations":["d"]}],"owner":{"id":"o","name":"w","flags":0,"checkFlags":0}})"}) {
    expect_variants_read_as_records<Samples>(element);
  }
}

}  // namespace
}  // namespace fenro_node::js_text
