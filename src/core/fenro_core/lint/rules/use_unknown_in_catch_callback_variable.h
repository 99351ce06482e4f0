#pragma once
// "use-unknown-in-catch-callback-variable": the first parameter of a `.catch` callback, or of a
// `.then` rejection callback, that is not annotated `unknown`.
#include <string_view>

#include "fenro_core/lint/context.h"
#include "fenro_core/lint/types.h"

namespace fenro::lint {

class UseUnknownInCatchCallbackVariableRule final : public RuleBase<UseUnknownInCatchCallbackVariableRule> {
 public:
  static constexpr std::string_view kName = "use-unknown-in-catch-callback-variable";
  static constexpr std::string_view kDescription =
      "Require Promise catch callback variables to use an explicit unknown annotation.";
  static constexpr MessageEntry kMessages[] = {
      {"unexpected", "Catch callback variables should be explicitly typed as unknown."}};
  static constexpr std::string_view kListeners[] = {"CallExpression"};
  static constexpr bool kRequiresTypeTexts = false;

  void check(RuleContext& ctx, const LintNode& node) const override;
};

}  // namespace fenro::lint
