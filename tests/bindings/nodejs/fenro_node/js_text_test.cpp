#include "fenro_node/js_text.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <string>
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
      default: return Json(false);
    }
  };
  Json out = value();
  EXPECT_EQ(ip, tape.ops.size());
  EXPECT_EQ(np, tape.nums.size());
  return out;
}

// What the list makes when read as records first: the tape of the value, or none where the
// text does not read or its tape fails.
std::optional<Json> through_records(std::string_view text) {
  auto value = fenro::record::from_text<Reply>(text);
  if (!value.ok() || value.value().empty()) return std::nullopt;
  TapeWriter t;
  write(t, value.value());
  if (t.failed()) return std::nullopt;
  return decode(t.take());
}

std::optional<Json> straight(std::string_view text) {
  auto tape = list_tape<Reply>(text);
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

}  // namespace
}  // namespace fenro_node::js_text
