#pragma once
// "prefer-regexp-exec": a match() call whose first argument is a regular-expression literal
// without the global flag, where RegExp.prototype.exec() gives the same single match.
//
// Purely syntactic: no type texts and no look at the receiver. The literal is known by its field
// "regex" (an object whose "flags" is a string); any flags without "g", none included, qualify.
#include <string_view>

#include "fenro_core/lint/context.h"
#include "fenro_core/lint/types.h"

namespace fenro::lint {

class PreferRegexpExecRule final : public RuleBase<PreferRegexpExecRule> {
 public:
  static constexpr std::string_view kName = "prefer-regexp-exec";
  static constexpr std::string_view kDescription = "Prefer RegExp#exec over String#match for single matches.";
  static constexpr MessageEntry kMessages[] = {
      {"unexpected", "Use a RegExp exec() call instead of String match()."},
  };
  static constexpr std::string_view kListeners[] = {"CallExpression"};
  static constexpr bool kRequiresTypeTexts = false;

  void check(RuleContext& ctx, const LintNode& node) const override;
};

}  // namespace fenro::lint
