/*
 * Tests the analysis that finds any flowing into narrower types, from parsing texts to comparing
 * whole lists. Tables fix the expected answers and trees for chosen texts, and a deep-nesting test
 * holds the parser to its depth limit. After that, TextMaker produces random texts, and both the
 * trees and the flow answers must equal those of the plain reference. The random sequences start
 * from fixed seeds, and a failure prints the texts involved, so a failing case can be copied into
 * a table.
 */
#include "fenro_core/utils/unsafe_flow.h"

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "unsafe_flow_reference.h"

namespace fenro {
namespace {

using Texts = std::vector<std::string_view>;

// Both sides are lists, and one unsafe pair is enough for the expected answer to be true.
struct FlowCase {
  Texts sources;
  Texts targets;
  bool expected;
};

// Two rules explain the less obvious rows. A union target is permissive if one member is, but an
// intersection is not, so any into "string & unknown" is unsafe. Containers are compared only with
// matching containers, so "any[]" into "Set<string>", or into a union holding an array, is not
// reported.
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
// Takes the children before the text, unlike SimpleType itself, so that nested calls read like the
// tree and the text can be left out for everything but generics.
SimpleType node(SimpleType::Kind kind, std::vector<SimpleType> children, std::string_view text = {}) {
  return SimpleType{kind, SmallString(text), std::move(children)};
}

// Empty pieces vanish, so "[ , ]" is a tuple without elements, while "[]" is an array whose
// element is an empty leaf. Leaves that are not understood keep their full text, as "| A" and the
// function types show.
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
  // Five texts leave two: the blank is dropped, and " string " repeats the first text once it is
  // trimmed.
  std::vector<SimpleType> parsed = unsafe_flow::parse_type_texts({"string", " ", " string ", "any", "string"});
  ASSERT_EQ(parsed.size(), 2u);
  EXPECT_EQ(parsed[0], prim("string"));
  EXPECT_EQ(parsed[1], SimpleType::of(SimpleType::Any));
  // Long lists use a set; the answer is the same.
  std::vector<std::string> many;
  // Each text appears twice, since i = 0 and i = 20 both give "0T"; 20 distinct ones must remain.
  for (int i = 0; i < 40; ++i) many.push_back(std::to_string(i % 20).append("T"));
  EXPECT_EQ(unsafe_flow::parse_type_texts(many).size(), 20u);
}

TEST(UnsafeFlowParts, PermissiveAndArrayBase) {
  using unsafe_flow::parse_type_text;
  EXPECT_TRUE(unsafe_flow::is_permissive_target(parse_type_text("unknown")));
  // The search goes into nested unions, and never is as permissive as any and unknown.
  EXPECT_TRUE(unsafe_flow::is_permissive_target(parse_type_text("string | (number | never)")));
  EXPECT_FALSE(unsafe_flow::is_permissive_target(parse_type_text("string & any")));
  EXPECT_TRUE(unsafe_flow::is_array_like_base("ReadonlyArray"));
  EXPECT_FALSE(unsafe_flow::is_array_like_base("array"));
  // The any is found through a generic, a tuple and an array. An object type is a single leaf, so
  // an any written inside its braces stays unseen.
  EXPECT_TRUE(unsafe_flow::contains_any_like(parse_type_text("Promise<[string, any[]]>")));
  EXPECT_FALSE(unsafe_flow::contains_any_like(parse_type_text("{ a: any }")));
}

// Nesting depth of a parsed tree.
std::size_t depth_of(const SimpleType& t) {
  // A leaf counts 1. The recursion is fine here because the parser bounds the depth of the trees
  // it is given.
  std::size_t d = 0;
  for (const SimpleType& c : t.children) d = std::max(d, depth_of(c));
  return d + 1;
}

TEST(ParseTypeText, DeepNestingIsBounded) {
  const std::size_t n = 100000;
  std::string open(n, '[');
  // Brackets that never close form no tuple, so the whole text is one leaf and the depth limit
  // plays no part.
  EXPECT_EQ(unsafe_flow::parse_type_text(open), SimpleType::other(open));
  std::string tuple = open + "any" + std::string(n, ']');
  SimpleType parsed = unsafe_flow::parse_type_text(tuple);
  // The root is at depth 0 and texts are opened up to depth kMaxParseDepth - 1. The unopened leaf
  // at kMaxParseDepth makes one level more.
  EXPECT_EQ(depth_of(parsed), unsafe_flow::kMaxParseDepth + 1);
  // Below the limit the text is unparsable: no any is seen there.
  EXPECT_FALSE(unsafe_flow::has_unsafe_any_flow({tuple}, {}));
  std::string generic;
  // The same nesting built from generics, "A<A<...any>>", so the limit is tested on another branch
  // of the parser.
  for (std::size_t i = 0; i < n; ++i) generic += "A<";
  generic += "any" + std::string(n, '>');
  EXPECT_FALSE(unsafe_flow::has_unsafe_any_flow({generic}, {}));
  std::string arrays = "any" + std::string(2 * n, ' ');
  // Writes "[]" pairs over the blanks behind "any": i = 0 fills positions 3 and 4, i = 1 positions
  // 5 and 6. Here the nesting is in a row of suffixes, with no bracket inside another.
  for (std::size_t i = 0; i < n; ++i) arrays[3 + 2 * i] = '[', arrays[4 + 2 * i] = ']';
  EXPECT_FALSE(unsafe_flow::has_unsafe_any_flow({arrays}, {}));

  // Within the limit nesting is followed all the way.
  std::string shallow = std::string(100, '[') + "any" + std::string(100, ']');
  EXPECT_TRUE(unsafe_flow::has_unsafe_any_flow({shallow}, {}));
}

// Type texts for comparing the analysis with the plain reference: texts built from random
// shapes, with holes ("@") that a source and a target fill differently so that their shapes
// meet; the same cut or with a character changed; random strings over the characters the
// parser reacts to; and chains of nesting around the depth limit.
class TextMaker {
 public:
  // One generator feeds every method, so adding or removing a single draw changes all texts made
  // after it.
  explicit TextMaker(unsigned seed) : rng_(seed) {}

