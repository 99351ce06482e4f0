/*
 * Pins how JSON text becomes a Json value, how failures are worded and placed, and how a value is
 * written back. The parameterised cases go through json::parse and compare either the compact dump
 * or the whole error text with its line and column. The later tests hold the piecewise
 * json::Reader, its skip_value and the bracket scan of container_end to the same results. A change
 * to one of these ways through a text therefore has to be matched in the others, down to the
 * nesting limit of 128.
 */
#include "fenro_core/json.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace fenro {
namespace {

struct ParseCase {
  std::string text;
  std::string dumped;  // the compact text of the value read
};

class JsonParseOk : public testing::TestWithParam<ParseCase> {};

TEST_P(JsonParseOk, ReadsTheValue) {
  auto r = json::parse(GetParam().text);
  ASSERT_TRUE(r.ok()) << r.error().to_string();
  EXPECT_EQ(json::dump(*r), GetParam().dumped);
}

// Integers stay exact from -9223372036854775808 to 18446744073709551615; one step further either
// way they turn into doubles, as 18446744073709551616 does. `-0` also becomes a double, which
// keeps its sign. Too small a number, `1e-400`, reads as 0.0, while too large a one is an error.
// Object keys come out sorted, and of two equal keys the later value stays.
INSTANTIATE_TEST_SUITE_P(
    Values, JsonParseOk,
    testing::Values(ParseCase{" \t\r\n null \n", "null"}, ParseCase{"true", "true"}, ParseCase{"false", "false"},
                    ParseCase{"0", "0"}, ParseCase{"-0", "-0.0"}, ParseCase{"18446744073709551615", "18446744073709551615"},
                    ParseCase{"18446744073709551616", "1.8446744073709552e+19"},
                    ParseCase{"-9223372036854775808", "-9223372036854775808"},
                    ParseCase{"-9223372036854775809", "-9.223372036854776e+18"}, ParseCase{"1.5e3", "1500.0"},
                    ParseCase{"2E-2", "0.02"}, ParseCase{"1e-400", "0.0"},
                    ParseCase{R"("a\"\\\/\b\f\n\r\t\u00e9\ud83d\ude00")", "\"a\\\"\\\\/\\b\\f\\n\\r\\t\xC3\xA9\xF0\x9F\x98\x80\""},
                    ParseCase{"\"h\xC3\xA9llo w\xE2\x82\xACrld, a long enough text\"", "\"h\xC3\xA9llo w\xE2\x82\xACrld, a long enough text\""},
                    ParseCase{R"({"b":[1,{"c":null}],"a":{}})", R"({"a":{},"b":[1,{"c":null}]})"},
                    ParseCase{R"({"a":1,"a":2})", R"({"a":2})"}, ParseCase{"[[],[[]]]", "[[],[[]]]"}));

TEST(JsonParse, IntegerKinds) {
  auto r = json::parse(R"([1, -1, 1.0])");
  ASSERT_TRUE(r.ok());
  EXPECT_TRUE((*r)[0].is_number_unsigned());
  // is_number_integer is true for unsigned values as well, so the second condition is what shows
  // that -1 is stored as signed.
  EXPECT_TRUE((*r)[1].is_number_integer() && !(*r)[1].is_number_unsigned());
  EXPECT_TRUE((*r)[2].is_number_float());
}

struct ErrorCase {
  std::string text;
  std::string message;  // the display text, with the position
};

class JsonParseError : public testing::TestWithParam<ErrorCase> {};

