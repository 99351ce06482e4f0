#pragma once
// "prefer-includes": a comparison of an indexOf() or lastIndexOf() call with the literal -1 or 0
// that tests whether the value was found, the hand-written membership test that includes()
// replaces: `!==`, `!=`, `>`, and their negations `===`, `==`, `<=`, against -1; `>=`, and its
// negation `<`, against 0. The literal may stand on either side (`-1 < s.indexOf(t)` reads as
// `s.indexOf(t) > -1`). Other operators (`> 0`, `=== 0`, `+ 0`) ask something else.
//
// Purely syntactic: no type texts, and neither the receiver nor the call's arguments are examined.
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
