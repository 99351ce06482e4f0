/*
 * Calls that reject a promise are picked out first, and their first argument is then put through a
 * chain of early returns that ends in a report. Options are read from the node after that test, so
 * other calls skip the work. The report covers the whole call and carries no suggestions.
 */
#include "fenro_core/lint/rules/prefer_promise_reject_errors.h"

#include "fenro_core/lint/facts.h"
#include "fenro_core/lint/helpers.h"
#include "fenro_core/utils/type_text.h"

namespace fenro::lint {

namespace prefer_promise_reject_errors {

Options Options::read(const LintNode& call) {
  RuleOptions o(call);
  Options out;
  out.allow = o.allow_list("allow");
  out.allow_empty_reject = o.flag("allowEmptyReject", false);
  out.allow_throwing_any = o.flag("allowThrowingAny", false);
  out.allow_throwing_unknown = o.flag("allowThrowingUnknown", false);
  return out;
}

bool rejects_promise(const LintNode& call) {
  if (const LintNode* callee = call.child("callee")) {
    const LintNode* object = helpers::member_object(*callee);
    if (object && helpers::member_property_name(*callee) == "reject") {
      if (helpers::is_identifier_named(*object)) return true;
      const LintNode& o = helpers::strip_chain_expression(*object);
      if (type_text::is_promise_like_type_texts(o.type_texts, o.property_names)) return true;
    }
  }
  // Also reached when the callee is a `.reject` member whose object did not qualify, so the host's
  // fact can still mark the call.
  return facts::is_true(call, "__promiseExecutorRejectCall");
}

}  // namespace prefer_promise_reject_errors

void PreferPromiseRejectErrorsRule::check(RuleContext& ctx, const LintNode& node) const {
  using namespace prefer_promise_reject_errors;
  if (!node.is("CallExpression") || !rejects_promise(node)) return;
  const Options options = Options::read(node);
  const LintNode* reason = helpers::first_child_list_item(node);
  // With no argument, as in `Promise.reject()`, there is no type to judge: `allowEmptyReject`
  // alone decides, and returning here keeps the null `reason` from being dereferenced below.
  if (!reason) {
    if (!options.allow_empty_reject) ctx.report_with_suggestions("rejectAnError", node.range, {});
    return;
  }
  if (helpers::type_texts_match_names(reason->type_texts, options.allow)) return;
  if (options.allow_throwing_any && helpers::is_any_like_node(*reason)) return;
  if (options.allow_throwing_unknown && helpers::is_unknown_like_node(*reason)) return;
  if (helpers::is_error_like_node(*reason)) return;
  ctx.report_with_suggestions("rejectAnError", node.range, {});
}

}  // namespace fenro::lint
