/*
 * Reports a for-in statement when its right side is an array literal, whatever its type texts, or
 * when those texts are judged array-like.
 */
#include "fenro_core/lint/rules/no_for_in_array.h"

#include "fenro_core/utils/type_text.h"

namespace fenro::lint {

void NoForInArrayRule::check(RuleContext& ctx, const LintNode& node) const {
  if (!node.is("ForInStatement")) return;
  const LintNode* right = node.child("right");
  if (!right) return;
  if (right->is("ArrayExpression") || type_text::is_array_like_type_texts(right->type_texts)) {
    ctx.report_with_suggestions("unexpected", node.range, {});
  }
}

}  // namespace fenro::lint
