#pragma once
// "prefer-find": the first element taken from the result of filter(), by indexing with zero
// (`xs.filter(f)[0]`, `xs.filter(f)['0']`) or by at(0) (`xs.filter(f).at(0)`), where find()
// would do.
//
// Purely syntactic: no type texts, neither the receiver nor the filter callback is examined, and
// only the first argument of at() counts. The visited node itself is the one that takes the
// element; it is not unwrapped, so the member `xs.filter(f).at` inside the call reports nothing.
#include <string_view>

#include "fenro_core/lint/context.h"
#include "fenro_core/lint/types.h"

namespace fenro::lint {

class PreferFindRule final : public RuleBase<PreferFindRule> {
 public:
  static constexpr std::string_view kName = "prefer-find";
  static constexpr std::string_view kDescription = "Prefer find over filtering and taking the first element.";
  static constexpr MessageEntry kMessages[] = {
      {"unexpected", "Use .find() instead of filtering and taking the first match."},
  };
  static constexpr std::string_view kListeners[] = {"CallExpression", "MemberExpression"};
  static constexpr bool kRequiresTypeTexts = false;

  void check(RuleContext& ctx, const LintNode& node) const override;
};

}  // namespace fenro::lint