  // Gives 0 to n - 1. n must not be zero, because the remainder would then be undefined.
  std::size_t below(std::size_t n) { return rng_() % n; }

  std::string shape(int depth) {
    static const char* const kNames[] = {"Array", "ReadonlyArray", "Promise", "PromiseLike", "Map", "Foo", "Set"};
    // Ends a branch when the depth is used up, and otherwise in one of four cases, so sizes vary
    // and even a whole shape can be a single hole.
    if (depth <= 0 || below(4) == 0) return "@";
    switch (below(13)) {
      case 0: return shape(depth - 1) + " | " + shape(depth - 1);
      // Half of these add a union member behind the intersection, giving texts like "@ & @ | @"
      // where precedence matters.
      case 1: return shape(depth - 1) + " & " + shape(depth - 1) + (below(2) ? " | " + shape(depth - 1) : "");
      case 2: return shape(depth - 1) + "[]";
      case 3: return "readonly " + shape(depth - 1) + "[]";
      case 4: return "[" + list(depth) + "]";
      case 5: return (below(3) ? "" : "readonly ") + std::string("[") + list(depth) + "]";
      // One in three of these tuples is readonly, which the parser should drop before the bracket.
      case 6: return std::string(kNames[below(std::size(kNames))]) + "<" + list(depth) + ">";
      case 7: return "(" + shape(depth - 1) + ")";
      // This shape and the next ones place holes where opening the text too eagerly would show:
      // behind an arrow, in an object type, in a conditional type and after a generic that ends
      // too early.
      case 8: return "(x: " + shape(depth - 1) + ") => " + shape(depth - 1);
      case 9: return "{ a: " + shape(depth - 1) + "; b: " + shape(depth - 1) + " }";
      case 10: return "T extends " + shape(depth - 1) + " ? " + shape(depth - 1) + " : " + shape(depth - 1);
      case 11: return std::string(kNames[below(std::size(kNames))]) + "<" + shape(depth - 1) + ">." + shape(depth - 1);
      // The holes sit inside quotes, where brackets and separators must not count. A quote from a
      // deeper shape can close the outer one early, and both parsers have to agree on what
      // follows.
      default: return "'" + shape(depth - 1) + "' | `a" + shape(depth - 1) + "`";
    }
  }

  // Each "@" becomes a leaf: sources mostly any, targets mostly other types.
  std::string fill(std::string_view shape, bool source) {
    // Listed twice, any fills a third of the source holes. In the target list it has one place in
    // eight, since a permissive target would hide the flow.
    static const char* const kSourceLeaves[] = {"any", "any", "string", "number", "unknown", "T"};
    static const char* const kTargetLeaves[] = {"string", "number", "unknown", "never", "any", "'x'", "7n", "T"};
    std::string out;
    // A shape contains "@" only as a hole, so all other characters can be copied as they are. Each
    // hole draws its own leaf.
    for (char c : shape) {
      if (c != '@') {
        out.push_back(c);
      } else if (source) {
        out += kSourceLeaves[below(std::size(kSourceLeaves))];
      } else {
        out += kTargetLeaves[below(std::size(kTargetLeaves))];
      }
    }
    return out;
  }

  // Cut, or a character deleted, inserted or replaced, now and then.
  std::string mutate(std::string text) {
    static const std::string_view kChars = "()[]<>{}|&,=> '\"`";
    // Two of three texts stay intact, so the well-formed case is still covered. The empty check
    // has to come first, because below(0) is not allowed.
    if (text.empty() || below(3) != 0) return text;
    std::size_t at = below(text.size());
    switch (below(4)) {
      // The position is always inside the text, so a cut removes at least one character and may
      // leave none.
      case 0: return text.substr(0, at);
      case 1: return text.erase(at, 1);
      case 2: return text.insert(at, 1, kChars[below(kChars.size())]);
      default: text[at] = kChars[below(kChars.size())]; return text;
    }
  }

