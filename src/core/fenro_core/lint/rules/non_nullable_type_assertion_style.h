#pragma once
// "non-nullable-type-assertion-style": an `as` or `<T>` assertion whose only effect is to remove
// null and undefined from the expression's type, where a postfix `!` says the same more briefly.
// The host describes both types as lists of union parts; the asserted parts must equal, as a
// set, the expression's parts without its null and undefined parts.
#include <string_view>

#include "fenro_core/lint/context.h"
#include "fenro_core/lint/types.h"

namespace fenro::lint {

class NonNullableTypeAssertionStyleRule final : public RuleBase<NonNullableTypeAssertionStyleRule> {
 public:
  static constexpr std::string_view kName = "non-nullable-type-assertion-style";
  static constexpr std::string_view kDescription =
      "Prefer non-null assertions over equivalent non-nullable type assertions.";
  static constexpr MessageEntry kMessages[] = {
      {"preferNonNullAssertion", "Use a ! assertion to more succinctly remove null and undefined from the type."},
  };
  static constexpr std::string_view kListeners[] = {"TSAsExpression", "TSTypeAssertion"};
  static constexpr bool kHasSuggestions = true;

  // Works on whatever node it is given: the host sends only the two listened kinds.
  void check(RuleContext& ctx, const LintNode& node) const override;
};

namespace non_nullable_type_assertion_style {

// The suggestion that turns the assertion into `expression!`: everything of the node before and
// after the expression goes (`as T` after it, `<T>` before it, and the parentheses around a
// parenthesised expression), then `!` follows the expression, which is wrapped in parentheses
// unless it binds tighter than a unary operator.
LintSuggestion build_suggestion(const LintNode& node, TextRange expression);

}  // namespace non_nullable_type_assertion_style
}  // namespace fenro::lint
