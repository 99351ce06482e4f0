/*
 * Tests how structs are read from JSON and written back through the record functions. The record
 * structs pair JSON keys with members in a kFields tuple, and the tests check what that table
 * produces. read_both feeds one text to from_value and from_text, and expect_error builds on it to
 * check that both fail alike. Tests call one path directly where only that path has something to
 * show, such as a position, malformed text or a round trip. Near the end a Codec specialisation
 * lets a std::variant go through the same calls.
 */
#include "fenro_core/record.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace fenro {
namespace {

// A required list beside a defaulted one: leaving out sourceTypeTexts is an error, leaving out
// targetTypeTexts gives an empty list, and null is refused for both.
struct UnsafeTypeFlowInput {
  std::vector<std::string> source_type_texts;
  std::vector<std::string> target_type_texts;
  static constexpr std::string_view kName = "UnsafeTypeFlowInput";
  // The order of the tuple is also the element order of the array form, so swapping entries
  // changes what [["any"],["string"]] means. The data members must be declared above it, because
  // the initialiser names them.
  static constexpr auto kFields =
      std::make_tuple(record::required("sourceTypeTexts", &UnsafeTypeFlowInput::source_type_texts),
                      record::defaulted("targetTypeTexts", &UnsafeTypeFlowInput::target_type_texts));
};

// Every field is optional, so in object form a missing key and null both read as an empty
// std::optional. The array form still needs all three elements: [] fails while [null,null,null]
// reads.
struct Params {
  std::optional<std::string> snapshot;
  std::optional<std::vector<std::string>> open;
  std::optional<Json> options;  // any JSON: null reads as absent
  static constexpr std::string_view kName = "Params";
  static constexpr auto kFields = std::make_tuple(record::optional("snapshot", &Params::snapshot),
                                                  record::optional("open", &Params::open),
                                                  record::optional("options", &Params::options));
};

// One field per integer width and sign, all defaulted so that a case can give just the field it
// tests.
struct Numbers {
  std::uint32_t u32 = 0;
  std::int32_t i32 = 0;
  std::uint64_t u64 = 0;
  std::int64_t i64 = 0;
  static constexpr std::string_view kName = "Numbers";
  static constexpr auto kFields =
      std::make_tuple(record::defaulted("u32", &Numbers::u32), record::defaulted("i32", &Numbers::i32),
                      record::defaulted("u64", &Numbers::u64), record::defaulted("i64", &Numbers::i64));
};

struct Inner {
  std::string id;
  bool flag = false;
  static constexpr std::string_view kName = "Inner";
  static constexpr auto kFields =
      std::make_tuple(record::required("id", &Inner::id), record::defaulted("flag", &Inner::flag));
};

// Puts a list, a map, nested records and any-JSON in one record. count uses optional_with_default,
// which, unlike the plain optional fields of Params, may also be missing from the array form.
struct Outer {
  std::string name;
  std::optional<std::uint32_t> count;
  std::vector<std::optional<Inner>> items;
  std::map<std::string, Inner> by_key;
  Json data;                       // required any-JSON: null stays null
  std::vector<std::string> notes;  // left out when empty
  std::string mode;
  static constexpr std::string_view kName = "Outer";
  // Being required and fifth, data sets the shortest array that can be read: five elements. mode
  // falls back to "msgpack", not to an empty string, when its key or element is missing.
  static constexpr auto kFields = std::make_tuple(
      record::required("name", &Outer::name), record::optional_with_default("count", &Outer::count),
      record::defaulted("items", &Outer::items), record::defaulted("byKey", &Outer::by_key),
      record::required("data", &Outer::data), record::defaulted("notes", &Outer::notes).omit_if_empty(),
      record::defaulted("mode", &Outer::mode, std::string_view("msgpack")));
};

// kObjectOnly makes an array a type error where the other records accept one, and kExpecting
// supplies the words after "expected" in that message.
struct Variant {
  std::string uri;
  static constexpr std::string_view kName = "Uri";
  static constexpr std::string_view kExpecting = "struct variant Doc::Uri";
  static constexpr bool kObjectOnly = true;
  static constexpr auto kFields = std::make_tuple(record::required("uri", &Variant::uri));
};

// Both reading paths on the same text: the value path (text parsed first, no position) and the
// text path (the same message followed by a position).
template <class T>
struct Both {
  Result<T> value;
  Result<T> text;
};
// The text must be well-formed JSON, because *parsed is used whatever the check says. The check is
// EXPECT_TRUE since ASSERT_TRUE returns without a value and so does not compile in a function that
// returns one. Malformed text is tested through from_text alone.
template <class T>
Both<T> read_both(const std::string& text) {
  auto parsed = json::parse(text);
  EXPECT_TRUE(parsed.ok()) << text;
  return {record::from_value<T>(std::move(*parsed)), record::from_text<T>(text)};
}
// Takes the message without a position. A failed ASSERT leaves only this helper, and the calling
// test goes on.
template <class T>
void expect_error(const std::string& text, const std::string& message) {
  auto r = read_both<T>(text);
  ASSERT_FALSE(r.value.ok()) << text;
  ASSERT_FALSE(r.text.ok()) << text;
  EXPECT_EQ(r.value.error().to_string(), message) << text;
  EXPECT_EQ(r.value.error().json_error().line, 0u);
  // On this path to_string() also gives the line and column, so the message is compared on its
  // own.
  EXPECT_EQ(r.text.error().json_error().message, message) << text;
  EXPECT_GE(r.text.error().json_error().line, 1u) << text;
}

struct ErrorCase {
  std::string text;
  std::string message;
};

// Each ErrorCase becomes a test of its own, so one failing text does not hide the others.
class UnsafeInputErrors : public testing::TestWithParam<ErrorCase> {};
TEST_P(UnsafeInputErrors, SameMessageBothPaths) { expect_error<UnsafeTypeFlowInput>(GetParam().text, GetParam().message); }
// Keys match by exact case: SourceTypeTexts counts as an unknown key, and the required field is
// then missing. The string case shows that a quoted value is escaped again in the message, so its
// newline appears as a backslash and an n.
INSTANTIATE_TEST_SUITE_P(
    Record, UnsafeInputErrors,
    testing::Values(
        ErrorCase{R"({})", "missing field `sourceTypeTexts`"},
        ErrorCase{R"({"targetTypeTexts":["string"]})", "missing field `sourceTypeTexts`"},
        ErrorCase{R"({"SourceTypeTexts":[]})", "missing field `sourceTypeTexts`"},
        ErrorCase{R"({"sourceTypeTexts":null})", "invalid type: null, expected a sequence"},
        ErrorCase{R"({"sourceTypeTexts":[],"targetTypeTexts":null})", "invalid type: null, expected a sequence"},
        ErrorCase{R"({"sourceTypeTexts":[1]})", "invalid type: integer `1`, expected a string"},
        ErrorCase{R"({"sourceTypeTexts":["a",null]})", "invalid type: null, expected a string"},
        ErrorCase{R"([])", "invalid length 0, expected struct UnsafeTypeFlowInput with 2 elements"},
        ErrorCase{R"("a\"b\\c\n")", "invalid type: string \"a\\\"b\\\\c\\n\", expected struct UnsafeTypeFlowInput"},
        ErrorCase{R"(true)", "invalid type: boolean `true`, expected struct UnsafeTypeFlowInput"},
        ErrorCase{R"(-1.5)", "invalid type: floating point `-1.5`, expected struct UnsafeTypeFlowInput"}));

