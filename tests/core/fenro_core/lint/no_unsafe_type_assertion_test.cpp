// The text functions of no-unsafe-type-assertion, which other rules reuse; the rule itself runs
// through its fixture (tests/lint/no-unsafe-type-assertion.json).
#include "fenro_core/lint/rules/no_unsafe_type_assertion.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fenro_core/lint/registry.h"
#include "lint_test_util.h"

namespace fenro::lint {
namespace {

using namespace no_unsafe_type_assertion;

TEST(NoUnsafeTypeAssertion, NormalisationRemovesUnicodeWhiteSpaceOnly) {
  EXPECT_EQ(normalize_type_text(" Map<\tstring ,\r\nnumber\u00A0>\u3000"), "Map<string,number>");
  EXPECT_EQ(normalize_type_text("\u2028\u2029\u202F\u205F\u1680\u0085"), "");
  EXPECT_EQ(normalize_type_text("a\u200Bb"), "a\u200Bb");  // zero width space is not white space
  EXPECT_EQ(normalize_type_text("'a b'"), "'ab'");          // quotes are not looked into
  EXPECT_TRUE(same_type_text("Array< T >", "Array<T>"));
  EXPECT_FALSE(same_type_text("Array<T>", "Array<U>"));

  EXPECT_EQ(normalized_union_parts(" a | b<c | d> | | ( e | f ) "),
            (std::vector<std::string>{"a", "b<c|d>", "(e|f)"}));
  EXPECT_TRUE(normalized_union_parts("  ").empty());
}

TEST(NoUnsafeTypeAssertion, GenericPartsFromTheFirstAngleBracket) {
  struct Case {
    const char* text;
    bool found;
    const char* name;
    std::vector<std::string> arguments;
  } cases[] = {
      {" Map<K, V> ", true, "Map", {"K", "V"}},
      {"Promise<Array<string>>", true, "Promise", {"Array<string>"}},
      {"<>", true, "", {}},
      {"F< , A ,>", true, "F", {"A"}},
      {"(a: Array<string>) => Set<number>", true, "(a: Array", {"string>) => Set<number"}},  // the first "<" anywhere
      {"Foo<A>[]", false, "", {}},
      {"Foo", false, "", {}},
      {"", false, "", {}},
  };
  for (const Case& c : cases) {
    auto got = generic_parts(c.text);
    ASSERT_EQ(got.has_value(), c.found) << c.text;
    if (!got) continue;
    EXPECT_EQ(got->first, c.name) << c.text;
    std::vector<std::string> arguments(got->second.begin(), got->second.end());
    EXPECT_EQ(arguments, c.arguments) << c.text;
  }
}

TEST(NoUnsafeTypeAssertion, NarrowingSteps) {
  struct Case {
    const char* source;
    const char* target;
    bool narrowing;
  } cases[] = {
      {"string", " string ", false},
      {"", "string", false},
      {"string", "", false},
      {"string", "unknown", false},
      {"unknown", "any", false},
      {"string", "never", true},
      {"unknown", "string", true},
      {"readonly number[]", "Foo[]", true},  // elements not compared
      {"readonly number[]", "readonly string[]", false},
      {"a | b | c", "a | c", true},
      {"a | b", "a | c", false},
      {"a | b", "a | any", false},
      {"a", "a | b", false},
      {"Array<a | b>", "ReadonlyArray<a>", true},
      {"Array<a | b, c>", "Array<a>", false},  // argument counts differ
      {"Map<string, a | b>", "Map<string, a>", true},
      {"Set<a | b>", "Map<a>", false},
      {"readonly (a | b)[][]", "a[][]", true},  // readonly to mutable, elements not compared
      {"(a | b)[][]", "a[][]", false},          // a parenthesised element is one part
      {"Array<a | b>[][]", "Array<a>[][]", true},
      {"Function", "(x: number) => void", true},
      {"Function", "() => void", true},
      {"Function", "new () => Foo", true},
      {"Function", "Foo", false},
      {"Function[]", "(() => void)[]", true},  // through the elements
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_likely_narrowing_assertion(c.source, c.target), c.narrowing) << c.source << " -> " << c.target;
  }
}

// Texts nested far beyond the bound answer at once, as no information, also where a full
// descent would have found a narrowing at the bottom.
TEST(NoUnsafeTypeAssertion, DeeplyNestedTextsAreNoInformation) {
  auto arrays = [](std::string element, std::size_t levels) {
    for (std::size_t i = 0; i < levels; ++i) element += "[]";
    return element;
  };
  EXPECT_TRUE(is_likely_narrowing_assertion(arrays("unknown", 3), arrays("string", 3)));
  EXPECT_FALSE(is_likely_narrowing_assertion(arrays("unknown", 100000), arrays("string", 100000)));

  auto generics = [](std::string inner, std::size_t levels) {
    std::string out;
    for (std::size_t i = 0; i < levels; ++i) out += "Array<";
    return out + inner + std::string(levels, '>');
  };
  EXPECT_TRUE(is_likely_narrowing_assertion(generics("a | b", 3), generics("a", 3)));
  EXPECT_FALSE(is_likely_narrowing_assertion(generics("a | b", 100000), generics("a", 100000)));

  // The whole rule on texts of 100,000 nested brackets, in every place it reads one.
  const std::string brackets = std::string(100000, '[') + "any" + std::string(100000, ']');
  const NativeLintRule* rule = registry::default_type_aware_registry().find("no-unsafe-type-assertion");
  ASSERT_NE(rule, nullptr);
  for (const std::string& asserted : {brackets, std::string("string"), generics("a", 100000)}) {
    LintNode node = testing::node(R"({"kind": "TSAsExpression", "range": [0, 9],
        "children": {"expression": {"kind": "Identifier", "range": [0, 1]}}})");
    node.fields["__typeAnnotationText"] = asserted;
    node.children[0].second.type_texts = {brackets, std::string(100000, '['), generics("a | b", 100000)};
    Result<std::vector<LintDiagnostic>> run = registry::run_rule(*rule, node);
    ASSERT_TRUE(run.ok());
    EXPECT_TRUE(run->empty()) << asserted.substr(0, 8);
  }
  // A deep source text is left out; the others still count.
  LintNode node = testing::node(R"({"kind": "TSAsExpression", "range": [0, 9], "fields": {"__typeAnnotationText": "string"},
      "children": {"expression": {"kind": "Identifier", "range": [0, 1]}}})");
  node.children[0].second.type_texts = {brackets, "string | number"};
  Result<std::vector<LintDiagnostic>> run = registry::run_rule(*rule, node);
  ASSERT_TRUE(run.ok());
  ASSERT_EQ(run->size(), 1u);
  EXPECT_EQ(run->front().message_id, "unsafeTypeAssertion");
}

}  // namespace
}  // namespace fenro::lint
