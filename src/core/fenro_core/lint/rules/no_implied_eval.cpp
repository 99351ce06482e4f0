/*
 * Judges `new` expressions and calls by different standards. For `new Function(...)` a string
 * literal at any argument position is enough, while for the named calls the first argument alone
 * counts, and there string type texts do as well as a literal.
 */
#include "fenro_core/lint/rules/no_implied_eval.h"

#include <algorithm>

#include "fenro_core/lint/helpers.h"
#include "fenro_core/utils/type_text.h"

namespace fenro::lint {

namespace {

bool is_string_code(const LintNode& argument) noexcept {
  return helpers::is_literal_string(argument) || type_text::is_kind_like_type_texts(argument.type_texts, TypeTextKind::String);
}

}  // namespace

void NoImpliedEvalRule::check(RuleContext& ctx, const LintNode& node) const {
  if (node.is("NewExpression")) {
    const LintNode* callee = node.child("callee");
    if (!callee || helpers::identifier_name(*callee) != "Function") return;
    auto arguments = helpers::child_list(node);
    // Only literal source text is certain to be code; other arguments are not judged by type.
    if (std::any_of(arguments.begin(), arguments.end(), [](const LintNode& a) { return helpers::is_literal_string(a); })) {
      ctx.report_with_suggestions("unexpected", node.range, {});
    }
    return;
  }
  if (!node.is("CallExpression")) return;
  const LintNode* raw_callee = node.child("callee");
  if (!raw_callee) return;
  const LintNode& callee = helpers::strip_chain_expression(*raw_callee);
  // The property name is tried before the plain identifier, so `window.setTimeout("x")` matches
  // like `setTimeout("x")`; the receiver itself is not looked at.
  std::optional<std::string> name = helpers::member_property_name(callee);
  if (!name) name = helpers::identifier_name(callee);
  if (!name || (*name != "setTimeout" && *name != "setInterval" && *name != "execScript")) return;
  const LintNode* code = helpers::first_child_list_item(node);
  // A function node is accepted here, before its type texts are read.
  if (!code || helpers::kind_names_function(code->kind)) return;
  if (is_string_code(*code)) ctx.report_with_suggestions("unexpected", node.range, {});
}

}  // namespace fenro::lint