TEST(Record, ObjectAndArrayFormsReadTheSameRecord) {
  // The object form also carries an unknown key, other, which is skipped without an error.
  for (const char* text : {R"({"sourceTypeTexts":["any"],"targetTypeTexts":["string"],"other":{"x":[1]}})",
                           R"([["any"],["string"]])"}) {
    auto r = read_both<UnsafeTypeFlowInput>(text);
    for (auto* res : {&r.value, &r.text}) {
      ASSERT_TRUE(res->ok()) << text << ": " << res->error().to_string();
      EXPECT_EQ((*res)->source_type_texts, std::vector<std::string>{"any"});
      EXPECT_EQ((*res)->target_type_texts, std::vector<std::string>{"string"});
    }
  }
  // The second element may be left out because targetTypeTexts has a default.
  auto one = record::from_text<UnsafeTypeFlowInput>(R"([["any"]])");
  ASSERT_TRUE(one.ok());
  EXPECT_TRUE(one->target_type_texts.empty());
}

// The paths word this failure differently, so expect_error does not fit. from_value reports the
// whole length, 3, while from_text fails at the first element it has no field for, whose opening
// bracket is at column 8.
TEST(Record, TooManyElements) {
  const std::string text = R"([[],[],[]])";
  auto r = read_both<UnsafeTypeFlowInput>(text);
  EXPECT_EQ(r.value.error().to_string(), "invalid length 3, expected fewer elements in array");
  EXPECT_EQ(r.text.error().to_string(), "trailing characters at line 1 column 8");
}

