#pragma once
// "no-implied-eval": a string handed to setTimeout, setInterval or execScript, or a string
// literal handed to `new Function(...)`.
#include <string_view>

#include "fenro_core/lint/context.h"
#include "fenro_core/lint/types.h"

namespace fenro::lint {

class NoImpliedEvalRule final : public RuleBase<NoImpliedEvalRule> {
 public:
  static constexpr std::string_view kName = "no-implied-eval";
  static constexpr std::string_view kDescription = "Disallow string-based dynamic code execution APIs.";
  static constexpr MessageEntry kMessages[] = {{"unexpected", "Do not pass a string to an implied eval API."}};
  static constexpr std::string_view kListeners[] = {"CallExpression", "NewExpression"};

  void check(RuleContext& ctx, const LintNode& node) const override;
};

}  // namespace fenro::lint
