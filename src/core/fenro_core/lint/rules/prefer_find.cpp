/*
 * Reports an expression that takes the first element of a filter() call. The check asks
 * first_element_receiver which value is being indexed, then reports the whole node when that value
 * is itself a call to `filter`.
 */
#include "fenro_core/lint/rules/prefer_find.h"

#include "fenro_core/lint/helpers.h"

namespace fenro::lint {

namespace {

// The value whose first element the node takes, or null.
const LintNode* first_element_receiver(const LintNode& node) {
  if (node.is("CallExpression")) {
    if (helpers::callee_property_name(&node) != "at") return nullptr;
    // A call `at()` without arguments has no index node and ends in null, as a nonzero index does.
    const LintNode* index = helpers::first_child_list_item(node);
    if (!index || !helpers::is_zero_literal(*index)) return nullptr;
    const LintNode* callee = node.child("callee");
    return callee ? helpers::member_object(*callee) : nullptr;
  }
  if (node.is("MemberExpression")) {
    if (helpers::member_property_name(node) != "0") return nullptr;
    return node.child("object");
  }
  return nullptr;
}

}  // namespace

void PreferFindRule::check(RuleContext& ctx, const LintNode& node) const {
  const LintNode* receiver = first_element_receiver(node);
  if (receiver && helpers::callee_property_name(receiver) == "filter") {
    ctx.report_with_suggestions("unexpected", node.range, {});
  }
}

}  // namespace fenro::lint
