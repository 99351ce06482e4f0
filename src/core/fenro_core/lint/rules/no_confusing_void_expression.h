#pragma once
// "no-confusing-void-expression": a call, tagged template or await expression of a void-like type
// whose value is used: returned, given as an arrow function's concise body, or placed inside
// another expression. Where it stands comes from the host's "__ancestorChain" (parent first).
#include <string_view>

#include "fenro_core/lint/context.h"
#include "fenro_core/lint/types.h"

namespace fenro::lint {

class NoConfusingVoidExpressionRule final : public RuleBase<NoConfusingVoidExpressionRule> {
 public:
  static constexpr std::string_view kName = "no-confusing-void-expression";
  static constexpr std::string_view kDescription = "Disallow void-typed expressions in confusing value positions.";
  static constexpr MessageEntry kMessages[] = {
      {"invalidVoidExpr", "Placing a void expression inside another expression is forbidden."},
      {"invalidVoidExprArrow", "Returning a void expression from an arrow function shorthand is forbidden."},
      {"invalidVoidExprArrowWrapVoid",
       "Void expressions returned from an arrow function shorthand must be marked explicitly with the `void` "
       "operator."},
      {"invalidVoidExprReturn",
       "Returning a void expression from a function is forbidden. Please move it before the `return` statement."},
      {"invalidVoidExprReturnLast",
       "Returning a void expression from a function is forbidden. Please remove the `return` statement."},
      {"invalidVoidExprReturnWrapVoid",
       "Void expressions returned from a function must be marked explicitly with the `void` operator."},
      {"invalidVoidExprWrapVoid",
       "Void expressions used inside another expression must be moved to its own statement or marked explicitly "
       "with the `void` operator."},
      {"voidExprWrapVoid", "Mark with an explicit `void` operator."},
  };
  static constexpr std::string_view kListeners[] = {"AwaitExpression", "CallExpression", "TaggedTemplateExpression"};
  static constexpr bool kHasSuggestions = true;

  void check(RuleContext& ctx, const LintNode& node) const override;
};

namespace no_confusing_void_expression {

struct Options {
  bool ignore_arrow_shorthand = false;
  bool ignore_void_operator = false;
  bool ignore_void_returning_functions = false;

  static Options read(const LintNode& node) noexcept;
};

// Whether a type text is void-like: every "|" part is void or undefined, and one of them is void.
bool is_void_like_type_text(std::string_view text) noexcept;

}  // namespace no_confusing_void_expression
}  // namespace fenro::lint
