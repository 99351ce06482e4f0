/*
 * Pins down how facts and rule options are read from a node's JSON fields, above all what becomes
 * of values of the wrong type. Tables of JSON text go through `parsed` straight to a reader; other
 * cases build a node with `with_fields` or `node` and look facts up by key. A value that does not
 * fit gives nullopt, null, false, an empty list or the caller's default, depending on the reader.
 */
#include "fenro_core/lint/facts.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "fenro_core/json.h"
#include "fenro_core/lint/helpers.h"
#include "lint_test_util.h"

namespace fenro::lint {
namespace {

using testing::node;

// Bad JSON in a table fails the test and yields a null value, so `value()` is called only on a
// result that is ok.
Json parsed(std::string_view text) {
  Result<Json> v = json::parse(text);
  EXPECT_TRUE(v.ok()) << text;
  return v.ok() ? std::move(v).value() : Json();
}

// A node whose fields are `fields_json`.
LintNode with_fields(std::string_view fields_json) {
  // The text is spliced in as it is, so it has to be a complete JSON object.
  return node(std::string(R"({"kind": "X", "range": [0, 1], "fields": )") + std::string(fields_json) + "}");
}

// There is no truthiness: the string "true", the number 1 and a list holding true count as unset,
// like a missing key.
TEST(LintFacts, OnlyTheJsonTrueIsSet) {
  LintNode n = with_fields(R"({"t": true, "f": false, "s": "true", "one": 1, "null": null, "list": [true]})");
  EXPECT_TRUE(facts::is_true(n, "t"));
  for (const char* key : {"f", "s", "one", "null", "list", "absent"}) EXPECT_FALSE(facts::is_true(n, key)) << key;
}

// A whole number that is not negative is reduced modulo 2^32: 4294967297 is 2^32 + 1 and gives 1.
// The sign is judged before the cut, so -4294967296 is refused although its low bits are 0.
TEST(LintFacts, NonNegativeIntegersGoByValueAndKeepTheirLow32Bits) {
  struct Case {
    const char* json;
    std::optional<std::uint32_t> want;
  } cases[] = {
      {"0", 0u},
      {"7", 7u},
      {"7.0", 7u},  // a whole number, whichever way it is written
      {"-0.0", 0u},
      {"4294967295", 4294967295u},
      {"4294967296", 0u},
      {"4294967297", 1u},
      {"18446744073709551615", 4294967295u},
      {"18446744073709551617", 0u},  // beyond 64 bits: a double, 2^64 exactly
      {"1e300", 0u},                 // a multiple of 2^32
      {"8589934593.0", 1u},
      {"-1", std::nullopt},
      {"-4294967296", std::nullopt},
      {"2.5", std::nullopt},
      {"\"3\"", std::nullopt},
      {"true", std::nullopt},
      {"null", std::nullopt},
      {"[3]", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(facts::non_negative_integer_low_u32(parsed(c.json)), c.want) << c.json;
}

TEST(LintFacts, RangeObjectsAndPairs) {
  // Each row holds the expected result of both readers, so a value in the shape of one also shows
  // that the other refuses it. One bad end voids the whole range, while extra keys and elements
  // are ignored. High bits are cut as in the test above: 4294967298 becomes 2.
  struct Case {
    const char* json;
    std::optional<TextRange> object;
    std::optional<TextRange> pair;
  } cases[] = {
      {R"({"start": 2, "end": 5})", TextRange{2, 5}, std::nullopt},
      {R"({"end": 5, "start": 2, "other": "x"})", TextRange{2, 5}, std::nullopt},
      {R"({"start": 5, "end": 2})", TextRange{5, 2}, std::nullopt},  // read, not ordered
      {R"({"start": 4294967298, "end": 4294967299})", TextRange{2, 3}, std::nullopt},
      {R"({"start": 2.0, "end": 5})", TextRange{2, 5}, std::nullopt},
      {R"({"start": 2})", std::nullopt, std::nullopt},
      {R"({"start": -1, "end": 5})", std::nullopt, std::nullopt},
      {R"({"start": 1.5, "end": 5})", std::nullopt, std::nullopt},
      {R"({"start": "2", "end": 5})", std::nullopt, std::nullopt},
      {R"({"start": null, "end": 5})", std::nullopt, std::nullopt},
      {"[2, 5]", std::nullopt, TextRange{2, 5}},
      {"[2, 5, \"more\", {}]", std::nullopt, TextRange{2, 5}},
      {"[4294967296, 1]", std::nullopt, TextRange{0, 1}},
      {"[2]", std::nullopt, std::nullopt},
      {"[]", std::nullopt, std::nullopt},
      {"[2, -5]", std::nullopt, std::nullopt},
      {"[2, 5.5]", std::nullopt, std::nullopt},
      {"[\"2\", 5]", std::nullopt, std::nullopt},
      {"[[2, 5]]", std::nullopt, std::nullopt},
      {"\"2..5\"", std::nullopt, std::nullopt},
      {"null", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    Json v = parsed(c.json);
    EXPECT_EQ(facts::range_object(v), c.object) << c.json;
    EXPECT_EQ(facts::range_pair(v), c.pair) << c.json;
  }
  LintNode n = with_fields(R"({"__r": {"start": 1, "end": 2}, "__p": [3, 4]})");
  // The parentheses around the expected value keep the macro from splitting it at the comma.
  EXPECT_EQ(facts::range_object_fact(n, "__r"), (TextRange{1, 2}));
  EXPECT_EQ(facts::range_pair_fact(n, "__p"), (TextRange{3, 4}));
  EXPECT_EQ(facts::range_object_fact(n, "__p"), std::nullopt);
  EXPECT_EQ(facts::range_pair_fact(n, "__absent"), std::nullopt);
}

// An offset is clamped, not cut to its low bits: 4294967296 gives 4294967295 here but 0 as a range
// end. Fractions are dropped, so 12.9 gives 12, and negative numbers become 0.
TEST(LintFacts, OffsetsClampAndTruncate) {
  struct Case {
    const char* json;
    std::optional<std::uint32_t> want;
  } cases[] = {
      {"12", 12u},
      {"12.9", 12u},
      {"-0.5", 0u},
      {"-3", 0u},
      {"-9223372036854775808", 0u},
      {"4294967295", 4294967295u},
      {"4294967296", 4294967295u},
      {"18446744073709551615", 4294967295u},
      {"1e300", 4294967295u},
      {"-1e300", 0u},
      {"\"12\"", std::nullopt},
      {"true", std::nullopt},
      {"null", std::nullopt},
      {"[12]", std::nullopt},
      {R"({"start": 12})", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(facts::offset(parsed(c.json)), c.want) << c.json;
  // NaN and infinities cannot come from JSON text, only from a value built in C++.
  EXPECT_EQ(facts::offset(Json(std::nan(""))), 0u);
  EXPECT_EQ(facts::offset(Json(HUGE_VAL)), 4294967295u);
  EXPECT_EQ(facts::offset_fact(with_fields(R"({"__at": 3.7})"), "__at"), 3u);
  EXPECT_EQ(facts::offset_fact(with_fields(R"({"__at": 3.7})"), "__other"), std::nullopt);
}

TEST(LintFacts, Lists) {
  LintNode n = with_fields(R"({
    "__texts": ["a", 1, null, "b", ["c"], "a"],
    "__empty": [],
    "__notList": "a",
    "__nested": [["string", 2, "any"], "number", [], null, [["x"]]],
    "__bools": [true, false, "true", 1, null, true]})");
  using Views = std::vector<std::string_view>;
  // Entries that are not strings are skipped; order and duplicates stay. The results are views, so
  // `n` has to outlive them.
  EXPECT_EQ(facts::string_list(n, "__texts"), (Views{"a", "b", "a"}));
  EXPECT_TRUE(facts::string_list(n, "__notList").empty());
  EXPECT_TRUE(facts::string_list(n, "__absent").empty());
  // An empty array is a fact; an absent or non-array one is not.
  EXPECT_NE(facts::array_fact(n, "__empty"), nullptr);
  EXPECT_EQ(facts::array_fact(n, "__notList"), nullptr);
  EXPECT_EQ(facts::array_fact(n, "__absent"), nullptr);

  // One inner list for each outer element, which keeps positions aligned: "number" and null give
  // empty lists, and so does [["x"]], whose only element is a list and not a string.
  EXPECT_EQ(facts::nested_string_list(n, "__nested"), (std::vector<Views>{{"string", "any"}, {}, {}, {}, {}}));
  EXPECT_TRUE(facts::nested_string_list(n, "__texts").size() == 6);
  EXPECT_TRUE(facts::nested_string_list(n, "__notList").empty());

  // Positions count here too, so whatever is not the JSON true becomes false and is not dropped.
  EXPECT_EQ(facts::bool_list(n, "__bools"), (std::vector<bool>{true, false, false, false, false, true}));
  EXPECT_TRUE(facts::bool_list(n, "__notList").empty());
}

// Options come from the first element of `__ruleOptions`, without conversion between types: 2.5 is
// no string and "x" is no number.
TEST(RuleOptionsReaders, StringsNumbersAndListOptions) {
  LintNode n = node(R"({"kind": "X", "range": [0, 1], "fields": {"__ruleOptions": [{
      "name": "x", "count": 2.5, "names": ["A", 1, "B"], "none": [], "wrong": "A"}]}})");
  RuleOptions o(n);
  EXPECT_EQ(o.string("name"), "x");
  EXPECT_EQ(o.string("count"), std::nullopt);
  EXPECT_EQ(o.number("count"), 2.5);
  EXPECT_EQ(o.number("name"), std::nullopt);
  const std::vector<std::string> defaults{"Error", "URL"};
  EXPECT_EQ(o.string_list("names", defaults), (std::vector<std::string>{"A", "B"}));
  EXPECT_TRUE(o.string_list("none", defaults).empty());  // a present list replaces the default
  // A value of the wrong type counts as absent, unlike the empty list above.
  EXPECT_EQ(o.string_list("wrong", defaults), defaults);
  EXPECT_EQ(o.string_list("absent", defaults), defaults);

  // Options that are not an object leave every default.
  RuleOptions none(node(R"({"kind": "X", "range": [0, 1], "fields": {"__ruleOptions": ["x", {"name": "y"}]}})"));
  // The object with `name` stands second and is not consulted.
  EXPECT_EQ(none.string("name"), std::nullopt);
  EXPECT_EQ(none.string_list("names", defaults), defaults);
}

}  // namespace
}  // namespace fenro::lint
