#pragma once
// "prefer-includes": a binary expression that combines an indexOf() or lastIndexOf() call with
// the literal -1 or 0, the hand-written membership test that includes() replaces.
//
// Purely syntactic: no type texts, neither the receiver nor the call's arguments are examined,
// and the operator is not read, so `s.indexOf(t) > 0` and `s.indexOf(t) + 0` are reported like
// `s.indexOf(t) !== -1`. The literal may stand on either side, not necessarily opposite the call.
#include <string_view>

#include "fenro_core/lint/context.h"
#include "fenro_core/lint/types.h"

namespace fenro::lint {

class PreferIncludesRule final : public RuleBase<PreferIncludesRule> {
 public:
  static constexpr std::string_view kName = "prefer-includes";
  static constexpr std::string_view kDescription = "Prefer includes over indexOf/lastIndexOf comparisons.";
  static constexpr MessageEntry kMessages[] = {
      {"unexpected", "Use .includes() instead of comparing an index result."},
  };
  static constexpr std::string_view kListeners[] = {"BinaryExpression"};
  static constexpr bool kRequiresTypeTexts = false;

  void check(RuleContext& ctx, const LintNode& node) const override;
};

}  // namespace fenro::lint
