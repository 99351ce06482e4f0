#include "fenro_core/utils/unsafe_flow.h"

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace fenro {
namespace {

using Texts = std::vector<std::string_view>;

struct FlowCase {
  Texts sources;
  Texts targets;
  bool expected;
};

TEST(HasUnsafeAnyFlow, Cases) {
  const FlowCase cases[] = {
      // No usable source.
      {{}, {"string"}, false},
      {{"  ", ""}, {"string"}, false},
      // No usable target: any-like sources flow.
      {{"any"}, {}, true},
      {{"string"}, {}, false},
      {{"Foo<any>"}, {}, true},
      {{"[string, any]"}, {}, true},
      {{"any"}, {" ", ""}, true},
      // Permissive targets.
      {{"any"}, {"string"}, true},
      {{"any"}, {"unknown"}, false},
      {{"any"}, {"never"}, false},
      {{"any"}, {"any"}, false},
      {{"any"}, {"string | undefined"}, true},
      {{"any"}, {"string | unknown"}, false},
      {{"any"}, {"string | (number | any)"}, false},
      {{"any"}, {"string & unknown"}, true},
      {{"any"}, {"string", "unknown"}, true},
      {{"any"}, {"unknown", "string"}, true},
      // Arrays.
      {{"any[]"}, {"string[]"}, true},
      {{"any[]"}, {"Array<string>"}, true},
      {{"Array<any>"}, {"readonly string[]"}, true},
      {{"any[]"}, {"ReadonlyArray<number>"}, true},
      {{"any[]"}, {"unknown[]"}, false},
      {{"any[]"}, {"Set<string>"}, false},
      {{"any[]"}, {"string[] | undefined"}, false},
      {{"any[][]"}, {"string[][]"}, true},
      {{"any[]"}, {"[string]"}, false},
      {{"Array<any, any>"}, {"string[]"}, false},
      // The checker's readonly arrays and tuples.
      {{"readonly any[]"}, {}, true},
      {{"readonly any[]"}, {"readonly string[]"}, true},
      {{"readonly [string, any]"}, {"[string, number]"}, true},
      // Tuples.
      {{"[any, string]"}, {"[number, string]"}, true},
      {{"[string, any]"}, {"[string]"}, false},
      {{"[any]"}, {"number[]"}, true},
      {{"[string, any]"}, {"ReadonlyArray<number>"}, true},
      {{"[]"}, {"number[]"}, false},
      {{"[string, any]"}, {"[string, unknown]"}, false},
      // Generics.
      {{"Promise<any>"}, {"PromiseLike<string>"}, true},
      {{"Map<string, any>"}, {"Map<string, number>"}, true},
      {{"Promise<any>"}, {"Promise<unknown>"}, false},
      {{"Foo<any>"}, {"Foo<string, number>"}, false},
      {{"Foo<any>"}, {"Bar<string>"}, false},
      {{"ReadonlyArray<any>"}, {"Array<string>"}, true},
      {{"Promise<any>"}, {"Array<string>"}, false},
      // Only a text whose first "<" the last character closes is a generic; a function type,
      // whatever its return type, is none.
      {{"T extends Map<any, string> ? 1 : Set<T>"}, {}, false},
      {{"() => Promise<any>"}, {}, false},
      {{"() => string | any"}, {}, false},
      // Unions, intersections and parentheses on the source side.
      {{"any | string"}, {"number"}, true},
      {{"string & any"}, {"number"}, true},
      {{"(any)"}, {"string"}, true},
      {{"string | number"}, {"boolean"}, false},
      // Keywords are case-sensitive; literals are primitives.
      {{"Any"}, {"string"}, false},
      {{"'x'"}, {"number"}, false},
      {{"string", "string", "any"}, {"string"}, true},
  };
  for (const FlowCase& c : cases) {
    std::string label;
    for (auto s : c.sources) label += std::string(s) + ";";
    label += " -> ";
    for (auto t : c.targets) label += std::string(t) + ";";
    EXPECT_EQ(unsafe_flow::has_unsafe_any_flow(c.sources, c.targets), c.expected) << label;
  }
}

SimpleType prim(std::string_view name) { return SimpleType::primitive(name); }
SimpleType node(SimpleType::Kind kind, std::vector<SimpleType> children, std::string_view text = {}) {
  return SimpleType{kind, SmallString(text), std::move(children)};
}

TEST(ParseTypeText, Trees) {
  using S = SimpleType;
  struct Case {
    std::string_view text;
    SimpleType expected;
  };
  const Case cases[] = {
      {"A | B & C", node(S::Union, {S::other("A"), node(S::Intersection, {S::other("B"), S::other("C")})})},
      {"A & B | C", node(S::Union, {node(S::Intersection, {S::other("A"), S::other("B")}), S::other("C")})},
      {"(A | B)[]", node(S::Array, {node(S::Union, {S::other("A"), S::other("B")})})},
      {"[]", node(S::Array, {S::other("")})},
      {"[string, number]", node(S::Tuple, {prim("string"), prim("number")})},
      {"[ , ]", node(S::Tuple, {})},
      {"Foo<>", node(S::Generic, {}, "Foo")},
      {"Map<string, Set<any>>", node(S::Generic, {prim("string"), node(S::Generic, {S::of(S::Any)}, "Set")}, "Map")},
      {"string[][]", node(S::Array, {node(S::Array, {prim("string")})})},
      {"readonly string[]", node(S::Array, {prim("string")})},
      {"readonly [any]", node(S::Tuple, {S::of(S::Any)})},
      {"readonly T", S::other("readonly T")},
      {"'x'", prim("string")},
      {"42", prim("number")},
      {"-1e3", prim("number")},
      {"7n", prim("bigint")},
      {"true", prim("boolean")},
      {"false", prim("boolean")},
      {"symbol", prim("symbol")},
      {"null", prim("null")},
      {"undefined", prim("undefined")},
      {"never", S::of(S::Never)},
      {"unknown", S::of(S::Unknown)},
      {" ((any)) ", S::of(S::Any)},
      {"object", S::other("object")},
      {"| A", S::other("| A")},
      {"() => void", S::other("() => void")},
      {"() => string | any", S::other("() => string | any")},
      {"A<B>.C<D>", S::other("A<B>.C<D>")},
      {"", S::other("")},
  };
  for (const Case& c : cases) EXPECT_EQ(unsafe_flow::parse_type_text(c.text), c.expected) << c.text;
}

TEST(ParseTypeTexts, SkipsBlankAndRepeatedTexts) {
  std::vector<SimpleType> parsed = unsafe_flow::parse_type_texts({"string", " ", " string ", "any", "string"});
  ASSERT_EQ(parsed.size(), 2u);
  EXPECT_EQ(parsed[0], prim("string"));
  EXPECT_EQ(parsed[1], SimpleType::of(SimpleType::Any));
  // Long lists use a set; the answer is the same.
  std::vector<std::string> many;
  for (int i = 0; i < 40; ++i) many.push_back(std::to_string(i % 20).append("T"));
  EXPECT_EQ(unsafe_flow::parse_type_texts(many).size(), 20u);
}

TEST(UnsafeFlowParts, PermissiveAndArrayBase) {
  using unsafe_flow::parse_type_text;
  EXPECT_TRUE(unsafe_flow::is_permissive_target(parse_type_text("unknown")));
  EXPECT_TRUE(unsafe_flow::is_permissive_target(parse_type_text("string | (number | never)")));
  EXPECT_FALSE(unsafe_flow::is_permissive_target(parse_type_text("string & any")));
  EXPECT_TRUE(unsafe_flow::is_array_like_base("ReadonlyArray"));
  EXPECT_FALSE(unsafe_flow::is_array_like_base("array"));
  EXPECT_TRUE(unsafe_flow::contains_any_like(parse_type_text("Promise<[string, any[]]>")));
  EXPECT_FALSE(unsafe_flow::contains_any_like(parse_type_text("{ a: any }")));
}

// Nesting depth of a parsed tree.
std::size_t depth_of(const SimpleType& t) {
  std::size_t d = 0;
  for (const SimpleType& c : t.children) d = std::max(d, depth_of(c));
  return d + 1;
}

TEST(ParseTypeText, DeepNestingIsBounded) {
  const std::size_t n = 100000;
  std::string open(n, '[');
  EXPECT_EQ(unsafe_flow::parse_type_text(open), SimpleType::other(open));
  std::string tuple = open + "any" + std::string(n, ']');
  SimpleType parsed = unsafe_flow::parse_type_text(tuple);
  EXPECT_EQ(depth_of(parsed), unsafe_flow::kMaxParseDepth + 1);
  // Below the limit the text is unparsable: no any is seen there.
  EXPECT_FALSE(unsafe_flow::has_unsafe_any_flow({tuple}, {}));
  std::string generic;
  for (std::size_t i = 0; i < n; ++i) generic += "A<";
  generic += "any" + std::string(n, '>');
  EXPECT_FALSE(unsafe_flow::has_unsafe_any_flow({generic}, {}));
  std::string arrays = "any" + std::string(2 * n, ' ');
  for (std::size_t i = 0; i < n; ++i) arrays[3 + 2 * i] = '[', arrays[4 + 2 * i] = ']';
  EXPECT_FALSE(unsafe_flow::has_unsafe_any_flow({arrays}, {}));

  // Within the limit nesting is followed all the way.
  std::string shallow = std::string(100, '[') + "any" + std::string(100, ']');
  EXPECT_TRUE(unsafe_flow::has_unsafe_any_flow({shallow}, {}));
}

}  // namespace
}  // namespace fenro