  std::string noise() {
    // Whole tokens such as "=>", "[]" and "readonly " are drawn, because single random characters
    // would rarely form them. The non-ASCII entries are two blanks and one letter.
    static const char* const kTokens[] = {"(", ")", "[", "]", "[]", "<", ">", "{", "}", "|", "&", ",", "=>", "=",
                                          "'", "\"", "`", " ", "\u00a0", "\u2028", "\u00e9", "any", "string",
                                          "unknown", "Array", "Promise", "readonly ", "7n", "-1", "x"};
    std::string out;
    // Zero to 15 tokens, so the empty text turns up as well.
    for (std::size_t n = below(16); n > 0; --n) out += kTokens[below(std::size(kTokens))];
    return out;
  }

  // `levels` wrappings of any, each chosen at random, to cross the depth limit.
  std::string chain(std::size_t levels) {
    std::string text = "any";
    for (std::size_t i = 0; i < levels; ++i) {
      // The wrappings differ in cost: parentheses alone add no parse level, while "Array<...> &
      // {}" adds an intersection and a generic. Chains of equal length therefore end at different
      // depths, some short of the limit and some past it.
      switch (below(7)) {
        case 0: text += "[]"; break;
        case 1: text = "Promise<" + text + ">"; break;
        case 2: text = "[" + text + ", string]"; break;
        case 3: text = "(" + text + ")"; break;
        case 4: text = "readonly " + text + "[]"; break;
        case 5: text = "(" + text + " | null)"; break;
        default: text = "Array<" + text + "> & {}"; break;
      }
    }
    return text;
  }

 private:
  std::string list(int depth) {
    // One shape is certain and up to two more follow, so a list has one to three entries and
    // argument counts can differ between texts.
    std::string out = shape(depth - 1);
    for (std::size_t n = below(3); n > 0; --n) out += ", " + shape(depth - 1);
    return out;
  }

  std::mt19937 rng_;
};

TEST(ParseTypeText, AgreesWithThePlainReading) {
  TextMaker maker(2024);
  // A failed ASSERT leaves only this lambda, so the loops go on and later differences are reported
  // too.
  auto same_tree = [](const std::string& text) {
    ASSERT_EQ(unsafe_flow::parse_type_text(text), reference::parse(text)) << "[" << text << "]";
  };
  for (int round = 0; round < 20000; ++round) {
    std::string shape = maker.shape(5);
    // One round checks a mostly well-formed text and then pure noise, which the parser must also
    // turn into the same tree as the reference.
    same_tree(maker.mutate(maker.fill(shape, true)));
    same_tree(maker.noise());
  }
  // Chains have 240 to 279 wrappings. Only 60 are tried, because the reference scans the remaining
  // text again at every level.
  for (int round = 0; round < 60; ++round) same_tree(maker.mutate(maker.chain(240 + maker.below(40))));
}

TEST(HasUnsafeAnyFlow, AgreesWithThePlainComparison) {
  TextMaker maker(7);
  for (int round = 0; round < 20000; ++round) {
    // Sources and targets of one shape, so that element types and arguments meet, beside
    // texts of other shapes.
    std::string shape = maker.shape(4);
    std::vector<std::string> sources, targets;
    // One to three sources, two in three of them built from the shared shape. Each is filled and
    // altered on its own, so equal shapes still differ in their leaves.
    for (std::size_t n = 1 + maker.below(3); n > 0; --n) sources.push_back(maker.mutate(maker.fill(maker.below(3) ? shape : maker.shape(3), true)));
    // Zero to three targets, so the path without any target is tested too.
    for (std::size_t n = maker.below(4); n > 0; --n) targets.push_back(maker.mutate(maker.fill(maker.below(3) ? shape : maker.shape(3), false)));
    // The views are taken once both vectors are complete; growing a vector afterwards could move
    // its strings and leave the views dangling.
    std::vector<std::string_view> s(sources.begin(), sources.end()), t(targets.begin(), targets.end());
    std::string label;
    for (const std::string& x : sources) label += "[" + x + "] ";
    label += "->";
    for (const std::string& x : targets) label += " [" + x + "]";
    ASSERT_EQ(unsafe_flow::has_unsafe_any_flow(s, t), reference::has_unsafe_any_flow(s, t)) << label;
    // Targets may be empty, while there is at least one source. The list answer can hide a wrong
    // pair behind another unsafe one, so the first pair is compared alone. Both sides get trees
    // from the same parser, so a difference here lies in the comparison.
    if (!targets.empty()) {
      SimpleType from = unsafe_flow::parse_type_text(sources[0]), into = unsafe_flow::parse_type_text(targets[0]);
      ASSERT_EQ(unsafe_flow::is_unsafe_flow(from, into), reference::is_unsafe_flow(from, into)) << label;
    }
  }
}

}  // namespace
}  // namespace fenro
