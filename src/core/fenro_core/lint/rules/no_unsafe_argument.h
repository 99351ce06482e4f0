#pragma once
// "no-unsafe-argument": an argument of a call, `new` expression or tagged template that is any
// (or typed by the text "error") passed to a parameter that is neither any nor unknown; a spread
// of an any value; a spread of an array whose elements are any; a spread of a tuple whose
// element is any where the matching parameter is not permissive.
//
// The host sends the parameter types of the resolved signature as "__expectedArgumentTypeTexts"
// (one list of type texts per parameter position, directly or inside "__callFacts"); a tagged
// template's strings array takes the first position when the list is longer than the
// expressions. One report per offending argument, per offending tuple element.
#include <span>
#include <string_view>

#include "fenro_core/lint/context.h"
#include "fenro_core/lint/types.h"

namespace fenro::lint {

class NoUnsafeArgumentRule final : public RuleBase<NoUnsafeArgumentRule> {
 public:
  static constexpr std::string_view kName = "no-unsafe-argument";
  static constexpr std::string_view kDescription = "Disallow calling a function with a value of type `any`.";
  static constexpr MessageEntry kMessages[] = {
      {"unsafeArgument", "Unsafe argument of an any typed value assigned to a non-any parameter."},
      {"unsafeArraySpread", "Unsafe spread of an any array type."},
      {"unsafeSpread", "Unsafe spread of an any type."},
      {"unsafeTupleSpread", "Unsafe spread of a tuple type with an any element assigned to a non-any parameter."},
  };
  static constexpr std::string_view kListeners[] = {"CallExpression", "NewExpression", "TaggedTemplateExpression"};

  void check(RuleContext& ctx, const LintNode& node) const override;
};

namespace no_unsafe_argument {

// The checks of one call over its arguments (a tagged template's expressions when `tagged`).
void check_unsafe_arguments(RuleContext& ctx, const LintNode& call, std::span<const LintNode> arguments, bool tagged);

}  // namespace no_unsafe_argument
}  // namespace fenro::lint
