#include "fenro_core/lint/rules/no_unsafe_member_access.h"

#include "fenro_core/lint/facts.h"
#include "fenro_core/lint/helpers.h"

namespace fenro::lint {

namespace {

bool silenced_as_optional(const LintNode& access, bool allow_optional_chaining) noexcept {
  return allow_optional_chaining && facts::is_true(access, "optional");
}

// `x.a.b.c` with `x` any: the first link `x.a` carries the report, not `.b` or `.c` on its any
// result. The object of the visited access is the inner access; it reports (or leaves the
// report to a link further in) when its own object is any, unless the option silenced it as an
// optional access, and then this access reports.
bool inner_access_reports(const LintNode& object, bool allow_optional_chaining) noexcept {
  const LintNode& o = helpers::strip_chain_expression(object);
  if (!o.is("MemberExpression") || silenced_as_optional(o, allow_optional_chaining)) return false;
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
  const bool allow_optional_chaining = RuleOptions(node).flag("allowOptionalChaining", false);
  if (silenced_as_optional(node, allow_optional_chaining)) return;
  // A type reference in a heritage clause (`interface B extends FG.A {}`, `implements FG.A`)
  // is written as a member expression but accesses nothing.
  const std::optional<std::string_view> parent = node.field_str("__parentKind");
  if (parent == "TSInterfaceHeritage" || parent == "TSClassImplements") return;

  const LintNode* property = node.child("property");
  if (const LintNode* object = node.child("object")) {
    if (helpers::is_any_like_node(*object) && !inner_access_reports(*object, allow_optional_chaining)) {
      ctx.report_with_suggestions("unsafeMemberExpression", property ? property->range : node.range, {});
    }
  }

  if (!facts::is_true(node, "computed") || !property || is_harmless_key(*property)) return;
  if (helpers::is_any_like_node(*property)) ctx.report_with_suggestions("unsafeComputedMemberAccess", property->range, {});
}

}  // namespace fenro::lint
