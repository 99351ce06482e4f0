/*
 * Reports the first parameter of an inline promise rejection callback unless it is annotated
 * `unknown`. Calls without a property name, callbacks whose kind is not a function's and callbacks
 * without parameters give no finding.
 */
#include "fenro_core/lint/rules/use_unknown_in_catch_callback_variable.h"

#include "fenro_core/lint/helpers.h"

namespace fenro::lint {

void UseUnknownInCatchCallbackVariableRule::check(RuleContext& ctx, const LintNode& node) const {
  if (!node.is("CallExpression")) return;
  std::optional<std::string> property = helpers::callee_property_name(&node);
  if (!property) return;
  // The rejection callback: the only argument of `.catch`, the second one of `.then`.
  std::size_t position = 0;
  if (*property == "then") {
    position = 1;
  } else if (*property != "catch") {
    return;
  }
  auto arguments = helpers::child_list(node);
  // Guards the index below: `.then(f)` has one argument and position 1, so it returns here.
  if (arguments.size() <= position) return;
  const LintNode& callback = arguments[position];
  if (!helpers::kind_names_function(callback.kind)) return;
  auto params = callback.child_list("params");
  if (params.empty() || helpers::has_unknown_type_annotation(params.front())) return;
  ctx.report_with_suggestions("unexpected", params.front().range, {});
}

}  // namespace fenro::lint
