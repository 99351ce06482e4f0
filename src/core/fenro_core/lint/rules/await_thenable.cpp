#include "fenro_core/lint/rules/await_thenable.h"

#include <algorithm>

#include "fenro_core/lint/facts.h"
#include "fenro_core/lint/helpers.h"
#include "fenro_core/utils/split.h"

namespace fenro::lint {

namespace {

// A value whose type leaves room for a thenable: any, unknown, or a type parameter without a
// constraint. A constrained one arrives with its constraint as a further type text, which the
// tests here and the promise test read like any other.
bool may_be_thenable(const LintNode& value) {
  const bool open_type = std::any_of(value.type_texts.begin(), value.type_texts.end(), [](const std::string& t) {
    const std::string_view text = split::strip_wrapping_parens(t);
    return text == "any" || text == "unknown";
  });
  return open_type || facts::is_true(value, "__isUnconstrainedTypeParameter");
}

}  // namespace

void AwaitThenableRule::check(RuleContext& ctx, const LintNode& node) const {
  if (!node.is("AwaitExpression")) return;
  const LintNode* argument = node.child("argument");
  // An operand the host says nothing about is reported too: nothing shows it to be awaitable.
  if (!argument || helpers::is_promise_valued(*argument) || may_be_thenable(*argument)) return;
  ctx.report_with_suggestions("unexpected", node.range, {});
}

}  // namespace fenro::lint
