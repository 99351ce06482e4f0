/*
 * Checks how type texts are sorted into kinds and recognised as promises, arrays or errors. Most
 * tables pair a text with the expected answer, first for single texts and then for lists, where
 * one matching text is enough. Several rules look only at the ends of a text, and the tables
 * record those answers as they are. The last tests check that ordinary texts cause no allocation
 * and that extreme nesting still gets an answer.
 */
#include "fenro_core/utils/type_text.h"

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "alloc_counter.h"
#include "fenro_core/small_string.h"

namespace fenro {
namespace {

using K = TypeTextKind;

// Blanks and wrapping parentheses go first, then the text is judged as a whole, and only then by
// its top-level parts. Nullish wins over RegExp in either order. Parts keep their parentheses, so
// "(null) | string" is Other while "(string | null)" is Nullish.
TEST(ClassifyTypeText, WholeTexts) {
  struct Case {
    std::string_view text;
    TypeTextKind expected;
  };
  const Case cases[] = {
      {"", K::Other},
      {" \u00A0\t", K::Other},
      {"  any  ", K::Any},
      {"((any))", K::Any},
      {"never", K::Unknown},
      {"unknown", K::Unknown},
      {"boolean", K::Boolean},
      {"true", K::Boolean},
      {"false", K::Boolean},
      {"bigint", K::BigInt},
      {"number", K::Number},
      {"string", K::String},
      {"null", K::Nullish},
      {"undefined", K::Nullish},
      {"RegExp", K::RegExp},
      // Literal types.
      {"\"a\"", K::String},
      {"'a'", K::String},
      {"`a${string}`", K::String},
      {"'a' | 'b'", K::String},  // only the two ends are looked at
      {"'", K::String},
      {"'a\"", K::Other},
      {"42", K::Number},
      {"-1.5", K::Number},
      {"NaN", K::Number},
      {"Infinity", K::Number},
      {"10n", K::BigInt},
      {"-10n", K::BigInt},
      {"0x10", K::Other},
      {"1_000", K::Other},
      // Unions and intersections: only nullish and RegExp parts reach the whole text.
      {"string | null", K::Nullish},
      {"undefined & Foo", K::Nullish},
      {"RegExp | null", K::Nullish},
      {"null | RegExp", K::Nullish},
      {"RegExp | string", K::RegExp},
      {"string | number", K::Other},
      {"true | false", K::Other},
      {"(string | null)", K::Nullish},
      {"(null) | string", K::Other},
      {"Promise<null>", K::Other},
      {"{ a: null }", K::Other},
      // Keywords are case-sensitive.
      {"regexp", K::Other},
      {"Null", K::Other},
      {"Any", K::Other},
      {"object", K::Other},
      {"()", K::Other},
  };
  for (const Case& c : cases) EXPECT_EQ(type_text::classify_type_text(c.text), c.expected) << c.text;
  // A missing text gets the same answer as a blank one.
  EXPECT_EQ(type_text::classify_type_text(std::nullopt), K::Other);
}

TEST(ClassifyTypeText, KindNames) {
  // The position in this list is the enum value, so kind 3 must be "nullish". Reordering or
  // inserting an enum value means changing this list too.
  const std::vector<std::string_view> names = {"any", "bigint", "boolean", "nullish", "number",
                                               "regexp", "string", "unknown", "other"};
  for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(type_text::kind_name(static_cast<K>(i)), names[i]);
}

// The text is judged by its form and not its value: "1e400" counts although it is too large for a
// double. A sign, digits on at least one side of the point and an exponent with digits are
// accepted, as are the NaN and infinity words in any case. Blanks, prefixes, underscores and
// non-ASCII digits are not.
TEST(ClassifyTypeText, NumberGrammar) {
  const std::string_view numbers[] = {"NaN", "nan", "Infinity", "INFINITY", "-inf", "+Inf", "1e3", "1E-3", ".5", "1.",
                                      "+1",  "-0",  "1e400",    "0.000",    "00",   "1.5e+10", "-.5e-5"};
  const std::string_view not_numbers[] = {"0x10", "0o7", "0b1", "1_000", "1e", ".", "Infinityx", "", "+", "-",
                                          "1 ",   " 1",  "1e+", "e3",    "1.2.3", "++1", "1n", "inff", "1,000", "١"};
  for (std::string_view t : numbers) {
    EXPECT_TRUE(type_text::is_number_literal(t)) << t;
    EXPECT_EQ(type_text::classify_atomic_type_text(t), K::Number) << t;
  }
  for (std::string_view t : not_numbers) EXPECT_FALSE(type_text::is_number_literal(t)) << t;
}

TEST(ClassifyTypeText, BigIntLiteralsOfAnyLength) {
  // 300 digits go far past 128 bits, so a check that converts the digits to a built-in integer
  // would fail here.
  const std::string big(300, '9');
  // The table below holds views, so this string needs a name to outlive them; a temporary would be
  // gone before the loop reads it.
  const std::string huge_negative = "-" + big + "n";
  const std::string_view bigints[] = {
      "0n", "-0n", "+7n", "0007n",
      "9223372036854775808n",                          // 2^63, past 64 bits
      "170141183460469231731687303715884105728n",      // 2^127, past 128 bits
      "-170141183460469231731687303715884105729n",     // -2^127 - 1
      "1000000000000000000000000000000000000000n",     // 40 digits
      huge_negative,
  };
  // At least one digit, at most one sign and a lower-case n right after the digits are required.
  const std::string_view not_bigints[] = {
      "n", "-n", "1.5n", "0x1n", "1_0n", "1", "1N", "--1n", "1 n",
  };
  for (std::string_view t : bigints) {
    EXPECT_TRUE(type_text::is_bigint_literal(t)) << t;
    EXPECT_EQ(type_text::classify_type_text(t), K::BigInt) << t;
  }
  for (std::string_view t : not_bigints) EXPECT_FALSE(type_text::is_bigint_literal(t)) << t;
}

// Each part of a union or intersection is classified on its own, and the wanted kind is returned
// if one part has it. This finds Number in "1 | 2", which the whole-text classification leaves as
// Other for unions of numbers and strings.
TEST(ContainsTopLevelKind, PartsAreTrimmedNotStripped) {
  EXPECT_EQ(type_text::contains_top_level_kind("string | null", K::Nullish), K::Nullish);
  EXPECT_EQ(type_text::contains_top_level_kind("Foo & RegExp", K::RegExp), K::RegExp);
  EXPECT_EQ(type_text::contains_top_level_kind("(null) | string", K::Nullish), std::nullopt);
  EXPECT_EQ(type_text::contains_top_level_kind("Array<null> | string", K::Nullish), std::nullopt);
  EXPECT_EQ(type_text::contains_top_level_kind("1 | 2", K::Number), K::Number);
  // An empty text has no parts, so not even Other is found in it.
  EXPECT_EQ(type_text::contains_top_level_kind("", K::Other), std::nullopt);
}

// The name must open a part and be followed by "<" or the end, so "Promises" and "Promise <T>"
// fail, while "Promise<string>[]" passes because what follows the "<" is not examined. Parentheses
// around the whole text are removed, those around one part are not.
TEST(IsPromiseLikeTypeText, Cases) {
  struct Case {
    std::string_view text;
    bool expected;
  };
  const Case cases[] = {
      {"Promise<void> | undefined", true}, {"(PromiseLike<T>)", true}, {"Thenable", true},
      {"Promise", true},                   {"Promise<string>[]", true}, {"string & Thenable<T>", true},
      {"MyPromise<T>", false},             {"Promise <T>", false},      {"(Promise<T>) | undefined", false},
      {"Promises", false},                 {"", false},                 {"Array<Promise<T>>", false},
  };
  for (const Case& c : cases) EXPECT_EQ(type_text::is_promise_like_type_text(c.text), c.expected) << c.text;
}

// One array-like text makes the list array-like. The suffix form needs "[]" at the very end, so
// "string[] | undefined" fails, but "Array<string> | undefined" passes on its start. For the
// string answer the element must be exactly string: "(string)[]" is an array but not a string
// array.
TEST(ListShapeTests, ArrayAndStringArray) {
  using V = std::vector<std::string>;
  struct Case {
    V texts;
    bool array;
    bool string_array;
  };
  const Case cases[] = {
      {{"readonly T[]"}, true, false},
      {{"[]"}, true, false},
      {{"[A, B]"}, true, false},
      {{"ReadonlyArray<T>"}, true, false},
      // The checker's readonly tuples.
      {{"readonly [1, \"a\"]"}, true, false},
      {{" readonly [] "}, true, false},
      {{"readonly T"}, false, false},
      {{"Set<T>"}, false, false},
      {{}, false, false},
      {{"  "}, false, false},
      {{"string[]"}, true, true},
      {{" readonly string[] "}, true, true},
      {{"Array<string>[]"}, true, true},
      {{"ReadonlyArray<string>"}, true, true},
      {{"Array<string | number>"}, true, false},
      {{"(string)[]"}, true, false},
      {{"Array<string> | undefined"}, true, true},
      {{"string[] | undefined"}, false, false},
      {{"number", "", "Array<string>"}, true, true},
  };
  for (const Case& c : cases) {
    // Calling back() on an empty list is undefined, hence the substitute label.
    std::string label = c.texts.empty() ? "(none)" : c.texts.back();
    EXPECT_EQ(type_text::is_array_like_type_texts(c.texts), c.array) << label;
    EXPECT_EQ(type_text::is_string_array_like_type_texts(c.texts), c.string_array) << label;
  }
}

TEST(ListShapeTests, KindErrorAndPromiseLists) {
  EXPECT_TRUE(type_text::is_kind_like_type_texts({"string", "(any)"}, K::Any));
  // Any must be the whole text after stripping; as a member of a union it does not count.
  EXPECT_FALSE(type_text::is_kind_like_type_texts({"any | string"}, K::Any));
  EXPECT_FALSE(type_text::is_kind_like_type_texts({}, K::Any));
  EXPECT_TRUE(type_text::is_kind_like_type_texts({"never"}, K::Unknown));

  EXPECT_TRUE(type_text::is_error_like_type_texts({" TypeError "}, {}));
  EXPECT_TRUE(type_text::is_error_like_type_texts({"Error"}, {}));
  EXPECT_FALSE(type_text::is_error_like_type_texts({"Error | undefined"}, {}));
  // Without a fitting text the property names decide: name and message together are enough here
  // and name alone is not. Names are compared exactly, so " name" does not count.
  EXPECT_TRUE(type_text::is_error_like_type_texts({}, {"stack", "message", "name"}));
  EXPECT_FALSE(type_text::is_error_like_type_texts({}, {"name"}));
  EXPECT_FALSE(type_text::is_error_like_type_texts({}, {" name", "message"}));

  // A then property is enough whatever the text says, and it too must match exactly, in case and
  // without blanks.
  EXPECT_TRUE(type_text::is_promise_like_type_texts({"string"}, {"then"}));
  EXPECT_TRUE(type_text::is_promise_like_type_texts({"PromiseLike<void>"}, {}));
  EXPECT_FALSE(type_text::is_promise_like_type_texts({"string"}, {"Then", "then "}));
}

TEST(TextList, ReadsEveryContainerOfTexts) {
  std::vector<std::string> strings = {"a", "b"};
  std::vector<SmallString> small = {SmallString("a"), SmallString("b")};
  std::vector<std::string_view> views = {"a", "b"};
  // The same checks run over three element types, so size and indexing must give equal answers
  // whichever container lies behind the list.
  for (TextList list : {TextList(strings), TextList(small), TextList(views)}) {
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0], "a");
    EXPECT_EQ(list[1], "b");
  }
  EXPECT_TRUE(TextList().empty());
}

