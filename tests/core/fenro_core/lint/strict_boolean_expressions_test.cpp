// The hidden steps of strict-boolean-expressions: how one type-text piece becomes a part, how
// parts combine into a verdict, and the decision table; the fixtures cover the node paths.
#include "fenro_core/lint/rules/strict_boolean_expressions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fenro_core/lint/registry.h"
#include "lint_test_util.h"

namespace fenro::lint {
namespace {

using namespace strict_boolean_expressions;
using V = Variant;

// Each row is classified as one piece and is not split further: the parenthesised union of string
// and undefined comes back as a single Nullish part, not as two parts.
TEST(StrictBooleanPieces, VariantAndTruthiness) {
  struct Case {
    const char* piece;
    // The kind that decides which branch of the decision table a condition takes once the parts
    // are combined.
    Variant variant;
    // True only when the text itself shows a truthy value. False therefore also covers what cannot
    // be told: both string and an empty string literal give false.
    bool truthy;
  } cases[] = {
      {"any", V::Any, false},
      {"bigint", V::BigInt, false},
      {"10n", V::BigInt, true},
      {"-0n", V::BigInt, false},
      {"0n", V::BigInt, false},
      {"boolean", V::Boolean, false},
      {"true", V::Boolean, true},
      {"false", V::Boolean, false},
      {"(true)", V::Boolean, false},  // truthiness reads the piece as written
      {"null", V::Nullish, false},
      {"undefined", V::Nullish, false},
      {"(string | undefined)", V::Nullish, false},
      {"number", V::Number, false},
      {"1", V::Number, true},
      {"-2.5e3", V::Number, true},
      {"0", V::Number, false},
      {"-0", V::Number, false},
      {"0.0e10", V::Number, false},
      {"NaN", V::Number, true},
      {"1e-400", V::Number, false},  // rounds to zero
      {"(1)", V::Number, false},
      {"RegExp", V::Object, false},
      {"string", V::String, false},
      {"'a'", V::String, true},
      {"\"\"", V::String, false},
      {"``", V::String, false},
      {"`${number}`", V::String, true},
      {"'", V::String, false},  // a lone quote is a string text, too short to be truthy
      {"unknown", V::Unknown, false},
      {"never", V::Never, false},
      {"(never)", V::Unknown, false},
      {"object", V::Object, false},
      {"void", V::Nullish, false},
      {"(a: string) => void", V::Object, false},
      {"[number, string]", V::Object, false},
      {"{ a: 1 }", V::Object, false},
      {"Foo[]", V::Object, false},
      {"typeof x[]", V::Object, false},
      {"keyof T => U", V::Object, false},
      {"Array<T>", V::Object, false},
      {"ReadonlyArray<T>", V::Object, false},
      {"Foo", V::Object, false},
      {"T", V::Object, false},
      {"symbol", V::Other, false},
      {"keyof T", V::Other, false},
      {"émoji", V::Other, false},
      {"", V::Other, false},
  };
  for (const Case& c : cases) {
    PartInfo p = classify_piece(c.piece);
    EXPECT_EQ(p.variant, c.variant) << c.piece;
    EXPECT_EQ(p.truthy, c.truthy) << c.piece;
    // None of these texts marks a part as an enum; in the part-object test below that flag comes
    // from isEnum.
    EXPECT_FALSE(p.is_enum) << c.piece;
  }
}

// Parts can also arrive as JSON objects. An object whose variant is a string gives a part, with
// the flags defaulting to false; a missing or non-string variant, or a value that is no object,
// gives nullopt.
TEST(StrictBooleanPieces, PartObjects) {
  auto part = [](const char* text) { return part_info_from_value(Json::parse(text)); };
  EXPECT_EQ(part(R"({"variant": "number", "isTruthy": true, "isEnum": true})"), (PartInfo{V::Number, true, true}));
  EXPECT_EQ(part(R"({"variant": "generic"})"), (PartInfo{V::Generic, false, false}));
  EXPECT_EQ(part(R"({"variant": "other"})"), (PartInfo{V::Other, false, false}));
  // Two rules in one row: variant names are matched with their case, so this one falls back to
  // Other, and the number 1 does not count as a true flag.
  EXPECT_EQ(part(R"({"variant": "Boolean", "isTruthy": 1})"), (PartInfo{V::Other, false, false}));
  EXPECT_EQ(part(R"({"variant": "never", "isEnum": "true"})"), (PartInfo{V::Never, false, false}));
  // Unlike an unrecognised name, which still gives an Other part, a variant that is not a string
  // gives no part at all.
  EXPECT_EQ(part(R"({"variant": 3})"), std::nullopt);
  EXPECT_EQ(part(R"({"isTruthy": true})"), std::nullopt);
  EXPECT_EQ(part(R"("number")"), std::nullopt);
  EXPECT_EQ(part("null"), std::nullopt);
}

// Nullish parts set the first flag and then drop out of the choice of kind. If one kind remains it
// names the verdict, and two different kinds give Other; nullish parts alone give Nullish, and no
// parts give Never. The second flag looks at primitive parts only, so a truthy bigint beside an
// object still counts as all truthy.
TEST(StrictBooleanVerdict, PartsCombine) {
  struct Case {
    std::vector<PartInfo> parts;
    // The flags stand in the order nullable, all truthy, enum, followed by the kind.
    ConditionInfo want;
  } cases[] = {
      {{}, {false, false, false, V::Never}},
      {{{V::String, true}}, {false, true, false, V::String}},
      {{{V::String, true}, {V::Nullish}}, {true, true, false, V::String}},
      {{{V::Nullish}, {V::Number, false, true}}, {true, false, true, V::Number}},
      {{{V::Boolean, true}, {V::Boolean, false}}, {false, false, false, V::Boolean}},
      {{{V::Object}, {V::Nullish}, {V::Nullish}}, {true, false, false, V::Object}},
      {{{V::Object}}, {false, false, false, V::Object}},  // no primitive part: not all truthy
      {{{V::String, true}, {V::Number, true}}, {false, true, false, V::Other}},
      {{{V::String}, {V::Number}, {V::Nullish}}, {true, false, false, V::Other}},
      {{{V::Nullish}, {V::Nullish}}, {true, false, false, V::Nullish}},
      {{{V::Any}, {V::Nullish}}, {true, false, false, V::Any}},
      {{{V::BigInt, true}, {V::Object}}, {false, true, false, V::Other}},
  };
  for (const Case& c : cases) {
    // The first row has no parts, so the failure text prints -1 there instead of reading parts[0].
    EXPECT_EQ(analyze_type_parts(c.parts), c.want) << c.parts.size() << " parts, first "
                                                   << (c.parts.empty() ? -1 : static_cast<int>(c.parts[0].variant));
  }
}

TEST(StrictBooleanVerdict, TypeTextsArePooledAcrossEntries) {
  LintNode n = testing::node(R"({"kind": "Identifier", "range": [0, 1], "typeTexts": ["string", "undefined & Foo"]})");
  // The second text must yield both a Nullish and an Object part: undefined sets the nullable
  // flag, while string and Foo are two different kinds and so give Other.
  EXPECT_EQ(analyze_type_info(n), (ConditionInfo{true, false, false, V::Other}));
  LintNode literal = testing::node(R"({"kind": "Literal", "range": [0, 1], "typeTexts": ["Foo"], "fields": {"value": -0.0}})");
  // The literal's own value wins over its type text: Foo would give Object, but the number gives
  // Number, and negative zero is not truthy.
  EXPECT_EQ(analyze_type_info(literal), (ConditionInfo{false, false, false, V::Number}));
}

// One row: the verdict, the options changed from their defaults, the message id ("" for none).
struct Decision {
  // Written in the same order as above: nullable, all truthy, enum, kind.
  ConditionInfo verdict;
  Options options;
  std::string_view want;
};

// Starts from the defaults, so a row names only the option it changes. The parameter is a plain
// function pointer, which accepts a lambda only if it captures nothing.
Options with(void (*change)(Options&)) {
  Options o;
  change(o);
  return o;
}

// The kind picks the group of rules, and the flags and options decide within it. For example, a
// nullable, all truthy string passes under the defaults, but with allow_string off it gives
// conditionErrorNullableString. For a nullable string or number the enum flag is looked at before
// the plain nullable option, so allow_nullable_string does not let a nullable string enum through.
// Never is accepted whatever its flags say, and Nullish is reported even with allow_any.
TEST(StrictBooleanDecision, Table) {
  // The rows rely on these defaults: strings, numbers and nullable objects are allowed, while any
  // and nullable booleans, strings, numbers and enums are not. Changing a default changes what
  // many rows expect.
  const Options defaults;
  const Decision rows[] = {
      {{false, false, false, V::Nullish}, defaults, "conditionErrorNullish"},
      {{true, false, false, V::Nullish}, with([](Options& o) { o.allow_any = true; }), "conditionErrorNullish"},
      // boolean
      {{false, false, false, V::Boolean}, defaults, ""},
      {{true, false, false, V::Boolean}, defaults, "conditionErrorNullableBoolean"},
      {{true, true, false, V::Boolean}, defaults, ""},
      {{true, false, false, V::Boolean}, with([](Options& o) { o.allow_nullable_boolean = true; }), ""},
      // string with allowString
      {{false, false, false, V::String}, defaults, ""},
      {{true, true, false, V::String}, defaults, ""},
      {{true, false, false, V::String}, defaults, "conditionErrorNullableString"},
      {{true, false, false, V::String}, with([](Options& o) { o.allow_nullable_string = true; }), ""},
      {{true, false, true, V::String}, defaults, "conditionErrorNullableEnum"},
      {{true, false, true, V::String}, with([](Options& o) { o.allow_nullable_enum = true; }), ""},
      {{true, false, true, V::String}, with([](Options& o) { o.allow_nullable_string = true; }), "conditionErrorNullableEnum"},
      // string without allowString
      {{false, true, false, V::String}, with([](Options& o) { o.allow_string = false; }), "conditionErrorString"},
      {{true, true, false, V::String}, with([](Options& o) { o.allow_string = false; }), "conditionErrorNullableString"},
      {{true, true, true, V::String}, with([](Options& o) { o.allow_string = false; }), "conditionErrorNullableEnum"},
      {{false, false, true, V::String}, with([](Options& o) { o.allow_string = false; }), "conditionErrorString"},
      // number, the same shape
      {{false, false, false, V::Number}, defaults, ""},
      {{true, false, false, V::Number}, defaults, "conditionErrorNullableNumber"},
      {{true, true, false, V::Number}, defaults, ""},
      {{true, false, false, V::Number}, with([](Options& o) { o.allow_nullable_number = true; }), ""},
      {{true, false, false, V::Number}, with([](Options& o) { o.allow_nullable_string = true; }), "conditionErrorNullableNumber"},
      {{true, false, true, V::Number}, with([](Options& o) { o.allow_nullable_number = true; }), "conditionErrorNullableEnum"},
      {{false, false, false, V::Number}, with([](Options& o) { o.allow_number = false; }), "conditionErrorNumber"},
      {{true, true, false, V::Number}, with([](Options& o) { o.allow_number = false; }), "conditionErrorNullableNumber"},
      // bigint reads neither all truthy nor enum
      {{false, true, true, V::BigInt}, defaults, ""},
      {{false, true, true, V::BigInt}, with([](Options& o) { o.allow_number = false; }), "conditionErrorNumber"},
      {{true, true, true, V::BigInt}, defaults, "conditionErrorNullableNumber"},
      {{true, true, true, V::BigInt}, with([](Options& o) { o.allow_nullable_number = true; }), ""},
      // object
      {{false, false, false, V::Object}, with([](Options& o) { o.allow_nullable_object = true; }), "conditionErrorObject"},
      {{true, false, false, V::Object}, defaults, ""},
      {{true, false, false, V::Object}, with([](Options& o) { o.allow_nullable_object = false; }), "conditionErrorNullableObject"},
      // other
      {{false, false, false, V::Other}, defaults, "conditionErrorOther"},
      {{true, false, false, V::Other}, defaults, "conditionErrorOther"},
      {{false, false, true, V::Other}, defaults, ""},
      {{true, false, true, V::Other}, defaults, "conditionErrorNullableEnum"},
      {{true, false, true, V::Other}, with([](Options& o) { o.allow_nullable_enum = true; }), ""},
      // any, unknown, generic
      {{false, false, false, V::Any}, defaults, "conditionErrorAny"},
      {{true, false, false, V::Unknown}, defaults, "conditionErrorAny"},
      {{false, false, false, V::Generic}, defaults, "conditionErrorAny"},
      {{false, false, false, V::Generic}, with([](Options& o) { o.allow_any = true; }), ""},
      {{false, false, false, V::Unknown}, with([](Options& o) { o.allow_any = true; }), ""},
      // never, also the empty verdict
      {{false, false, false, V::Never}, defaults, ""},
      {{true, true, true, V::Never}, with([](Options& o) { o.allow_string = false; }), ""},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    // Rows have no name, so a failure gives the index, counted from 0 over the whole table.
    EXPECT_EQ(decide(rows[i].verdict, rows[i].options), rows[i].want) << "row " << i;
  }
}

// An option changes only when its JSON value is a real boolean; every other value, like a missing
// key, leaves the default in place.
TEST(StrictBooleanDecision, OptionsReadOnlyFromBooleans) {
  // The options object is the first element of the array stored under __ruleOptions.
  LintNode n = testing::node(R"({"kind": "IfStatement", "range": [0, 1], "fields": {"__ruleOptions": [{
      "allowAny": true, "allowNullableBoolean": "true", "allowNullableObject": false, "allowNumber": 0,
      "allowString": false, "allowNullableEnum": null}]}})");
  Options o = Options::read(n);
  EXPECT_TRUE(o.allow_any);
  // The text "true" is not a boolean, so the default of false stays.
  EXPECT_FALSE(o.allow_nullable_boolean);
  EXPECT_FALSE(o.allow_nullable_enum);
  EXPECT_FALSE(o.allow_nullable_number);
  // A real false, which overrides the default of true.
  EXPECT_FALSE(o.allow_nullable_object);
  EXPECT_FALSE(o.allow_nullable_string);
  // 0 is not read as false, so allowNumber keeps its default of true.
  EXPECT_TRUE(o.allow_number);
  EXPECT_FALSE(o.allow_string);
}

