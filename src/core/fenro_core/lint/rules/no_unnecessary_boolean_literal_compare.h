#pragma once
// "no-unnecessary-boolean-literal-compare": `x === true`, `x !== false` and the like on a value
// that is already boolean, and (unless the options allow it) on a nullable boolean. The
// suggestion rewrites the comparison into the value, its negation or a `??` form that keeps
// what null and undefined gave (`(x ?? false)` for `x === true`), and absorbs a `!` around the
// comparison. On the program node: strict null checks are off.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fenro_core/lint/context.h"
#include "fenro_core/lint/fixes.h"
#include "fenro_core/lint/types.h"

namespace fenro::lint {

class NoUnnecessaryBooleanLiteralCompareRule final : public RuleBase<NoUnnecessaryBooleanLiteralCompareRule> {
 public:
  static constexpr std::string_view kName = "no-unnecessary-boolean-literal-compare";
  static constexpr std::string_view kDescription = "Disallow unnecessary comparisons against boolean literals.";
  static constexpr MessageEntry kMessages[] = {
      {"comparingNullableToFalse",
       "This expression unnecessarily compares a nullable boolean value to false instead of using the ?? operator to "
       "provide a default."},
      {"comparingNullableToTrueDirect",
       "This expression unnecessarily compares a nullable boolean value to true instead of using it directly."},
      {"comparingNullableToTrueNegated",
       "This expression unnecessarily compares a nullable boolean value to true instead of negating it."},
      {"direct", "This expression unnecessarily compares a boolean value to a boolean instead of using it directly."},
      {"negated", "This expression unnecessarily compares a boolean value to a boolean instead of negating it."},
      {"noStrictNullCheck",
       "This rule requires the `strictNullChecks` compiler option to be turned on to function correctly."},
  };
  static constexpr std::string_view kListeners[] = {"Program", "BinaryExpression"};
  static constexpr bool kHasSuggestions = true;

  void check(RuleContext& ctx, const LintNode& node) const override;
};

namespace no_unnecessary_boolean_literal_compare {

// What the compared expression's type is made of: a type parameter without a constraint says
// nothing; otherwise the constraint's texts, or the parts of the node's own type texts.
struct ConstraintInfo {
  bool is_unconstrained = false;
  std::vector<std::string_view> parts;

  static ConstraintInfo of(const LintNode& expression);
};

// Through ChainExpressions, parenthesised expressions and parenthesised types.
const LintNode& strip_parens(const LintNode& node) noexcept;
// The value of a boolean "Literal" (after ChainExpressions), or none.
std::optional<bool> boolean_literal_kind(const LintNode& node) noexcept;

// The replacement text for `expression`, whose source text is `t`: the value itself or its
// negation; with `nullish_as`, the value that null and undefined stand for (`(t ?? true)`); in
// parentheses where `expression` binds more loosely than `place`, where the text lands.
std::string replacement_text(const LintNode& expression, std::string_view t, bool negate,
                             std::optional<bool> nullish_as, fixes::Precedence place);

}  // namespace no_unnecessary_boolean_literal_compare
}  // namespace fenro::lint
