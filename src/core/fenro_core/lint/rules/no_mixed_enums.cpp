#include "fenro_core/lint/rules/no_mixed_enums.h"

#include <span>

#include "fenro_core/lint/helpers.h"

namespace fenro::lint {

namespace {

// The members of the body (`enum E { ... }` as the newer tree shape sends it), else the
// declaration's own list.
std::span<const LintNode> enum_members(const LintNode& declaration) noexcept {
  const LintNode* body = declaration.child("body");
  if (body && helpers::find_child_list(*body, "members")) return body->child_list("members");
  return declaration.child_list("members");
}

}  // namespace

void NoMixedEnumsRule::check(RuleContext& ctx, const LintNode& node) const {
  if (!node.is("TSEnumDeclaration")) return;
  std::span<const LintNode> members = enum_members(node);
  if (members.empty()) return;
  const EnumMemberKind expected = helpers::enum_member_kind(members.front());
  if (expected == EnumMemberKind::Unknown) return;
  for (const LintNode& member : members) {
    const EnumMemberKind kind = helpers::enum_member_kind(member);
    // A member whose kind cannot be told leaves the question open: no report.
    if (kind == EnumMemberKind::Unknown) return;
    if (kind == expected) continue;
    const LintNode* initializer = member.child("initializer");
    ctx.report_with_suggestions("mixed", initializer ? initializer->range : member.range, {});
    return;
  }
}

}  // namespace fenro::lint
