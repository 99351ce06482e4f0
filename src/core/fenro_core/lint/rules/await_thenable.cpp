#include "fenro_core/lint/rules/await_thenable.h"

#include "fenro_core/lint/helpers.h"

namespace fenro::lint {

void AwaitThenableRule::check(RuleContext& ctx, const LintNode& node) const {
  if (!node.is("AwaitExpression")) return;
  const LintNode* argument = node.child("argument");
  // An operand the host says nothing about is reported too: nothing shows it to be awaitable.
  if (!argument || helpers::is_promise_valued(*argument)) return;
  ctx.report_with_suggestions("unexpected", node.range, {});
}

}  // namespace fenro::lint
