/*
 * Decides whether the value of a void-typed call, tagged template or await is really used, and
 * reports it once if so. check filters by node kind and type text, then follows the host's
 * ancestor chain outward. At each ancestor step_at says whether the value is dropped there, passed
 * further up, or used. The first ancestor that does not pass it on ends the walk, and decide_at
 * picks the message from that ancestor. A chain that is missing or runs out without a verdict
 * gives no report.
 */
#include "fenro_core/lint/rules/no_confusing_void_expression.h"

#include <algorithm>

#include "fenro_core/lint/facts.h"
#include "fenro_core/lint/fixes.h"
#include "fenro_core/lint/helpers.h"
#include "fenro_core/lint/host_facts.h"
#include "fenro_core/utils/split.h"

namespace fenro::lint {

namespace no_confusing_void_expression {

namespace {

// Reports the void expression `node` as used at the ancestor `a`, unless an option accepts it.
void decide_at(RuleContext& ctx, const LintNode& node, const Json& a, const Options& options) {
  // An ancestor object without a kind compares unequal to both names here, so it ends in one of
  // the two general messages below.
  const auto kind = host_facts::field_str(a, "kind");
  if (kind == "ReturnStatement") {
    if (options.ignore_void_returning_functions && host_facts::field_true(a, "enclosingFunctionIsVoidReturning")) return;
    // The void-operator option outranks the final-return fact: with it on, a last `return f()`
    // still gets the message that asks for `void`.
    const std::string_view id = options.ignore_void_operator       ? "invalidVoidExprReturnWrapVoid"
                                : host_facts::field_true(a, "isFinalReturn") ? "invalidVoidExprReturnLast"
                                                                     : "invalidVoidExprReturn";
    ctx.report_with_suggestions(id, node.range, {});
  } else if (kind == "ArrowFunctionExpression") {
    if (options.ignore_void_returning_functions && host_facts::field_true(a, "isVoidReturningFunction")) return;
    ctx.report_with_suggestions(options.ignore_void_operator ? "invalidVoidExprArrowWrapVoid" : "invalidVoidExprArrow",
                                node.range, {});
  } else if (options.ignore_void_operator) {
    // This branch alone carries an edit: `g(f())` becomes `g(void f())`, which step_at accepts at
    // the `void` under the same option.
    ctx.report_with_suggestions(
        "invalidVoidExprWrapVoid", node.range,
        {fixes::suggestion_from_table(NoConfusingVoidExpressionRule::kMessages, "voidExprWrapVoid",
                                      {LintFix::insert(node.range.start, "void ")})});
  } else {
    ctx.report_with_suggestions("invalidVoidExpr", node.range, {});
  }
}

// Accept ends the walk silently, Next moves to the following ancestor, and Decide ends the walk
// with a report through decide_at, unless an option stops it there.
enum class Step : std::uint8_t { Accept, Next, Decide };

// What the ancestor `a` makes of a void expression that reaches it from below.
Step step_at(const Json& a, const Options& options) noexcept {
  // An entry that can't be read counts as a use, not as something to step over.
  if (!a.is_object()) return Step::Decide;
  const auto kind = host_facts::field_str(a, "kind");
  if (!kind) return Step::Decide;
  const auto op = host_facts::field_str(a, "operator");
  if (*kind == "UnaryExpression") return options.ignore_void_operator && op == "void" ? Step::Accept : Step::Decide;
  if (*kind == "BinaryExpression" || *kind == "LogicalExpression") {
    // Only the right operand of a short-circuit operator passes its value on, as in `ok && f()`.
    // The left one is tested as a condition, so it is decided here.
    const bool short_circuit = op == "&&" || op == "||" || op == "??";
    return short_circuit && host_facts::field_true(a, "childIsRight") ? Step::Next : Step::Decide;
  }
  if (*kind == "SequenceExpression") return host_facts::field_true(a, "childIsLeft") ? Step::Accept : Step::Decide;
  // A branch hands its value to whatever surrounds the conditional; the test position is a use.
  if (*kind == "ConditionalExpression") return host_facts::field_true(a, "childIsBranch") ? Step::Next : Step::Decide;
  // `a?.b()` stands inside a chain expression, which adds nothing around the call.
  if (*kind == "ParenthesizedExpression" || *kind == "TSParenthesizedType" || *kind == "ChainExpression") {
    return Step::Next;
  }
  if (*kind == "ExpressionStatement") return Step::Accept;
  // Accepting here means decide_at never sees the arrow function, so its own option for
  // void-returning functions matters only while this one is off.
  if (*kind == "ArrowFunctionExpression") return options.ignore_arrow_shorthand ? Step::Accept : Step::Decide;
  return Step::Decide;
}

}  // namespace

Options Options::read(const LintNode& node) noexcept {
  RuleOptions o(node);
  Options out;
  out.ignore_arrow_shorthand = o.flag("ignoreArrowShorthand", false);
  out.ignore_void_operator = o.flag("ignoreVoidOperator", false);
  out.ignore_void_returning_functions = o.flag("ignoreVoidReturningFunctions", false);
  return out;
}

bool is_void_like_type_text(std::string_view text) noexcept {
  // Only a value that is void in some way: `T | undefined` (what find and Map.get give) is a value.
  bool some_void = false;
  // `void | undefined` passes; `undefined` alone fails because some_void stays false; `string |
  // void` fails on its first part.
  const bool all_void_or_undefined = split::for_each_ref(text, '|', split::kNoSeparator, [&](std::string_view part) {
    const std::string_view p = split::strip_wrapping_parens(part);
    some_void = some_void || p == "void";
    return p == "void" || p == "undefined";
  });
  return all_void_or_undefined && some_void;
}

}  // namespace no_confusing_void_expression

void NoConfusingVoidExpressionRule::check(RuleContext& ctx, const LintNode& node) const {
  using namespace no_confusing_void_expression;
  if (!node.is("CallExpression") && !node.is("TaggedTemplateExpression") && !node.is("AwaitExpression")) return;
  const Options options = Options::read(node);
  // One void-like text among the node's type texts is enough to go on.
  if (std::none_of(node.type_texts.begin(), node.type_texts.end(),
                   [](const std::string& t) { return is_void_like_type_text(t); })) {
    return;
  }
  const Json::array_t* chain = facts::array_fact(node, "__ancestorChain");
  if (!chain) return;
  // For `x = (ok && f())` the logical expression and the parentheses answer Next, then the
  // assignment answers Decide and the general message is used.
  for (const Json& ancestor : *chain) {
    switch (step_at(ancestor, options)) {
      case Step::Accept:
        return;
      case Step::Next:
        continue;
      case Step::Decide:
        decide_at(ctx, node, ancestor, options);
        return;
    }
  }
}

}  // namespace fenro::lint
