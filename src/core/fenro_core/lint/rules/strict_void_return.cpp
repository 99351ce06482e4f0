/*
 * Finds the functions that a syntax node hands to a place expecting a void result and reports the
 * ones that can return something else. A visit of a node reads the option, for_each_candidate
 * picks the expressions that could be such functions, and check_expression_node judges them one by
 * one. That judgement starts from the host's facts, goes on to the shape of the function, and
 * walks the body through collect_bad_returns last. Nothing is kept between visits.
 */
#include "fenro_core/lint/rules/strict_void_return.h"

#include <cstddef>

#include "fenro_core/lint/facts.h"
#include "fenro_core/lint/helpers.h"
#include "fenro_core/lint/walk.h"
#include "fenro_core/utils/split.h"
#include "fenro_core/utils/type_text.h"

namespace fenro::lint {

namespace strict_void_return {

namespace {

bool is_void_like_part(std::string_view part, bool allow_return_any) noexcept {
  if (part == "void" || part == "undefined" || part == "never") return true;
  if (!allow_return_any) return false;
  return part == "any" || type_text::classify_atomic_type_text(split::strip_wrapping_parens(part)) == TypeTextKind::Any;
}

bool is_function_value_kind(std::string_view kind) noexcept {
  return kind == "MethodDefinition" || kind == "FunctionExpression" || kind == "ArrowFunctionExpression";
}

// The candidate expressions of the listened node, in order.
template <class F>
void for_each_candidate(const LintNode& node, F&& f) {
  const std::string_view kind = node.kind;
  auto each_non_spread = [&](std::string_view list) {
    for (const LintNode& e : node.child_list(list)) {
      if (!e.is("SpreadElement")) f(e);
    }
  };
  auto child = [&](std::string_view key) {
    if (const LintNode* c = node.child(key)) f(*c);
  };
  if (kind == "ArrayExpression") {
    each_non_spread("elements");
  } else if (kind == "ArrowFunctionExpression") {
    // A block body is no candidate here, since the values it returns arrive through the visits of
    // its ReturnStatement nodes.
    const LintNode* body = node.child("body");
    if (body && !body->is("BlockStatement")) f(*body);
  } else if (kind == "AssignmentExpression") {
    child("right");
  } else if (kind == "CallExpression" || kind == "NewExpression") {
    each_non_spread("arguments");
  } else if (kind == "JSXAttribute") {
    const LintNode* value = node.child("value");
    // The value can be absent (`<A b />`) or a plain string; a function can stand only inside an
    // expression container.
    const LintNode* expression = value && value->is("JSXExpressionContainer") ? value->child("expression") : nullptr;
    if (expression && !expression->is("JSXEmptyExpression")) f(*expression);
  } else if (kind == "MethodDefinition" || kind == "Property" || kind == "PropertyDefinition") {
    child("value");
  } else if (kind == "ReturnStatement") {
    child("argument");
  } else if (kind == "VariableDeclaration") {
    for (const LintNode& declarator : node.child_list("declarations")) {
      if (const LintNode* init = declarator.child("init")) f(*init);
    }
  }
}

}  // namespace

bool is_allowed_return_type_texts(TextList texts, bool allow_return_any, bool empty_result) noexcept {
  // Both callers in this file pass true, so a missing type leads to silence, not to a report.
  if (texts.empty()) return empty_result;
  for (std::string_view text : texts) {
    // One part that is not void-like fails the whole list: "void | undefined" passes, "void |
    // string" fails at "string".
    const bool all = split::for_each_ref(text, '|', split::kNoSeparator,
                                         [&](std::string_view part) { return is_void_like_part(part, allow_return_any); });
    if (!all) return false;
  }
  return true;
}

void collect_bad_returns(const LintNode& node, bool allow_return_any, std::vector<TextRange>& out) {
  // Each return is judged by itself, so those found above a subtree too deep to follow stand.
  walk::for_each_node(node, [&](const LintNode& n, std::size_t depth) {
    // Depth 0 is the function being judged; without this line the next test would skip it as a
    // function node and no return would be found.
    if (depth == 0) return walk::Visit::Descend;
    // The returns of a nested function give that function's result, not this one's.
    if (helpers::is_function_node_kind(n.kind)) return walk::Visit::Skip;
    if (n.is("ReturnStatement")) {
      // A value without type texts is unknown (the host sends none below its band): no report.
      const LintNode* argument = n.child("argument");
      if (argument && !is_allowed_return_type_texts(argument->type_texts, allow_return_any, true)) {
        out.push_back(n.range);
      }
    }
    return walk::Visit::Descend;
  });
}

// The tests run from the cheapest facts to the body walk and the first shape that matches reports
// and ends, so only the last step can report more than once for one expression.
void check_expression_node(RuleContext& ctx, const LintNode& expression, bool allow_return_any) {
  if (!facts::is_true(expression, "__voidReturnExpected")) return;
  if (is_allowed_return_type_texts(facts::string_list(expression, "__functionApparentReturnTypeTexts"),
                                   allow_return_any, true)) {
    return;
  }
  // An overload or declaration without a body returns nothing at run time.
  if (expression.is("TSEmptyBodyFunctionExpression") || expression.is("TSDeclareFunction")) return;
  // A reference to a function declared elsewhere: only its type is known.
  if (!is_function_value_kind(expression.kind)) {
    ctx.report_with_suggestions("nonVoidFunc", expression.range, {});
    return;
  }
  // Tested before "async", so an async generator is reported as nonVoidFunc.
  if (facts::is_true(expression, "generator")) {
    ctx.report_with_suggestions("nonVoidFunc", expression.range, {});
    return;
  }
  if (facts::is_true(expression, "async")) {
    ctx.report_with_suggestions("asyncFunc", expression.range, {});
    return;
  }
  // A concise body is itself the returned value, so `() => 1` is reported at `1`, even when the
  // arrow also has a return type annotation.
  const LintNode* body = expression.child("body");
  if (body && !body->is("BlockStatement")) {
    ctx.report_with_suggestions("nonVoidReturn", body->range, {});
    return;
  }
  // The annotation sits one level below "returnType". One other than void gets a single report
  // here in place of one for each return; `void` or no annotation goes on to the returns.
  const LintNode* return_type = expression.child("returnType");
  const LintNode* annotation = return_type ? return_type->child("typeAnnotation") : nullptr;
  if (annotation && !annotation->is("TSVoidKeyword")) {
    ctx.report_with_suggestions("nonVoidFunc", annotation->range, {});
    return;
  }
  std::vector<TextRange> bad;
  collect_bad_returns(expression, allow_return_any, bad);
  for (const TextRange& r : bad) ctx.report_with_suggestions("nonVoidReturn", r, {});
}

}  // namespace strict_void_return

void StrictVoidReturnRule::check(RuleContext& ctx, const LintNode& node) const {
  using namespace strict_void_return;
  const bool allow_return_any = RuleOptions(node).flag("allowReturnAny", false);
  for_each_candidate(node, [&](const LintNode& e) { check_expression_node(ctx, e, allow_return_any); });
}

}  // namespace fenro::lint
