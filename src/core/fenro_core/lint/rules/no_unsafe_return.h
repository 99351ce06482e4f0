#pragma once
// "no-unsafe-return": a returned value carrying any (whole, or inside an array, tuple or
// generic) where the function's return type, sent by the host as "__returnTypeTexts", is not
// any, unknown or never. Covers `return` statements and arrows with an expression body; without
// return type texts a value containing any is reported. Texts nested beyond the walk bound are
// no information.
#include <string_view>

#include "fenro_core/lint/context.h"
#include "fenro_core/lint/types.h"

namespace fenro::lint {

class NoUnsafeReturnRule final : public RuleBase<NoUnsafeReturnRule> {
 public:
  static constexpr std::string_view kName = "no-unsafe-return";
  static constexpr std::string_view kDescription = "Disallow returning any-typed values from functions.";
  static constexpr MessageEntry kMessages[] = {
      {"unsafe", "Unsafe return of an any-typed value."},
  };
  static constexpr std::string_view kListeners[] = {"ArrowFunctionExpression", "ReturnStatement"};

  void check(RuleContext& ctx, const LintNode& node) const override;
};

}  // namespace fenro::lint