TEST(ClassifyTypeText, ShortAndFourPartTextsAllocateNothing) {
  // The strings are built before counting begins. The third one has four parts, as many as a
  // PieceList holds inline; a fifth part would need the heap.
  std::string texts[] = {"string", "Promise<string> | undefined", "'a' | 'b' | 'c' | null", "(A | B)", "1e400"};
  EXPECT_EQ(testing::allocations_during([&] {
              for (const std::string& t : texts) {
                (void)type_text::classify_type_text(t);
                (void)type_text::is_promise_like_type_text(t);
              }
            }),
            0);
}

TEST(ClassifyTypeText, PathologicalNesting) {
  // One text never closes its brackets and the other closes them all. The second is a tuple from
  // end to end, which is why it counts as array-like although its kind is Other.
  std::string open(100000, '[');
  std::string nested = open + std::string(100000, ']');
  for (const std::string* t : {&open, &nested}) {
    EXPECT_EQ(type_text::classify_type_text(*t), K::Other);
    EXPECT_FALSE(type_text::is_promise_like_type_text(*t));
    EXPECT_TRUE(type_text::is_array_like_type_texts({std::string_view(nested)}));
  }
  // All 100000 layers have to come off before the word inside can be recognised.
  std::string parens = std::string(100000, '(') + "null" + std::string(100000, ')');
  EXPECT_EQ(type_text::classify_type_text(parens), K::Nullish);
}

}  // namespace
}  // namespace fenro
