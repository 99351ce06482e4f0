// Which asserted types an empty array literal plainly has: the fix of prefer-reduce-type-parameter
// moves the asserted type to the type argument of reduce, which only compiles when `[]` is of
// that type. The rule itself runs through its fixture (tests/lint/prefer-reduce-type-parameter.json).
#include "fenro_core/lint/rules/prefer_reduce_type_parameter.h"

#include <gtest/gtest.h>

#include "lint_test_util.h"

namespace fenro::lint {
namespace {

TEST(PreferReduceTypeParameter, EmptyArrayFitsArrayTypesAndTuplesThatAskForNoElement) {
  const LintNode empty = testing::node(R"({"kind": "ArrayExpression", "range": [0, 2], "childLists": {"elements": []}})");
  struct Case {
    const char* text;
    bool fits;
  } cases[] = {
      {"string[]", true},
      {" readonly string[] ", true},
      {"Array<number>", true},
      {"ReadonlyArray<number>", true},
      {"(string | number)[]", true},
      {"Map<string, number>[]", true},
      {"[number, string][]", true},
      {"[]", true},
      {"[number?, string?]", true},
      {"[...string[]]", true},
      {"[a?: number, ...rest: Array<string>]", true},
      {"[...rest: readonly string[]]", true},
      // `[]` lacks a required element.
      {"[number, string]", false},
      {"[a: number]", false},
      {"[number, ...string[]]", false},
      {"[...string[], number]", false},
      // The spread of a type parameter may ask for elements.
      {"[...T]", false},
      // Texts that end in "[]" or start with "Array<" without being one array type.
      {"{ x: 1 } & string[]", false},
      {"keyof string[]", false},
      {"() => string[]", false},
      {"Array<string> & Brand<\"x\">", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(prefer_reduce_type_parameter::is_obviously_assignable_initializer(empty, c.text), c.fits) << c.text;
  }
}

}  // namespace
}  // namespace fenro::lint
