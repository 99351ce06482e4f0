#pragma once
// "no-meaningless-void-operator": a `void` applied to an operand that is already void or
// undefined (with "checkNever", also never); the suggestion removes the operator.
#include <cstdint>
#include <optional>
#include <string_view>

#include "fenro_core/lint/context.h"
#include "fenro_core/lint/types.h"
#include "fenro_core/utils/text_list.h"

namespace fenro::lint {

class NoMeaninglessVoidOperatorRule final : public RuleBase<NoMeaninglessVoidOperatorRule> {
 public:
  static constexpr std::string_view kName = "no-meaningless-void-operator";
  static constexpr std::string_view kDescription = "Disallow void operators on expressions that are already void-like.";
  static constexpr MessageEntry kMessages[] = {
      {"meaninglessVoidOperator", "void operator should only be used to ignore a non-void return value."},
      {"removeVoid", "Remove 'void'."},
  };
  static constexpr std::string_view kListeners[] = {"UnaryExpression"};
  static constexpr bool kHasSuggestions = true;

  void check(RuleContext& ctx, const LintNode& node) const override;
};

namespace no_meaningless_void_operator {

// The "checkNever" option (default false).
bool check_never(const LintNode& node) noexcept;
// Whether every "|" and "&" part of every text is undefined, never or void; false when empty.
bool is_always_void_like_or_never(TextList type_texts) noexcept;
// Deletes [operator start, operand start]: the keyword and the white space after it; none when
// the operand starts before the operator.
std::optional<LintSuggestion> remove_void_suggestion(std::uint32_t operator_start, std::uint32_t operand_start);

}  // namespace no_meaningless_void_operator
}  // namespace fenro::lint
