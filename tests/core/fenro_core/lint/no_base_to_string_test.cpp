// The stringification test of no-base-to-string, rule by rule; the fixtures cover the places
// where values become text.
#include "fenro_core/lint/rules/no_base_to_string.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace fenro::lint {
namespace {

using no_base_to_string::array_element_text;
using no_base_to_string::is_unsafe_stringified_text;
using no_base_to_string::Options;

// The rows follow the order of the rules, and an earlier rule settles the text before a later one
// sees it. "Foo | undefined" is accepted by rule 1, although "Foo" alone with the same options and
// property names is unsafe by rule 13.
TEST(NoBaseToStringText, DecisionList) {
  const Options defaults;
  Options check_unknown;
  check_unknown.check_unknown = true;
  // Sets the option to an empty list, which is not the same as leaving it unset: with the
  // defaults, names such as Error and URL are still ignored. The rows for rule 6 use it to show
  // that their result does not come from ignored names.
  Options nothing_ignored;
  nothing_ignored.ignored_option.emplace();
  Options box;
  box.ignored_option = std::vector<std::string>{"MyBox"};
  // The four lists drive rule 13 for "Foo". With no names nothing is known and the text is not
  // reported; size and get without a string method make it unsafe; toString or toLocaleString
  // among the names clears it again.
  const std::vector<std::string> none;
  const std::vector<std::string> props = {"size", "get"};
  const std::vector<std::string> own = {"size", "toString"};
  const std::vector<std::string> locale = {"toLocaleString"};
  struct Case {
    const char* text;
    const Options* options;
    const std::vector<std::string>* property_names;
    bool unsafe;
  } cases[] = {
      // rule 1: primitives and RegExp
      {"string", &defaults, &props, false},
      {" 'a' ", &defaults, &props, false},
      {"number", &defaults, &props, false},
      {"10n", &defaults, &props, false},
      {"boolean", &defaults, &props, false},
      {"null", &defaults, &props, false},
      {"Foo | undefined", &defaults, &props, false},
      {"RegExp", &nothing_ignored, &props, false},
      // rules 2 and 3
      {"symbol", &defaults, &none, true},
      {"unknown", &defaults, &none, false},
      {"unknown", &check_unknown, &none, true},
      // rules 4 and 5
      {"() => Foo", &defaults, &props, false},
      {"{ toString: () => string; }", &defaults, &props, false},
      {"new () => Foo", &defaults, &props, false},
      // rule 6, whatever the ignored names
      {"Date", &nothing_ignored, &props, false},
      {"TypeError", &nothing_ignored, &props, false},
      {"Function", &nothing_ignored, &props, false},
      {"URLSearchParams", &nothing_ignored, &props, false},
      // rule 7
      {"Error", &defaults, &props, false},
      {"URL<x>", &defaults, &props, false},
      {"MyBox<number>", &box, &props, false},
      {"MyBox", &box, &props, false},
      {"MyBox<number>", &defaults, &props, true},
      // rule 8
      {"string[]", &defaults, &props, false},
      {"readonly string[]", &defaults, &props, false},
      {"object[]", &defaults, &none, true},
      {"readonly object[]", &defaults, &none, true},
      {"Foo[]", &defaults, &props, false},  // elements are judged without property names
      {"(Foo | object)[]", &defaults, &none, true},
      {"(string | number)[]", &defaults, &none, false},
      {"Array<{ a: number }>", &defaults, &none, true},
      {"ReadonlyArray<symbol>", &defaults, &none, true},
      {"readonly Array<object>", &defaults, &none, true},
      {"readonly readonly Array<object>", &defaults, &none, true},
      {"object[][]", &defaults, &none, true},
      {"[]", &defaults, &props, false},
      {"()[]", &defaults, &none, false},
      // rule 9
      {"[string, object]", &defaults, &none, true},
      {"[string, number]", &defaults, &none, false},
      {"[string, [symbol]]", &defaults, &none, true},
      {"[ ]", &defaults, &props, false},
      // rules 10 to 12
      {"{ toString(): string; }", &defaults, &none, true},
      {"{}", &defaults, &none, true},
      {"object", &defaults, &none, true},
      {"Object", &defaults, &none, true},
      {"Map<string, number>", &defaults, &none, true},
      {"ReadonlySet<T>", &defaults, &none, true},
      {"Record<string, unknown>", &defaults, &none, true},
      {"WeakMap<K, V>", &defaults, &none, true},
      {"Promise<void>", &defaults, &none, true},
      // rule 13
      {"Map", &defaults, &props, true},
      {"Foo", &defaults, &props, true},
      {"Foo", &defaults, &none, false},
      {"Foo", &defaults, &own, false},
      {"Foo", &defaults, &locale, false},
      {"Ärger", &defaults, &props, true},
      {"Ωmega", &defaults, &props, true},
      // rule 14
      {"ärger", &defaults, &props, false},
      {"any", &defaults, &props, false},
      {"never", &defaults, &props, false},
      {"void", &defaults, &props, false},
      {"keyof Foo", &defaults, &props, false},
      {"", &defaults, &props, false},
  };
  // A failure prints only the type text, and "Foo" appears in four rows, so tell those apart by
  // the expected value and the property names.
  for (const Case& c : cases) {
    EXPECT_EQ(is_unsafe_stringified_text(c.text, *c.options, *c.property_names), c.unsafe) << c.text;
  }
}

// An empty element and no element are different answers: "[]" is an array text with "" as its
// element, while "[T]" and "Set<T>" are no array texts and give nullopt. Parentheses come off only
// as a pair around the whole element, so "([]" keeps its "(", and blanks inside them stay, as in "
// A ". A missing ">" is tolerated: "Array<T" still gives "T".
TEST(NoBaseToStringText, ArrayElementText) {
  struct Case {
    const char* text;
    std::optional<std::string_view> element;
  } cases[] = {
      {"string[]", "string"},
      {"(A | B)[]", "A | B"},
      {"( A )[]", " A "},
      {"(A)[]", "A"},
      {"([]", "("},
      {"[]", ""},
      {"readonly Foo[]", "Foo"},
      {"readonly (A | B)[]", "A | B"},
      {"Array<T>", "T"},
      {"Array<T", "T"},
      {"ReadonlyArray<Map<K, V>>", "Map<K, V>"},
      {"readonly Array<T>", "T"},
      {"readonly Foo", std::nullopt},
      {"Set<T>", std::nullopt},
      {"[T]", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(array_element_text(c.text), c.element) << c.text;
}

// Past some depth the answer is false, as for a text that says nothing, so huge types cannot
// exhaust the stack. The innermost type is object each time, which is unsafe whenever it is
// reached.
TEST(NoBaseToStringText, NestingBeyondTheBoundIsNoInformation) {
  const Options defaults;
  // nested_tuple(2) is "[[object]]". Fifty levels are still read to the bottom, 20000 are not.
  auto nested_tuple = [](std::size_t depth) { return std::string(depth, '[') + "object" + std::string(depth, ']'); };
  EXPECT_TRUE(is_unsafe_stringified_text(nested_tuple(50), defaults, {}));
  EXPECT_FALSE(is_unsafe_stringified_text(nested_tuple(20000), defaults, {}));
  // Array suffixes count as nesting just like tuples: object followed by 2000 pairs of brackets is
  // given up on.
  std::string arrays = "object";
  for (int i = 0; i < 2000; ++i) arrays += "[]";
  EXPECT_FALSE(is_unsafe_stringified_text(arrays, defaults, {}));
  // Repeated readonly prefixes do not count as nesting. Even 100000 of them leave Array<object> to
  // be judged, so they have to be stripped without using up a level for each.
  std::string prefixes;
  for (int i = 0; i < 100000; ++i) prefixes += "readonly ";
  EXPECT_TRUE(is_unsafe_stringified_text(prefixes + "Array<object>", defaults, {}));
}

}  // namespace
}  // namespace fenro::lint
