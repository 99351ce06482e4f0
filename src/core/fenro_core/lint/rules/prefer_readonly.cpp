#include "fenro_core/lint/rules/prefer_readonly.h"

#include <algorithm>

#include "fenro_core/lint/facts.h"
#include "fenro_core/lint/helpers.h"

namespace fenro::lint {

namespace prefer_readonly {

const LintNode* member_key(const LintNode& member) noexcept {
  if (member.is("PropertyDefinition")) return member.child("key");
  if (!member.is("TSParameterProperty")) return nullptr;
  const LintNode* parameter = member.child("parameter");
  if (parameter && parameter->is("AssignmentPattern")) {
    if (const LintNode* left = parameter->child("left")) return left;
  }
  return parameter;
}

namespace {

bool is_arrow(const LintNode* node) noexcept { return node && node->is("ArrowFunctionExpression"); }

// The member's initial value is an arrow function.
bool has_inline_lambda(const LintNode& member) noexcept {
  if (member.is("PropertyDefinition")) return is_arrow(member.child("value"));
  const LintNode* parameter = member.child("parameter");
  return parameter && parameter->is("AssignmentPattern") && is_arrow(parameter->child("right"));
}

}  // namespace

}  // namespace prefer_readonly

void PreferReadonlyRule::check(RuleContext& ctx, const LintNode& node) const {
  using namespace prefer_readonly;
  if (!node.is("PropertyDefinition") && !node.is("TSParameterProperty")) return;
  const LintNode* key = member_key(node);
  const bool is_private = node.field_str("accessibility") == "private" || (key && key->is("PrivateIdentifier"));
  if (!is_private) return;
  for (std::string_view excluded : {"readonly", "accessor", "__isAccessor", "computed"}) {
    if (facts::is_true(node, excluded)) return;
  }
  if (!key) return;
  if (RuleOptions(node).flag("onlyInlineLambdas", false) && !has_inline_lambda(node)) return;
  if (facts::is_true(node, "__memberIsReassigned")) return;
  // From the member's start to its key's end; a key that the host places before the member's
  // start gives the empty range there, never an inverted one.
  ctx.report_with_suggestions("preferReadonly", node.range.start, std::max(node.range.start, key->range.end), {});
}

}  // namespace fenro::lint
