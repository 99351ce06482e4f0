#pragma once
// "prefer-return-this-type": a function inside a class whose declared return type names the
// class although it returns `this`, so that the polymorphic `this` type would be exact:
// `class Foo { f(): Foo { return this; } }`. Reported on the class name in the return type, with
// one suggestion that writes `this` there.
//
// What the function returns comes from host facts ("__returnsContainThisType",
// "__returnsContainClassType", "__conciseBodyIsThisType"); without them a block body is searched
// for `return this`, not entering nested functions. The class is the one "__nearestClassName"
// names (derived by the engine from "__ancestorFacts").
#include <string_view>

#include "fenro_core/lint/context.h"
#include "fenro_core/lint/types.h"

namespace fenro::lint {

class PreferReturnThisTypeRule final : public RuleBase<PreferReturnThisTypeRule> {
 public:
  static constexpr std::string_view kName = "prefer-return-this-type";
  static constexpr std::string_view kDescription = "Enforce that `this` is used when only `this` type is returned.";
  static constexpr MessageEntry kMessages[] = {
      {"useThisType", "Use `this` type instead."},
  };
  static constexpr std::string_view kListeners[] = {"FunctionExpression", "ArrowFunctionExpression"};
  static constexpr bool kHasSuggestions = true;

  void check(RuleContext& ctx, const LintNode& node) const override;
};

namespace prefer_return_this_type {

// The "TSTypeReference" inside a return type that names `class_name`: through type annotations,
// parentheses and union members (the first that matches); type arguments are ignored. Null for
// any other type, and for types nested deeper than walk::kMaxDepth.
const LintNode* try_get_name_in_type_node(std::string_view class_name, const LintNode& type_node);

// Some return statement in `body` returns `this`; nested functions are not entered. A body
// deeper than walk::kMaxDepth is searched down to that depth only.
bool any_return_is_this_expression(const LintNode& body);

}  // namespace prefer_return_this_type
}  // namespace fenro::lint
