#pragma once
// "no-unsafe-unary-minus": unary negation (`-x`) of a value whose type is not number, bigint or
// any. Numeric and bigint literals pass without looking at types; every other operand is judged
// by its type texts, and an operand without type texts is reported.
#include <string_view>

#include "fenro_core/lint/context.h"
#include "fenro_core/lint/types.h"

namespace fenro::lint {

class NoUnsafeUnaryMinusRule final : public RuleBase<NoUnsafeUnaryMinusRule> {
 public:
  static constexpr std::string_view kName = "no-unsafe-unary-minus";
  static constexpr std::string_view kDescription = "Disallow unary negation on non-number and non-bigint values.";
  static constexpr MessageEntry kMessages[] = {
      {"unaryMinus", "Argument of unary negation should be assignable to number | bigint."},
  };
  static constexpr std::string_view kListeners[] = {"UnaryExpression"};

  void check(RuleContext& ctx, const LintNode& node) const override;
};

}  // namespace fenro::lint
