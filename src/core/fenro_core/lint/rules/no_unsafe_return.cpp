/*
 * Tests the value of a return statement, or the expression body of an arrow function, for any
 * flowing into the declared return type.
 */
#include "fenro_core/lint/rules/no_unsafe_return.h"

#include "fenro_core/lint/facts.h"
#include "fenro_core/lint/helpers.h"

namespace fenro::lint {

void NoUnsafeReturnRule::check(RuleContext& ctx, const LintNode& node) const {
  const LintNode* returned = nullptr;
  if (node.is("ReturnStatement")) {
    returned = node.child("argument");
  } else if (node.is("ArrowFunctionExpression")) {
    returned = node.child("body");
    // The return statements of a block body are visited on their own.
    if (returned && returned->is("BlockStatement")) return;
  }
  if (!returned) return;
  // The expected return texts are read from the visited node, not from the returned expression.
  if (helpers::has_unsafe_any_flow_within_bound(returned->type_texts, facts::string_list(node, "__returnTypeTexts"))) {
    ctx.report_with_suggestions("unsafe", returned->range, {});
  }
}

}  // namespace fenro::lint
