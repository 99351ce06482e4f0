/*
 * Checks the reading of a lint node from JSON, typed access to its fields, and the JSON written
 * for diagnostics and bridge requirements. Most reader tests parse literals through the `node` and
 * `try_node` helpers, while the nesting test builds its values in C++ and hands them to
 * `read_lint_node` directly. Refusals are compared by their exact text, so rewording a reader
 * message fails these tests. The remaining tests cover the accessors, the output records and the
 * arithmetic that keeps text ranges in order.
 */
#include "fenro_core/lint/types.h"

#include <gtest/gtest.h>

#include <string>

#include "fenro_core/json.h"
#include "lint_test_util.h"

namespace fenro::lint {
namespace {

using testing::node;
using testing::try_node;

// The array form names its parts by position: kind, range, text, type texts and so on. Trailing
// parts may be left out and then read as absent or empty, as with keys missing from the object
// form.
TEST(LintNodeReader, ObjectAndArrayFormsReadTheSame) {
  LintNode a = node(R"({"kind": "Identifier", "range": {"start": 0, "end": 3}})");
  LintNode b = node(R"(["Identifier", [0, 3]])");
  for (const LintNode* n : {&a, &b}) {
    EXPECT_EQ(n->kind, "Identifier");
    EXPECT_EQ(n->range, (TextRange{0, 3}));
    EXPECT_FALSE(n->text.has_value());
    EXPECT_TRUE(n->type_texts.empty() && n->property_names.empty() && n->fields.empty());
    EXPECT_TRUE(n->children.empty() && n->child_lists.empty());
  }
  // The null holds the place of the text, so that the fourth element is read as the type texts.
  LintNode c = node(R"(["Identifier", [0, 3], null, ["any"]])");
  EXPECT_EQ(c.type_texts, std::vector<std::string>{"any"});
}

TEST(LintNodeReader, ReadsEveryPartOfATree) {
  // `loc` and `parent` are not parts of a node, and their presence does not fail the read. The two
  // forms also mix freely: the argument list holds one node as an array and one as an object.
  LintNode n = node(R"json({
    "kind": "CallExpression", "range": [0, 10], "text": "f(a, ...b)", "loc": {"line": 1}, "parent": null,
    "typeTexts": ["Promise<void>"], "propertyNames": ["then", "catch"],
    "fields": {"optional": false, "__ruleOptions": [{"x": 1}]},
    "children": {"callee": {"kind": "Identifier", "range": [0, 1], "fields": {"name": "f"}}},
    "childLists": {"arguments": [["Identifier", [2, 3]], {"kind": "SpreadElement", "range": [5, 9]}]}})json");
  EXPECT_EQ(n.text, "f(a, ...b)");
  EXPECT_EQ(n.property_names, (std::vector<std::string>{"then", "catch"}));
  EXPECT_EQ(n.field_bool("optional"), false);
  ASSERT_NE(n.child("callee"), nullptr);
  EXPECT_EQ(n.child("callee")->field_str("name"), "f");
  // A missing child is a null pointer, which callers must test, while a missing list is simply
  // empty and can be looped over at once.
  EXPECT_EQ(n.child("object"), nullptr);
  ASSERT_EQ(n.child_list("arguments").size(), 2u);
  EXPECT_EQ(n.child_list("arguments")[1].kind, "SpreadElement");
  EXPECT_TRUE(n.child_list("elements").empty());
}

TEST(LintNodeReader, RefusesWithTheRecordTexts) {
  struct Case {
    const char* json;
    const char* error;
  };
  // Kind and range are the only required parts, so one element is too few although the message
  // names all 8. A position must fit in 32 bits: 4294967296 is one more than the largest value and
  // is refused, as are -1 and 1.5. Null is refused for `typeTexts`, though the text may be null.
  const Case cases[] = {
      {R"({"kind": "X"})", "missing field `range`"},
      {R"({"range": {"start": 0, "end": 1}})", "missing field `kind`"},
      {R"({"kind": "X", "range": {"start": 0}})", "missing field `end`"},
      {R"({"kind": "X", "range": {"end": 0}})", "missing field `start`"},
      {R"([])", "invalid length 0, expected struct LintNode with 8 elements"},
      {R"(["X"])", "invalid length 1, expected struct LintNode with 8 elements"},
      {R"(["X", [0, 1], null, [], [], {}, {}, {}, 0])", "invalid length 9, expected fewer elements in array"},
      {R"(["X", [0]])", "invalid length 1, expected struct TextRange with 2 elements"},
      {R"(["X", [0, 1, 2]])", "invalid length 3, expected fewer elements in array"},
      {R"(null)", "invalid type: null, expected struct LintNode"},
      {R"(7)", "invalid type: integer `7`, expected struct LintNode"},
      {R"(["X", "0-1"])", "invalid type: string \"0-1\", expected struct TextRange"},
      {R"({"kind": 1, "range": [0, 1]})", "invalid type: integer `1`, expected a string"},
      {R"({"kind": "X", "range": {"start": -1, "end": 2}})", "invalid value: integer `-1`, expected u32"},
      {R"({"kind": "X", "range": {"start": 4294967296, "end": 0}})", "invalid value: integer `4294967296`, expected u32"},
      {R"({"kind": "X", "range": [1.5, 2]})", "invalid type: floating point `1.5`, expected u32"},
      {R"({"kind": "X", "range": [0, 1], "typeTexts": null})", "invalid type: null, expected a sequence"},
      {R"({"kind": "X", "range": [0, 1], "typeTexts": ["a", 1]})", "invalid type: integer `1`, expected a string"},
      {R"({"kind": "X", "range": [0, 1], "text": 3})", "invalid type: integer `3`, expected a string"},
      {R"({"kind": "X", "range": [0, 1], "fields": []})", "invalid type: sequence, expected a map"},
      {R"({"kind": "X", "range": [0, 1], "children": {"a": 1}})", "invalid type: integer `1`, expected struct LintNode"},
      {R"({"kind": "X", "range": [0, 1], "childLists": {"a": {}}})", "invalid type: map, expected a sequence"},
      // A failure deep in the tree fails the whole node.
      {R"({"kind": "X", "range": [0, 1], "childLists": {"a": [["Y", [0, 1]], {"kind": "Z"}]}})",
       "missing field `range`"},
  };
  for (const Case& c : cases) {
    Result<LintNode> n = try_node(c.json);
    // The error may be read only from a failed result, so an input that is wrongly accepted ends
    // the test here.
    ASSERT_FALSE(n.ok()) << c.json;
    EXPECT_EQ(n.error().to_string(), c.error) << c.json;
  }
}

TEST(LintNodeReader, AcceptsWhatTheRulesDoNotCheck) {
  // The order of start and end is not checked, so code that receives a node can meet a range that
  // ends before it starts, such as 5 to 2.
  EXPECT_EQ(node(R"({"kind": "X", "range": {"start": 5, "end": 2}})").range, (TextRange{5, 2}));
  // The largest 32-bit value is still a valid end.
  EXPECT_EQ(node(R"({"kind": "X", "range": [0, 4294967295]})").range.end, 4294967295u);
  EXPECT_FALSE(node(R"({"kind": "X", "range": [0, 1], "text": null})").text.has_value());
}

// A hand-made value can nest without end; the reader refuses it instead of exhausting the stack.
TEST(LintNodeReader, RefusesNestingBeyondTheLimit) {
  // Wraps one leaf in `depth` parents, from the inside out. Each finished value is moved into its
  // parent, so no level is copied while the tree grows.
  auto nested = [](std::size_t depth) {
    Json leaf = Json::array({"X", Json::array({0, 1})});
    for (std::size_t i = 0; i < depth; ++i) {
      Json parent = {{"kind", "X"}, {"range", Json::array({0, 1})}};
      parent["children"]["c"] = std::move(leaf);
      leaf = std::move(parent);
    }
    return leaf;
  };
  // The limit itself, one level more, and a depth that a reader recursing without a bound could
  // not survive. The root counts as level 0, so a leaf with exactly `kMaxNodeDepth` parents above
  // it is still read.
  for (std::size_t depth : {kMaxNodeDepth, kMaxNodeDepth + 1, std::size_t{100000}}) {
    Result<LintNode> n = read_lint_node(nested(depth));
    if (depth <= kMaxNodeDepth) {
      EXPECT_TRUE(n.ok()) << depth << ": " << (n.ok() ? "" : n.error().to_string());
    } else {
      ASSERT_FALSE(n.ok());
      EXPECT_EQ(n.error().to_string(), "lint node is nested deeper than 100 levels");
    }
  }
}

TEST(LintNodeAccessors, FieldsByKind) {
  LintNode n = node(R"({"kind": "Literal", "range": [0, 1], "fields": {
      "zero": 0, "minus": -1, "t": true, "f": false, "nil": null, "arr": [1], "obj": {}, "s": "3",
      "three": 3, "half": 0.5, "big": 5000000000.5}})");
  struct Case {
    const char* key;
    std::optional<std::string> stringish;
  };
  // `field_stringish` turns strings, numbers and booleans into text; null, arrays, objects and
  // missing keys give nothing. 5000000000.5 does not fit in 32 bits and must keep both its size
  // and its half.
  const Case cases[] = {{"zero", "0"},   {"minus", "-1"}, {"t", "true"},  {"f", "false"},      {"nil", std::nullopt},
                        {"arr", std::nullopt}, {"obj", std::nullopt}, {"s", "3"}, {"half", "0.5"},
                        {"big", "5000000000.5"}, {"missing", std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(n.field_stringish(c.key), c.stringish) << c.key;
  // An integer in the JSON is accepted where a floating point number is asked for.
  EXPECT_EQ(n.field_f64("three"), 3.0);
  EXPECT_EQ(n.field_f64("minus"), -1.0);
  // Beyond that the typed accessors do not convert: the string "3" is no number, the number 3 is
  // no string, and 0 is not false.
  EXPECT_EQ(n.field_f64("s"), std::nullopt);
  EXPECT_EQ(n.field_str("s"), "3");
  EXPECT_EQ(n.field_str("three"), std::nullopt);
  EXPECT_EQ(n.field_bool("t"), true);
  EXPECT_EQ(n.field_bool("zero"), std::nullopt);
  ASSERT_NE(n.field("arr"), nullptr);
  EXPECT_TRUE(n.field("arr")->is_array());
}

TEST(LintRecords, JsonForms) {
  // With no suggestions the `suggestions` key is left out altogether, whereas a suggestion without
  // fixes still writes `"fixes":[]`, as the next record shows.
  LintDiagnostic bare{"r", "m", "text", {1, 2}, {}};
  EXPECT_EQ(json::dump(record::to_value(bare)),
            R"({"message":"text","messageId":"m","range":{"end":2,"start":1},"ruleName":"r"})");
  // An insertion at 4 is written as a replacement of the empty range from 4 to 4.
  LintDiagnostic with{"r", "m", "text", {1, 2}, {LintSuggestion{"s", "do it", {}}, LintSuggestion{"t", "x", {LintFix::insert(4, "y")}}}};
  EXPECT_EQ(json::dump(record::to_value(with)),
            R"({"message":"text","messageId":"m","range":{"end":2,"start":1},"ruleName":"r","suggestions":[)"
            R"({"fixes":[],"message":"do it","messageId":"s"},)"
            R"({"fixes":[{"range":{"end":4,"start":4},"replacementText":"y"}],"message":"x","messageId":"t"}]})");

  // Bands that are not set and a false symbol flag leave no key behind, so the plainest
  // requirement is the depth alone.
  BridgeRequirements plain{5, std::nullopt, std::nullopt, std::nullopt, false};
  EXPECT_EQ(json::dump(record::to_value(plain)), R"({"maxDepth":5})");
  BridgeRequirements symbols{5, std::nullopt, std::nullopt, std::nullopt, true};
  EXPECT_EQ(json::dump(record::to_value(symbols)), R"({"maxDepth":5,"symbolFacts":true})");
  // The bands are given in the order type texts, property names, text, each as minimum then
  // maximum, but the output is sorted by key. The first one, {1, 2}, therefore comes out last,
  // under `typeTexts`.
  BridgeRequirements bands{4, NodeMetadataDepth{1, 2}, NodeMetadataDepth{0, 4}, NodeMetadataDepth{0, 1}, false};
  EXPECT_EQ(json::dump(record::to_value(bands)),
            R"({"maxDepth":4,"propertyNames":{"maxDepth":4,"minDepth":0},"text":{"maxDepth":1,"minDepth":0},)"
            R"("typeTexts":{"maxDepth":2,"minDepth":1}})");
}

TEST(LintRecords, ComputedRangesNeverWrapOrInvert) {
  EXPECT_EQ(saturating_add(4294967290u, 4), 4294967294u);
  // The plain 32-bit sum would wrap round to 2; the result stays at the largest value instead.
  EXPECT_EQ(saturating_add(4294967294u, 4), 4294967295u);
  // An end before the start collapses to an empty range at the start, so the fix becomes an
  // insertion at 10.
  EXPECT_EQ(LintFix::replace(10, 3, "x").range, (TextRange{10, 10}));
  EXPECT_EQ(LintFix::replace(3, 10, "x").range, (TextRange{3, 10}));
}

}  // namespace
}  // namespace fenro::lint
