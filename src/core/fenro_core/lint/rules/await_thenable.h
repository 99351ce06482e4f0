#pragma once
// "await-thenable": an `await` whose operand is not a promise or thenable.
#include <string_view>

#include "fenro_core/lint/context.h"
#include "fenro_core/lint/types.h"

namespace fenro::lint {

class AwaitThenableRule final : public RuleBase<AwaitThenableRule> {
 public:
  static constexpr std::string_view kName = "await-thenable";
  static constexpr std::string_view kDescription = "Disallow awaiting non-thenable values.";
  static constexpr MessageEntry kMessages[] = {{"unexpected", "Unexpected await of a non-thenable value."}};
  static constexpr std::string_view kListeners[] = {"AwaitExpression"};

  void check(RuleContext& ctx, const LintNode& node) const override;
};

}  // namespace fenro::lint