TEST(Record, OptionalFields) {
  for (const char* text : {R"({})", R"({"snapshot":null,"open":null,"options":null})", R"([null,null,null])"}) {
    auto r = read_both<Params>(text);
    for (auto* res : {&r.value, &r.text}) {
      ASSERT_TRUE(res->ok()) << text << ": " << res->error().to_string();
      EXPECT_FALSE((*res)->snapshot || (*res)->open || (*res)->options) << text;
    }
  }
  // Plain optional fields get no default in the array form: ["a"] supplies snapshot, then fails at
  // open with length 1.
  expect_error<Params>(R"([])", "invalid length 0, expected struct Params with 3 elements");
  expect_error<Params>(R"(["a"])", "invalid length 1, expected struct Params with 3 elements");
  expect_error<Params>(R"({"snapshot":5})", "invalid type: integer `5`, expected a string");
  // Checked through from_value only, because from_text words extra elements differently, as
  // TooManyElements shows.
  EXPECT_EQ(record::from_value<Params>(Json::array({nullptr, nullptr, nullptr, nullptr})).error().to_string(),
            "invalid length 4, expected fewer elements in array");
  // Any JSON other than null is kept as it is.
  auto r = record::from_text<Params>(R"({"options":{"b":[false]}})");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(json::dump(*r->options), R"({"b":[false]})");
}

TEST(Record, IntegerRanges) {
  struct Case {
    std::string text;
    std::string message;  // empty: reads
  };
  // An integer outside the field's range is a value error; floating point, even 4294967296.0, is a
  // type error. 9223372036854775808 is 2^63, one past i64 but still read as an integer.
  // 18446744073709551616 is 2^64, too large for any 64-bit integer, so it is read as floating
  // point and fails by type.
  const Case cases[] = {
      {R"({"u32":4294967295,"i32":-2147483648,"u64":18446744073709551615,"i64":-9223372036854775808})", ""},
      {R"({"u32":4294967296})", "invalid value: integer `4294967296`, expected u32"},
      {R"({"u32":-1})", "invalid value: integer `-1`, expected u32"},
      {R"({"u32":1.5})", "invalid type: floating point `1.5`, expected u32"},
      {R"({"u32":4294967296.0})", "invalid type: floating point `4294967296.0`, expected u32"},
      {R"({"u32":"1"})", "invalid type: string \"1\", expected u32"},
      {R"({"i32":2147483648})", "invalid value: integer `2147483648`, expected i32"},
      {R"({"i32":-2147483649})", "invalid value: integer `-2147483649`, expected i32"},
      {R"({"u64":-1})", "invalid value: integer `-1`, expected u64"},
      {R"({"i64":9223372036854775808})", "invalid value: integer `9223372036854775808`, expected i64"},
      {R"({"u64":18446744073709551616})", "invalid type: floating point `18446744073709551616.0`, expected u64"},
  };
  for (const Case& c : cases) {
    if (c.message.empty()) {
      auto r = read_both<Numbers>(c.text);
      ASSERT_TRUE(r.value.ok() && r.text.ok()) << c.text;
      EXPECT_EQ(r.text->u32, 4294967295u);
      EXPECT_EQ(r.text->i64, std::numeric_limits<std::int64_t>::min());
      // Keys are written sorted, i32 first, and not in kFields order. substr(0, 1) supplies only
      // the opening brace.
      EXPECT_EQ(json::dump(record::to_value(*r.value)), c.text.substr(0, 1) + R"("i32":-2147483648,"i64":-9223372036854775808,"u32":4294967295,"u64":18446744073709551615})");
    } else {
      expect_error<Numbers>(c.text, c.message);
    }
  }
  // Plain digits are read straight from the text; what they are not (leading zeros, fractions,
  // exponents, more digits) is read as a value. Both fail where they failed, at the same place.
  const std::pair<const char*, const char*> texts[] = {
      {R"({"u32": 0 , "u64" : 18446744073709551615})", "ok"},
      {R"({"u32": 4294967296 })", "invalid value: integer `4294967296`, expected u32 at line 1 column 18"},
      {R"({"u32":12345678901234567890})", "invalid value: integer `12345678901234567890`, expected u32 at line 1 column 27"},
      {R"({"u32":007})", "invalid number at line 1 column 9"},
      {R"({"u32":1e3})", "invalid type: floating point `1000.0`, expected u32 at line 1 column 10"},
      {R"({"u32":7.})", "invalid number at line 1 column 10"},
      {R"({"u32":7x})", "expected `,` or `}` at line 1 column 9"},
  };
  // Columns count from 1. A range or type error points at the last character of the number:
  // 4294967296 starts at column 9 and ends at 18. Malformed digits are reported at the character
  // that breaks the rule, such as the second 0 of 007 at column 9.
  for (const auto& [text, expected] : texts) {
    auto read = record::from_text<Numbers>(text);
    EXPECT_EQ(read.ok() ? std::string("ok") : read.error().to_string(), expected) << text;
  }
  // Integers made by hand as signed numbers read like unsigned ones.
  auto r = record::from_value<Numbers>(Json{{"u32", 7}});
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->u32, 7u);
}

