#pragma once
// "no-unnecessary-type-conversion": conversions of a value that already has the target type:
// `String(x)`, `Number(x)`, `Boolean(x)`, `BigInt(x)`, `x.toString()`, `x + ""`, `"" + x`,
// `x += ""`, `+x`, `!!x` and `~~x` on an integer literal type. Each report offers to remove the
// conversion or to replace it by `x satisfies <type>`.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fenro_core/lint/context.h"
#include "fenro_core/lint/types.h"
#include "fenro_core/utils/text_list.h"
#include "fenro_core/utils/type_text.h"

namespace fenro::lint {

class NoUnnecessaryTypeConversionRule final : public RuleBase<NoUnnecessaryTypeConversionRule> {
 public:
  static constexpr std::string_view kName = "no-unnecessary-type-conversion";
  static constexpr std::string_view kDescription =
      "Disallow conversions that do not change the type or value of the expression.";
  static constexpr MessageEntry kMessages[] = {
      {"unnecessaryTypeConversion", "This type conversion does not change the type or value of the expression."},
      {"suggestRemove", "Remove the type conversion."},
      {"suggestSatisfies", "Instead, assert that the value satisfies the primitive type."},
  };
  static constexpr std::string_view kListeners[] = {"BinaryExpression", "AssignmentExpression", "CallExpression",
                                                    "UnaryExpression"};
  static constexpr bool kHasSuggestions = true;

  void check(RuleContext& ctx, const LintNode& node) const override;
};

namespace no_unnecessary_type_conversion {

// Some text has at least one union or intersection part, and every part has the category.
bool underlying_type_matches(TextList texts, TypeTextKind category);

// Some text whose every part is a finite whole number (`1 | 2`, not `number` or `1.5`).
bool is_integer_literal_type(TextList texts);

// The operand's source text as it can stand alone: as it is for simple kinds, else in
// parentheses; none without text.
std::optional<std::string> inner_code(const LintNode& node);

}  // namespace no_unnecessary_type_conversion
}  // namespace fenro::lint
