/*
 * Reports a callee, constructor or template tag whose type is any or the untyped Function. Each
 * node kind supplies its own expression, message and range to one shared test: `new` marks the
 * whole expression, the other two only the callee or tag.
 */
#include "fenro_core/lint/rules/no_unsafe_call.h"

#include "fenro_core/lint/helpers.h"
#include "fenro_core/utils/split.h"

namespace fenro::lint {

namespace no_unsafe_call {

namespace {

// Reports `message_id` over [range] when the expression is any-like or Function-typed.
void report_if_unsafe(RuleContext& ctx, const LintNode& expression, std::string_view message_id, TextRange range) {
  if (helpers::is_any_like_node(expression) || is_function_typed(expression.type_texts)) {
    ctx.report_with_suggestions(message_id, range, {});
  }
}

// The callee of `import(x)` is syntax, not a value, so the rule leaves before its type is tested.
bool is_dynamic_import(const LintNode& callee) noexcept {
  const LintNode& c = helpers::strip_chain_expression(callee);
  return c.is("ImportExpression") || c.is("ImportKeyword") || c.is("Import");
}

}  // namespace

bool is_function_typed(TextList type_texts) noexcept {
  for (std::string_view text : type_texts) {
    std::string_view t = split::trim(text);
    // The suffixes include their operator, so `Foo & Function` matches while `MyFunction` and
    // `Function | null` do not. One matching text is enough.
    if (t == "Function" || t.ends_with(" & Function") || t.ends_with(" extends Function")) return true;
  }
  return false;
}

}  // namespace no_unsafe_call

void NoUnsafeCallRule::check(RuleContext& ctx, const LintNode& node) const {
  using no_unsafe_call::report_if_unsafe;
  if (node.is("NewExpression")) {
    if (const LintNode* callee = node.child("callee")) report_if_unsafe(ctx, *callee, "unsafeNew", node.range);
  } else if (node.is("TaggedTemplateExpression")) {
    if (const LintNode* tag = node.child("tag")) report_if_unsafe(ctx, *tag, "unsafeTemplateTag", tag->range);
  } else if (node.is("CallExpression")) {
    const LintNode* callee = node.child("callee");
    if (!callee || no_unsafe_call::is_dynamic_import(*callee)) return;
    // The syntactic any test looks through chain expressions; the type texts are the callee's own.
    report_if_unsafe(ctx, *callee, "unsafeCall", callee->range);
  }
}

}  // namespace fenro::lint