TEST(Record, NestedRecordsListsMapsAndDefaults) {
  // items mixes the object form, null and the array form ["b"], since a nested record accepts
  // either form.
  const std::string text = R"({"data":null,"name":"n","items":[{"id":"a","flag":true},null,["b"]],
    "byKey":{"k":{"id":"x"},"k":{"id":"y"}}})";
  auto r = record::from_text<Outer>(text);
  ASSERT_TRUE(r.ok()) << r.error().to_string();
  EXPECT_EQ(r->items.size(), 3u);
  EXPECT_TRUE(r->items[0]->flag);
  EXPECT_FALSE(r->items[1]);
  EXPECT_EQ(r->items[2]->id, "b");
  EXPECT_EQ(r->by_key.at("k").id, "y");  // a repeated map key keeps the last value
  EXPECT_TRUE(r->data.is_null());
  EXPECT_EQ(r->mode, "msgpack");
  EXPECT_FALSE(r->count);
  // Sorted keys, absent optional and empty omitted list left out, null element written as null.
  EXPECT_EQ(json::dump(record::to_value(*r)),
            R"({"byKey":{"k":{"flag":false,"id":"y"}},"data":null,"items":[{"flag":true,"id":"a"},null,)"
            R"({"flag":false,"id":"b"}],"mode":"msgpack","name":"n"})");
  // The written value reads back to the same record.
  auto back = record::from_value<Outer>(record::to_value(*r));
  ASSERT_TRUE(back.ok());
  // Outer has no operator==, so the dumps are compared in place of the records.
  EXPECT_EQ(json::dump(record::to_value(*back)), json::dump(record::to_value(*r)));

  // Array form: a missing trailing optional-with-default is absent, defaults fill in, the
  // first field without default and without element is the length error.
  auto arr = record::from_text<Outer>(R"(["n"])");
  ASSERT_FALSE(arr.ok());
  // Length 4 is the number of fields before data, not the array's own length of 1: name took the
  // element, and count, items and byKey did without one.
  EXPECT_EQ(arr.error().json_error().message, "invalid length 4, expected struct Outer with 7 elements");
  // Five elements reach exactly as far as data, so notes and mode take their defaults.
  auto arr2 = record::from_value<Outer>(Json::array({"n", 3, Json::array(), Json::object(), Json::object()}));
  ASSERT_TRUE(arr2.ok()) << arr2.error().to_string();
  EXPECT_EQ(*arr2->count, 3u);
  EXPECT_EQ(arr2->mode, "msgpack");

  // An error inside a nested record comes out unchanged, with no mention of items or the index.
  expect_error<Outer>(R"({"name":"n","data":1,"items":[{"flag":true}]})", "missing field `id`");
  expect_error<Outer>(R"({"name":"n","data":1,"byKey":[]})", "invalid type: sequence, expected a map");
  expect_error<Outer>(R"({"name":null,"data":1})", "invalid type: null, expected a string");
  expect_error<Outer>(R"({"name":"n"})", "missing field `data`");
}

