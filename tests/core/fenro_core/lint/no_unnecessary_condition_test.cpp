// The judgement of type parts behind no-unnecessary-condition: the truthiness of one part by its
// text, the parts of a text, and which texts are one single value.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fenro_core/lint/rules/no_unnecessary_condition.h"

namespace fenro::lint::no_unnecessary_condition {
namespace {

// Either is the answer for a part that may go both ways and for a text that is not understood,
// such as a lone quote, mismatched quotes or "0x10".
TEST(UnnecessaryCondition, TruthinessOfOnePart) {
  struct Case {
    const char* part;
    Truthiness expected;
  };
  // Numbers go by their value as a double, not by their spelling: "1e-400" underflows to 0 and is
  // Falsy, "1e400" overflows to infinity and is Truthy. In parentheses, a union is decided only
  // when its members agree, so "(0 | '')" is Falsy but an array or null is Either. In an
  // intersection the primitive outweighs the object type, which makes "(string & Foo)" Either.
  const Case cases[] = {
      {"0", Truthiness::Falsy},        {"-0", Truthiness::Falsy},         {"0n", Truthiness::Falsy},
      {"NaN", Truthiness::Falsy},      {"null", Truthiness::Falsy},       {"void", Truthiness::Falsy},
      {"undefined", Truthiness::Falsy}, {"false", Truthiness::Falsy},     {"never", Truthiness::Falsy},
      {"\"\"", Truthiness::Falsy},     {"''", Truthiness::Falsy},         {"``", Truthiness::Falsy},
      {"true", Truthiness::Truthy},    {"object", Truthiness::Truthy},    {"\"a\"", Truthiness::Truthy},
      {"`a${string}`", Truthiness::Truthy}, {"any", Truthiness::Either},  {"string", Truthiness::Either},
      {"number", Truthiness::Either},  {"bigint", Truthiness::Either},    {"symbol", Truthiness::Either},
      {"boolean", Truthiness::Either}, {"unknown", Truthiness::Either},   {"1", Truthiness::Truthy},
      {"-2.5", Truthiness::Truthy},    {"0.0", Truthiness::Falsy},        {"1e-400", Truthiness::Falsy},
      {"1e400", Truthiness::Truthy},   {"Infinity", Truthiness::Truthy},  {"-INF", Truthiness::Truthy},
      {"nan", Truthiness::Falsy},      {"-5n", Truthiness::Truthy},       {"'", Truthiness::Either},
      {"\"a'", Truthiness::Either},    {"Foo", Truthiness::Truthy},       {"Id", Truthiness::Either},
      {"Function", Truthiness::Either}, {"Map<string, number>", Truthiness::Truthy},
      {"string[]", Truthiness::Truthy}, {"[number]", Truthiness::Truthy}, {"{ a: 1 }", Truthiness::Truthy},
      {"(a: T) => void", Truthiness::Truthy}, {"ReadonlyArray<T>", Truthiness::Truthy},
      {"foo", Truthiness::Either},     {"0x10", Truthiness::Either},
      // Parentheses stand for the type they hold; an intersection goes by its primitives.
      {"(0 | '')", Truthiness::Falsy}, {"(string | number)", Truthiness::Either},
      {"((Foo))", Truthiness::Truthy}, {"('' & { __brand: string })", Truthiness::Falsy},
      {"(string & Foo)", Truthiness::Either}, {"(Foo & { a: 1 })", Truthiness::Truthy},
      {"(readonly string[] | null)", Truthiness::Either}, {"()", Truthiness::Either},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.part);
    EXPECT_EQ(truthiness_of(c.part), c.expected);
  }
}

// Stricter than truthiness: "((Foo))" is Truthy above but no atom here, because parentheses are
// not opened. "(A | B)[]" passes since the text as a whole is an array.
TEST(UnnecessaryCondition, ObjectLikeAtoms) {
  for (const char* text : {"Foo", "{ a: 1 }", "[number]", "(a: T) => void", "(A | B)[]", "Map<K, V>"}) {
    EXPECT_TRUE(is_known_object_like_atom(text)) << text;
  }
  for (const char* text : {"(A | B)", "((Foo))", "Function", "Id", ""}) {
    EXPECT_FALSE(is_known_object_like_atom(text)) << text;
  }
}

TEST(UnnecessaryCondition, PartsOfTypeTexts) {
  // Leading readonly words are dropped however often they repeat, the parenthesised part stays
  // whole, and " | " adds nothing. An intersection outside parentheses is split like a union, so
  // "Foo & null" gives two parts. The parts are string views, so keep the texts in a named vector
  // while they are in use.
  std::vector<std::string> texts = {"readonly readonly string[] | (A & B)", " | ", "Foo & null"};
  std::vector<std::string_view> parts = type_parts(texts);
  EXPECT_EQ(parts, (std::vector<std::string_view>{"string[]", "(A & B)", "Foo", "null"}));
  EXPECT_TRUE(type_parts(std::vector<std::string>{"  "}).empty());
}

TEST(UnnecessaryCondition, AlwaysNecessaryNeverAndStaticValues) {
  // A capital letter alone or with one digit is taken for a type parameter, about which nothing
  // can be decided. One such part, a keyof or an unknown is enough, whatever stands beside it.
  EXPECT_TRUE(is_conditional_always_necessary({"T"}));
  EXPECT_TRUE(is_conditional_always_necessary({"K1"}));
  EXPECT_TRUE(is_conditional_always_necessary({"string", "keyof Foo"}));
  EXPECT_TRUE(is_conditional_always_necessary({"null | unknown"}));
  EXPECT_FALSE(is_conditional_always_necessary({"t", "T12", "Foo"}));

  EXPECT_TRUE(is_never_type({"never", "never | never"}));
  EXPECT_FALSE(is_never_type({"never", "null"}));
  // Without any parts the answer is false, although "every part is never" would hold for an empty
  // list.
  EXPECT_FALSE(is_never_type({}));

  for (const char* text : {"true", "false", "null", "undefined", "\"a\"", "''", "1.5", "-0", "10n", "Infinity"}) {
    EXPECT_TRUE(is_static_value({text})) << text;
  }
  // void and never are Falsy above, yet neither is one single value. "1 | 2" fails for having two
  // parts, and the lone quote is not a string literal.
  for (const char* text : {"void", "never", "string", "1 | 2", "Foo", "'"}) {
    EXPECT_FALSE(is_static_value({text})) << text;
  }
  // One part across all texts.
  EXPECT_FALSE(is_static_value({"1", "2"}));
  // The blank text contributes no part, so "1" is still the only one.
  EXPECT_TRUE(is_static_value({"1", " "}));
}

}  // namespace
}  // namespace fenro::lint::no_unnecessary_condition