// Without type_texts the node carries no type information of its own, as with the operator and
// loop nodes built below.
LintNode make(std::string kind, TextRange range, std::vector<std::string> type_texts = {}) {
  LintNode n;
  n.kind = std::move(kind);
  n.range = range;
  n.type_texts = std::move(type_texts);
  return n;
}

// A left-nested chain `x || b || b || ...` with `depth` operators; its first operand is an object.
LintNode chain(std::size_t depth) {
  // Foo classifies as an object, and a condition that is a non-nullable object is reported under
  // the default options.
  LintNode n = make("Identifier", {0, 1}, {"Foo"});
  // Each pass makes the tree so far the left operand of a new operator, so the first operand ends
  // up depth levels down: chain(3) is ((x || b) || b) || b.
  for (std::size_t i = 0; i < depth; ++i) {
    LintNode parent = make("LogicalExpression", {0, 2});
    parent.fields.emplace("operator", "||");
    parent.children.emplace_back("left", std::move(n));
    // A plain boolean is accepted by default, so the right operands add no diagnostics and only
    // the first operand can be reported.
    parent.children.emplace_back("right", make("Identifier", {1, 2}, {"boolean"}));
    // n was moved from above and is given a new value here before the next pass uses it.
    n = std::move(parent);
  }
  return n;
}

