/*
 * Reports a `match` call when its first argument yields regex flags without `g`: `s.match(/a/i)`
 * is reported, while `s.match(/a/g)`, which collects every match, is left alone.
 */
#include "fenro_core/lint/rules/prefer_regexp_exec.h"

#include "fenro_core/lint/helpers.h"

namespace fenro::lint {

void PreferRegexpExecRule::check(RuleContext& ctx, const LintNode& node) const {
  if (!node.is("CallExpression") || helpers::callee_property_name(&node) != "match") return;
  const LintNode* pattern = helpers::first_child_list_item(node);
  if (!pattern) return;
  std::optional<std::string_view> flags = helpers::regex_flags(*pattern);
  if (!flags || flags->find('g') != std::string_view::npos) return;
  ctx.report_with_suggestions("unexpected", node.range, {});
}

}  // namespace fenro::lint
