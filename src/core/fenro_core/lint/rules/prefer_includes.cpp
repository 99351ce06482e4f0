#include "fenro_core/lint/rules/prefer_includes.h"

#include "fenro_core/lint/helpers.h"

namespace fenro::lint {

namespace {

bool is_index_search(const LintNode& side) {
  std::optional<std::string> method = helpers::callee_property_name(&side);
  return method == "indexOf" || method == "lastIndexOf";
}

}  // namespace

void PreferIncludesRule::check(RuleContext& ctx, const LintNode& node) const {
  if (!node.is("BinaryExpression")) return;
  const LintNode* left = node.child("left");
  const LintNode* right = node.child("right");
  if (!left || !right) return;
  if (!is_index_search(*left) && !is_index_search(*right)) return;
  if (helpers::is_negative_one_literal(*left) || helpers::is_negative_one_literal(*right) ||
      helpers::is_zero_literal(*left) || helpers::is_zero_literal(*right)) {
    ctx.report_with_suggestions("unexpected", node.range, {});
  }
}

}  // namespace fenro::lint
