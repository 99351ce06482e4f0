/*
 * Reports a unary minus whose operand is neither a numeric or bigint literal nor accepted by the
 * type-text helper.
 */
#include "fenro_core/lint/rules/no_unsafe_unary_minus.h"

#include "fenro_core/lint/helpers.h"

namespace fenro::lint {

void NoUnsafeUnaryMinusRule::check(RuleContext& ctx, const LintNode& node) const {
  if (!node.is("UnaryExpression") || node.field_str("operator") != "-") return;
  const LintNode* argument = node.child("argument");
  if (!argument) return;
  // `-1` and `-10n` are fine whatever the host says about their types.
  const LintNode& operand = helpers::strip_chain_expression(*argument);
  if (operand.is("Literal")) {
    const Json* value = operand.field("value");
    if ((value && value->is_number()) || operand.field_str("bigint")) return;
  }
  // The types are read from the argument as written, while the literal test above looks inside a
  // chain expression.
  if (helpers::is_unary_minus_type_safe(argument->type_texts)) return;
  ctx.report_with_suggestions("unaryMinus", node.range, {});
}

}  // namespace fenro::lint