TEST(Record, TextPathDuplicatesPositionsAndWellFormedness) {
  auto dup = record::from_text<UnsafeTypeFlowInput>("{\"sourceTypeTexts\":[],\n \"sourceTypeTexts\":[]}");
  ASSERT_FALSE(dup.ok());
  EXPECT_EQ(dup.error().to_string(), "duplicate field `sourceTypeTexts` at line 2 column 19");
  // A repeated unknown key is not an error; a malformed skipped value is.
  EXPECT_TRUE(record::from_text<UnsafeTypeFlowInput>(R"({"x":1,"x":2,"sourceTypeTexts":[]})").ok());
  // Column 9 is the closing bracket that follows the comma.
  EXPECT_EQ(record::from_text<UnsafeTypeFlowInput>(R"({"x":[1,],"sourceTypeTexts":[]})").error().to_string(),
            "trailing comma at line 1 column 9");
  EXPECT_EQ(record::from_text<UnsafeTypeFlowInput>(R"({"sourceTypeTexts":[]} {})").error().to_string(),
            "trailing characters at line 1 column 24");
  EXPECT_EQ(record::from_text<UnsafeTypeFlowInput>("{\"sourceTypeTexts\":[\"a\",\n 2]}").error().to_string(),
            "invalid type: integer `2`, expected a string at line 2 column 2");
  // At the end of input the column stays on the last character, the closing quote at 23.
  EXPECT_EQ(record::from_text<UnsafeTypeFlowInput>(R"({"sourceTypeTexts":["a")").error().to_string(),
            "EOF while parsing a list at line 1 column 23");
  // Nesting counts across record levels and skipped values.
  std::string deep = R"({"x":)" + std::string(128, '[') + std::string(128, ']') + "}";
  // The object and its 128 arrays make 129 levels. The brackets balance, so depth is at fault and
  // not syntax. The required key is missing too, but the limit is hit first.
  EXPECT_EQ(record::from_text<UnsafeTypeFlowInput>(deep).error().json_error().message, "recursion limit exceeded");
}

struct DocUri {
  std::string uri;
};
using Doc = std::variant<std::string, Variant>;

}  // namespace

namespace record {
// A specialisation has to be declared in a namespace that encloses the template, so the unnamed
// namespace is closed around it. It must also come before the first use of the codec for Doc.
template <>
struct Codec<Doc> {
  // The alternatives are listed in the same order as in the variant, and the last argument is the
  // name that the no-match error shows.
  static Result<Doc> from_value(Json&& v) { return untagged_from_value<Doc, std::string, Variant>(std::move(v), "Doc"); }
  static Result<Doc> from_text(json::Reader& r) { return untagged_from_text<Doc, std::string, Variant>(r, "Doc"); }
  static Json to_value(const Doc& d) {
    if (auto* s = std::get_if<std::string>(&d)) return Json(*s);
    // With the string ruled out, Variant is the only alternative left.
    return record::to_value(std::get<Variant>(d));
  }
};
}  // namespace record

namespace {

TEST(Record, UntaggedAlternatives) {
  auto a = record::from_text<Doc>(R"("file.ts")");
  ASSERT_TRUE(a.ok());
  EXPECT_EQ(std::get<std::string>(*a), "file.ts");
  auto b = record::from_value<Doc>(Json{{"uri", "untitled:x"}});
  ASSERT_TRUE(b.ok());
  EXPECT_EQ(std::get<Variant>(*b).uri, "untitled:x");
  EXPECT_EQ(json::dump(record::to_value(*b)), R"({"uri":"untitled:x"})");
  // A variant with keys is read in the object form only.
  expect_error<Doc>(R"(["untitled:x"])", "data did not match any variant of untagged enum Doc");
  // The reason from the single alternative is not passed on: the message says that nothing
  // matched, not that uri is missing.
  expect_error<Doc>(R"({"url":"x"})", "data did not match any variant of untagged enum Doc");
  // Read directly, outside the variant, the record gives its own error, worded with kExpecting.
  EXPECT_EQ(record::from_value<Variant>(Json::array({"x"})).error().to_string(),
            "invalid type: sequence, expected struct variant Doc::Uri");
}

}  // namespace
}  // namespace fenro