TEST_P(JsonParseError, FailsWithPosition) {
  auto r = json::parse(GetParam().text);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind(), FenroError::Kind::Json);
  EXPECT_EQ(r.error().to_string(), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Syntax, JsonParseError,
    testing::Values(
        ErrorCase{"", "EOF while parsing a value at line 1 column 0"},
        ErrorCase{"  ", "EOF while parsing a value at line 1 column 2"},
        ErrorCase{"{", "EOF while parsing an object at line 1 column 1"},
        ErrorCase{"[1", "EOF while parsing a list at line 1 column 2"},
        ErrorCase{"\"abc", "EOF while parsing a string at line 1 column 4"},
        ErrorCase{"x", "expected value at line 1 column 1"},
        ErrorCase{"[1,\n  x]", "expected value at line 2 column 3"},
        ErrorCase{"{\"a\" 1}", "expected `:` at line 1 column 6"},
        ErrorCase{"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
        ErrorCase{"[1 2]", "expected `,` or `]` at line 1 column 4"},
        ErrorCase{"{1:2}", "key must be a string at line 1 column 2"},
        ErrorCase{"01", "invalid number at line 1 column 2"}, ErrorCase{"-x", "invalid number at line 1 column 2"},
        ErrorCase{"1.x", "invalid number at line 1 column 3"}, ErrorCase{"1e+", "EOF while parsing a value at line 1 column 3"},
        ErrorCase{"1e400", "number out of range at line 1 column 5"},
        ErrorCase{"\"\\x\"", "invalid escape at line 1 column 3"},
        ErrorCase{"\"\\u12g4\"", "invalid escape at line 1 column 6"},
        ErrorCase{"\"\\udc00\"", "lone leading surrogate in hex escape at line 1 column 7"},
        ErrorCase{"\"a\x01\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
        ErrorCase{"\"\xFF\"", "invalid unicode code point at line 1 column 2"},
        ErrorCase{"[1,]", "trailing comma at line 1 column 4"}, ErrorCase{"{\"a\":1,}", "trailing comma at line 1 column 8"},
        ErrorCase{"tru", "EOF while parsing a value at line 1 column 3"}, ErrorCase{"nul!", "expected ident at line 1 column 4"},
        ErrorCase{"{} {}", "trailing characters at line 1 column 4"},
        ErrorCase{"1\n\n  2", "trailing characters at line 3 column 3"}));

TEST(JsonParse, NestsAtMost128Levels) {
  std::string ok = std::string(128, '[') + std::string(128, ']');
  EXPECT_TRUE(json::parse(ok).ok());
  std::string deep = std::string(129, '[') + std::string(129, ']');
  auto r = json::parse(deep);
  ASSERT_FALSE(r.ok());
  // The bracket that opens level 129 is the one reported, before anything after it is looked at.
  EXPECT_EQ(r.error().to_string(), "recursion limit exceeded at line 1 column 129");
  // Far deeper input fails the same way instead of exhausting the stack.
  std::string very_deep(1 << 20, '{');
  EXPECT_FALSE(json::parse(very_deep).ok());
  std::string objects;
  for (int i = 0; i < 129; ++i) objects += "{\"a\":";
  // Objects count towards the same limit. Each `{"a":` is 5 characters long, so 128 of them fill
  // 640 columns and the 129th brace stands at column 641.
  EXPECT_EQ(json::parse(objects).error().to_string(), "recursion limit exceeded at line 1 column 641");
}

// Where an object or array ends, without reading it: the end a reader reaches for well-formed
// values, none when the text ends first or the position is not at an opening bracket.
TEST(JsonContainerEnd, MatchesBracketsOutsideStrings) {
  struct Case {
    std::string_view text;
    std::size_t from;
    // One past the closing bracket, counted from the start of the text and not from `from`:
    // `[{},{}]` from 1 gives 3, the end of the first `{}`.
    std::optional<std::size_t> end;
  };
  const Case cases[] = {
      {"{}", 0, 2},
      {"[1,{\"a\":[2]}],", 0, 13},
      {"[{},{}]", 1, 3},
      {R"({"a":"]}"})", 0, 10},
      {R"({"a":"\"}"})", 0, 11},    // an escaped quote inside the string
      {R"({"a":"\\"})", 0, 10},    // an escaped backslash before the closing quote
      {R"({"a":"\\\"}"})", 0, 13},  // both
      {R"(["\u005d"])", 0, 10},
      {"  [ ] ", 2, 5},
      {"{\"a\":[1,2}", 0, std::nullopt},  // unbalanced to the end
      {R"({"a":"})", 0, std::nullopt},      // the string never closes
      {"1", 0, std::nullopt},
      {"\"x\"", 0, std::nullopt},
      {"{}", 2, std::nullopt},
      {"{}", 99, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(json::container_end(c.text, c.from), c.end) << c.text << " from " << c.from;
  }
  // Every well-formed value ends where the reader ends it.
  for (std::string_view text : {R"({"k":[{"x":"\\\\"},null,"}{"]})", R"([[[]],{"":{}}])"}) {
    json::Reader r(text);
    ASSERT_TRUE(r.skip_value().ok());
    EXPECT_EQ(json::container_end(text, 0), r.offset()) << text;
  }
}

// A value read piece by piece with the reader's calls, as record readers read their texts.
Result<Json> read_in_pieces(json::Reader& r) {
  // The next character picks the branch. Whatever no branch takes, the end of the text included,
  // falls through to read_value, so its error arises there.
  int c = r.peek();
  if (c == '{') {
    FENRO_TRY_STATUS(r.begin_object());
    Json out = Json::object();
    std::string scratch;
    std::string_view key;
    // `first` is true for the opening call only, because no comma stands before the first member.
    for (bool first = true;; first = false) {
      FENRO_TRY(bool more, r.next_key(first, scratch, key));
      if (!more) return out;
      // The key is a view that may lie in `scratch`, so it is copied into a string of its own
      // before the reader moves on to the value.
      std::string k(key);
      FENRO_TRY(Json v, read_in_pieces(r));
      // Assigning by key lets a later duplicate replace the earlier value, as parse() does.
      out[k] = std::move(v);
    }
  }
  if (c == '[') {
    FENRO_TRY_STATUS(r.begin_array());
    Json out = Json::array();
    for (bool first = true;; first = false) {
      FENRO_TRY(bool more, r.next_element(first));
      if (!more) return out;
      FENRO_TRY(Json v, read_in_pieces(r));
      out.push_back(std::move(v));
    }
  }
  if (c == '"') {
    std::string scratch;
    FENRO_TRY(std::string_view s, r.read_string_view(scratch));
    return Json(std::string(s));
  }
  if (c == 'n') {
    FENRO_TRY_STATUS(r.read_null());
    return Json(nullptr);
  }
  // An empty result must leave the reader at the start of the number, since read_value then reads
  // the same characters again, for instance the whole of `1.5`.
  if (std::optional<std::uint64_t> u = r.read_small_unsigned()) return Json(*u);
  return r.read_value();
}

