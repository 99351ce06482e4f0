#include "fenro_core/lint/rules/no_unsafe_member_access.h"

#include "fenro_core/lint/facts.h"
#include "fenro_core/lint/helpers.h"

namespace fenro::lint {

namespace {

// `x.y.z` with `x` any: the access `x.y` carries the report, not `.z` on its any result.
bool inner_access_reports(const LintNode& object) noexcept {
  const LintNode& o = helpers::strip_chain_expression(object);
  if (!o.is("MemberExpression")) return false;
  const LintNode* inner = helpers::member_object(o);
  return inner && helpers::is_any_like_node(*inner);
}

// `o[i++]`, `o[i--]` and `o[0]`: keys whose any type is no concern.
bool is_harmless_key(const LintNode& property) noexcept {
  const LintNode& key = helpers::strip_chain_expression(property);
  if (key.is("Literal")) return true;
  if (!key.is("UpdateExpression")) return false;
  std::optional<std::string_view> op = key.field_str("operator");
  return op == "++" || op == "--";
}

}  // namespace

void NoUnsafeMemberAccessRule::check(RuleContext& ctx, const LintNode& node) const {
  if (!node.is("MemberExpression")) return;
  if (RuleOptions(node).flag("allowOptionalChaining", false) && facts::is_true(node, "optional")) return;

  const LintNode* property = node.child("property");
  if (const LintNode* object = node.child("object")) {
    if (helpers::is_any_like_node(*object) && !inner_access_reports(*object)) {
      ctx.report_with_suggestions("unsafeMemberExpression", property ? property->range : node.range, {});
    }
  }

  if (!facts::is_true(node, "computed") || !property || is_harmless_key(*property)) return;
  if (helpers::is_any_like_node(*property)) ctx.report_with_suggestions("unsafeComputedMemberAccess", property->range, {});
}

}  // namespace fenro::lint
