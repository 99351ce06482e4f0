#pragma once
// "no-unsafe-enum-comparison": a comparison, or a switch case, between an enum value and a value
// outside its enum domain, such as a number-valued enum member and a plain number. All type
// knowledge comes from host facts on the two operands.
#include <string_view>

#include "fenro_core/lint/context.h"
#include "fenro_core/lint/types.h"

namespace fenro::lint {

class NoUnsafeEnumComparisonRule final : public RuleBase<NoUnsafeEnumComparisonRule> {
 public:
  static constexpr std::string_view kName = "no-unsafe-enum-comparison";
  static constexpr std::string_view kDescription =
      "Disallow comparing an enum value with a value from a different enum domain.";
  static constexpr MessageEntry kMessages[] = {
      {"mismatchedCase", "The case statement does not have a shared enum type with the switch predicate."},
      {"mismatchedCondition", "The two values in this comparison do not have a shared enum type."},
  };
  static constexpr std::string_view kListeners[] = {"BinaryExpression", "CaseClause", "SwitchCase"};

  void check(RuleContext& ctx, const LintNode& node) const override;
};

namespace no_unsafe_enum_comparison {

// The two operands share no enum (or union part) and one side's enum values are numbers or
// strings while the other side is number-like or string-like.
bool is_mismatched_comparison(const LintNode& a, const LintNode& b);

}  // namespace no_unsafe_enum_comparison
}  // namespace fenro::lint
