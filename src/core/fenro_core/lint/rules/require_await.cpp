/*
 * Reports an async function when a search of its own body finds nothing that awaits. The check
 * first lets empty bodies and promise-valued arrow expressions pass, then walks the body with one
 * visitor for awaiting nodes and, for generators, a second one for asynchronous yields. A report
 * needs each walk that runs to end with NotFound.
 */
#include "fenro_core/lint/rules/require_await.h"

#include <cstddef>

#include "fenro_core/lint/facts.h"
#include "fenro_core/lint/helpers.h"
#include "fenro_core/lint/walk.h"

namespace fenro::lint {

namespace require_await {

bool is_function_like_kind(std::string_view kind) noexcept {
  return kind == "FunctionDeclaration" || kind == "FunctionExpression" || kind == "ArrowFunctionExpression" ||
         kind == "TSDeclareFunction" || kind == "TSEmptyBodyFunctionExpression";
}

Search walk_skipping_nested_functions(const LintNode& node, bool (*visitor)(const LintNode&)) {
  const walk::WalkEnd end = walk::for_each_node(node, [&](const LintNode& n, std::size_t) {
    // The kind is tested before the visitor runs, so an `await` inside a nested callback does not
    // count for the outer function.
    if (is_function_like_kind(n.kind)) return walk::Visit::Skip;
    return visitor(n) ? walk::Visit::Stop : walk::Visit::Descend;
  });
  if (end == walk::WalkEnd::Stopped) return Search::Found;
  return end == walk::WalkEnd::TooDeep ? Search::Unknown : Search::NotFound;
}

bool scope_has_await(const LintNode& node) {
  if (node.is("AwaitExpression")) return true;
  if (node.is("ReturnStatement")) {
    const LintNode* argument = node.child("argument");
    // Returning a promise counts as awaiting, so `return` of a promise-valued expression is enough
    // to accept the function.
    return argument && helpers::is_promise_valued(helpers::strip_chain_expression(*argument));
  }
  if (node.is("VariableDeclaration")) return node.field_str("kind") == "await using";
  if (node.is("ForOfStatement")) return facts::is_true(node, "await");
  return false;
}

bool scope_is_async_yield(const LintNode& node) {
  if (!node.is("YieldExpression")) return false;
  const LintNode* argument = node.child("argument");
  // A bare `yield` or a yielded literal has nothing to wait for, whatever facts the host attached.
  if (!argument || argument->is("Literal")) return false;
  return facts::is_true(node, "delegate") ? facts::is_true(node, "__yieldDelegatesAsyncIterable")
                                         : facts::is_true(node, "__yieldArgumentThenable");
}

}  // namespace require_await

void RequireAwaitRule::check(RuleContext& ctx, const LintNode& node) const {
  using namespace require_await;
  if (!facts::is_true(node, "async")) return;
  const LintNode* body = node.child("body");
  // An empty async function is accepted.
  if (body && body->is("BlockStatement") && body->child_list("body").empty()) return;
  const bool generator = facts::is_true(node, "generator");

  if (node.is("ArrowFunctionExpression") && body && !body->is("BlockStatement")) {
    // An expression body has no ReturnStatement for the visitor to find, so its implicit return is
    // tested here.
    if (helpers::is_promise_valued(helpers::strip_chain_expression(*body))) return;
  }
  // Without a body the host sent nothing that awaits, so the function is reported.
  if (body) {
    // A body deeper than the walk follows may await out of sight: no report then.
    if (walk_skipping_nested_functions(*body, scope_has_await) != Search::NotFound) return;
    if (generator && walk_skipping_nested_functions(*body, scope_is_async_yield) != Search::NotFound) return;
  }
  ctx.report_with_suggestions("missingAwait", node.range, {});
}

}  // namespace fenro::lint