// Puts the expression in the test position of a while loop and runs the registered rule on it with
// no rule options set, so the defaults apply.
std::vector<LintDiagnostic> run_while(LintNode test) {
  LintNode loop = make("WhileStatement", {0, 2});
  loop.children.emplace_back("test", std::move(test));
  const NativeLintRule* rule = registry::default_type_aware_registry().find("strict-boolean-expressions");
  EXPECT_NE(rule, nullptr);
  auto out = registry::run_rule(*rule, loop);
  EXPECT_TRUE(out.ok());
  // A failed run also returns an empty list, but the check above has already failed the test, so
  // it cannot pass for a run that reported nothing.
  return out.ok() ? std::move(out).value() : std::vector<LintDiagnostic>{};
}

TEST(StrictBooleanWalk, DeepChainsStopAtTheBound) {
  // Built in C++: the JSON reader refuses such depths before a rule sees them.
  std::vector<LintDiagnostic> within = run_while(chain(400));
  // One diagnostic for 400 operators: the walk got down to the first operand, and none of the
  // boolean operands on the way was reported. The check is fatal because the next line reads
  // element 0.
  ASSERT_EQ(within.size(), 1u);
  EXPECT_EQ(within[0].message_id, "conditionErrorObject");
  // Beyond the bound the first operand is no information: nothing reported, and no crash.
  EXPECT_TRUE(run_while(chain(5000)).empty());
}

}  // namespace
}  // namespace fenro::lint
