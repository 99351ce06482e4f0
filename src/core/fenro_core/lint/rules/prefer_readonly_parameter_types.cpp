#include "fenro_core/lint/rules/prefer_readonly_parameter_types.h"

#include "fenro_core/lint/facts.h"
#include "fenro_core/lint/helpers.h"

namespace fenro::lint {

namespace prefer_readonly_parameter_types {

Options Options::read(const LintNode& node) {
  RuleOptions o(node);
  Options out;
  out.allow = o.allow_list("allow");
  out.check_parameter_properties = o.flag("checkParameterProperties", true);
  out.ignore_inferred_types = o.flag("ignoreInferredTypes", false);
  return out;
}

const LintNode* checked_parameter(const LintNode& param, const Options& options) noexcept {
  if (param.is("TSParameterProperty")) {
    if (!options.check_parameter_properties) return nullptr;
    const LintNode* inner = param.child("parameter");
    return inner ? inner : &param;
  }
  if (!options.check_parameter_properties && facts::is_true(param, "__isParameterProperty")) return nullptr;
  // A parameter with a default value is judged as the whole pattern.
  return &param;
}

}  // namespace prefer_readonly_parameter_types

void PreferReadonlyParameterTypesRule::check(RuleContext& ctx, const LintNode& node) const {
  using namespace prefer_readonly_parameter_types;
  // A method definition keeps its parameters on its function value, a function expression the
  // host visits on its own; reading them here as well would report each of them twice.
  std::span<const LintNode> params = node.child_list("params");
  if (params.empty()) return;
  const Options options = Options::read(node);
  for (const LintNode& param : params) {
    const LintNode* checked = checked_parameter(param, options);
    if (!checked) continue;
    if (options.ignore_inferred_types && !checked->child("typeAnnotation")) continue;
    if (helpers::type_texts_match_names(checked->type_texts, options.allow)) continue;
    if (facts::is_true(*checked, "__typeIsReadonly") || facts::is_true(*checked, "__typeIsBrandedLiteralLike")) continue;
    ctx.report_with_suggestions("shouldBeReadonly", checked->range, {});
  }
}

}  // namespace fenro::lint