// The reader's calls take the forms of lists of records at once and leave every other form to
// the parser: read in pieces, skipped, or named as keys, every text reads as parse() reads it,
// to the same value or the same error at the same place.
TEST(JsonReader, PiecesReadAsTheWholeText) {
  const std::string texts[] = {
      R"({"id":86,"flags":2048,"value":"x","isThisType":false,"n":null})",
      R"([{"a":[1,2,{"b":[]}]},{},[],"",0,7,18446744073709551615,9999999999999999999])",
      "{ \"a\" : 1 ,\n\"b\":\t[ 1 , 2 ] }",
      R"({"k\u00e9y":"v\"al\\ue","\n":"\u005d"})",
      "{\"h\xC3\xA9\":\"w\xE2\x82\xACrld\"}",
      R"([01])", R"([-1,1.5,1e3,-0,12345678901234567890])", R"([1,])", R"({"a":1,})", R"([1 2])",
      R"({"a" 1})", R"({"a":1 "b":2})", R"({1:2})", R"(["abc)", R"({"abc)", R"({"a)", "[\"a\x01\"]",
      "{\"a\x01\":1}", "[\"\xFF\"]", "{\"\xFF\":1}", R"([tru])", R"([nul!])", R"([falsey])", R"([true,false,null])",
      R"({"a":nul})", R"({"a":"\x"})", R"([{"a":1},)", R"([{"a":1})", R"({"a":{"b":1})", R"({"a":1}})", "{", "",
      "  ", R"([1,2] 3)", R"({"a":1} x)",
      std::string(128, '[') + std::string(128, ']'),
      std::string(129, '[') + std::string(129, ']'),
  };
  for (const std::string& text : texts) {
    auto whole = json::parse(text);
    json::Reader r(text);
    Result<Json> pieces = read_in_pieces(r);
    if (pieces.ok()) {
      // Reading in pieces stops at the end of the value. For `[1,2] 3` it has succeeded by then,
      // and finish() is what finds the trailing `3` that parse() rejects.
      Status end = r.finish();
      if (!end.ok()) pieces = std::move(end).error();
    }
    ASSERT_EQ(pieces.ok(), whole.ok()) << text << (whole.ok() ? "" : ": " + whole.error().to_string());
    if (whole.ok()) {
      EXPECT_EQ(*pieces, *whole) << text;
    } else {
      EXPECT_EQ(pieces.error().to_string(), whole.error().to_string()) << text;
    }
  }
  // Skipping a value ends where reading it ends, or fails as reading it fails.
  for (std::string_view text : {R"(86,)", R"(0)", R"(007)", R"(1.5)", R"(1e5)", R"(-2)", R"(true)", R"(tru)",
                                R"(falsey)", R"(null)", R"("plain")", R"("esc\"aped")", "\"\xC3\xA9\"", "\"\xFF\"",
                                R"("open)", R"({"a":[1]})", R"(x)"}) {
    // Two readers start on the same text so that their offsets can be compared. Neither calls
    // finish(), so `86,` succeeds and both stop at the comma, at offset 2.
    json::Reader skipped(text);
    json::Reader read(text);
    Status skip = skipped.skip_value();
    auto value = read.read_value();
    ASSERT_EQ(skip.ok(), value.ok()) << text;
    if (value.ok()) {
      EXPECT_EQ(skipped.offset(), read.offset()) << text;
    } else {
      EXPECT_EQ(skip.error().to_string(), value.error().to_string()) << text;
    }
  }
}

TEST(JsonDump, CompactSortedAndTolerant) {
  // The outer list becomes an object because each of its elements is a pair that starts with a
  // string; `{1.5, "x"}` starts with a number and so becomes an array.
  Json v = {{"z", 1}, {"a", {1.5, "x"}}};
  EXPECT_EQ(json::dump(v), R"({"a":[1.5,"x"],"z":1})");
  // A hand-built value with invalid UTF-8 is written, not thrown.
  EXPECT_NO_THROW(json::dump(Json(std::string("\xFF"))));
}

}  // namespace
}  // namespace fenro
