#include "fenro_core/lint/rules/return_await.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>

#include "fenro_core/lint/facts.h"
#include "fenro_core/lint/fixes.h"
#include "fenro_core/lint/helpers.h"
#include "fenro_core/lint/walk.h"

namespace fenro::lint {

namespace return_await {

namespace {

enum class Awaitable : std::uint8_t { Yes, No, Undecided };

Awaitable awaitable(const LintNode& value) {
  if (auto certainty = value.field_str("__awaitableCertainty")) {
    if (*certainty == "always") return Awaitable::Yes;
    if (*certainty == "may") return Awaitable::Undecided;
    return Awaitable::No;
  }
  if (helpers::is_promise_valued(value)) return Awaitable::Yes;
  // Type information that names no promise shows that the value is none; no information at all
  // decides nothing.
  return value.type_texts.empty() && value.property_names.empty() ? Awaitable::Undecided : Awaitable::No;
}

// The innermost node that starts where `node` starts: the first token of its text, as far as the
// host sent the tree. Parentheses are no nodes, so `({ a: 1 }).a` ends at the member expression,
// which starts before its object.
const LintNode& first_token_node(const LintNode& node) noexcept {
  const LintNode* n = &node;
  for (std::size_t depth = 0; depth < walk::kMaxDepth; ++depth) {
    const LintNode* next = nullptr;
    for (const auto& [key, child] : n->children) {
      if (child.range.start == n->range.start) next = &child;
    }
    for (const auto& [key, list] : n->child_lists) {
      if (!list.empty() && list.front().range.start == n->range.start) next = &list.front();
    }
    if (!next) break;
    n = next;
  }
  return *n;
}

// Removes the `await` of `awaited`. When that leaves a concise arrow body starting with "{", the
// rest would read as a block: the operand is wrapped in parentheses instead.
LintSuggestion remove_await(const LintNode& awaited, const LintNode* operand, bool starts_arrow_body,
                            std::string_view message_id) {
  const TextRange r = awaited.range;
  if (starts_arrow_body && operand && first_token_node(*operand).is("ObjectExpression")) {
    return fixes::suggestion_from_table(
        ReturnAwaitRule::kMessages, message_id,
        {LintFix::replace(r.start, operand->range.start, "("), LintFix::insert(r.end, ")")});
  }
  return remove_await_suggestion(r.start, r.end, message_id);
}

void report_required(RuleContext& ctx, const LintNode& returned) {
  const TextRange r = returned.range;
  // Without parentheses only where the expression binds tighter than `await`. The closing
  // parenthesis never goes before the opening one, whatever range the host sent.
  std::vector<LintFix> fixes = facts::is_true(returned, "__isHigherPrecedenceThanAwait")
                                   ? std::vector<LintFix>{LintFix::insert(r.start, "await ")}
                                   : fixes::wrap(r, "await (", ")");
  ctx.report_with_suggestions(
      "requiredPromiseAwait", r,
      {fixes::suggestion_from_table(ReturnAwaitRule::kMessages, "requiredPromiseAwaitSuggestion", std::move(fixes))});
}

// `arrow_body_start`: where the arrow function's concise body starts, when the returned value is
// that body or a branch of it.
void test_value(RuleContext& ctx, const LintNode& returned, Mode mode, bool requires_await,
                std::optional<std::uint32_t> arrow_body_start) {
  const bool awaited = returned.is("AwaitExpression");
  const LintNode* argument = awaited ? returned.child("argument") : nullptr;
  const LintNode& value = argument ? *argument : returned;
  const bool starts_arrow_body = arrow_body_start == returned.range.start;

  switch (awaitable(value)) {
    case Awaitable::Undecided:
      return;
    case Awaitable::No:
      if (awaited) {
        ctx.report_with_suggestions("nonPromiseAwait", returned.range,
                                    {remove_await(returned, argument, starts_arrow_body, "nonPromiseAwait")});
      }
      return;
    case Awaitable::Yes:
      break;
  }
  if (auto affects = returned.field_bool("__affectsErrorHandling")) requires_await = *affects;
  bool forbid = false;
  switch (mode) {
    case Mode::Always:
      break;
    case Mode::ErrorHandlingOnly:
      if (!requires_await) return;
      break;
    case Mode::InTryCatch:
      forbid = !requires_await;
      break;
    case Mode::Never:
      forbid = true;
      break;
  }
  if (forbid) {
    if (awaited) {
      ctx.report_with_suggestions(
          "disallowedPromiseAwait", returned.range,
          {remove_await(returned, argument, starts_arrow_body, "disallowedPromiseAwaitSuggestion")});
    }
  } else if (!awaited) {
    report_required(ctx, returned);
  }
}

void test_at(RuleContext& ctx, const LintNode& expression, Mode mode, bool requires_await,
             std::optional<std::uint32_t> arrow_body_start, std::size_t depth) {
  const LintNode* returned = &helpers::strip_chain_expression(expression);
  // Both branches of a conditional are returned values; the alternate is tested first.
  while (returned->is("ConditionalExpression")) {
    const LintNode* alternate = returned->child("alternate");
    if (alternate && depth < walk::kMaxDepth) {
      test_at(ctx, *alternate, mode, requires_await, arrow_body_start, depth + 1);
    }
    const LintNode* consequent = returned->child("consequent");
    if (!consequent) return;
    returned = &helpers::strip_chain_expression(*consequent);
  }
  test_value(ctx, *returned, mode, requires_await, arrow_body_start);
}

}  // namespace

Mode read_mode(const LintNode& node) noexcept {
  std::optional<std::string_view> option = RuleOptions(node).first_string();
  if (option == "always") return Mode::Always;
  if (option == "error-handling-correctness-only") return Mode::ErrorHandlingOnly;
  if (option == "never") return Mode::Never;
  return Mode::InTryCatch;
}

void test_each_possibly_returned_node(RuleContext& ctx, const LintNode& expression, Mode mode, bool requires_await) {
  test_at(ctx, expression, mode, requires_await, std::nullopt, 0);
}

LintSuggestion remove_await_suggestion(std::uint32_t start, std::uint32_t end, std::string_view message_id) {
  // The five letters of `await`, the blank after them kept; LintFix::remove raises an end before
  // the start to it.
  return fixes::suggestion_from_table(ReturnAwaitRule::kMessages, message_id,
                                      {LintFix::remove(start, std::min(end, saturating_add(start, 5)))});
}

}  // namespace return_await

void ReturnAwaitRule::check(RuleContext& ctx, const LintNode& node) const {
  using namespace return_await;
  if (node.is("ReturnStatement")) {
    const LintNode* argument = node.child("argument");
    if (!facts::is_true(node, "__inAsyncScope") || !argument) return;
    test_each_possibly_returned_node(ctx, *argument, read_mode(node),
                                     facts::is_true(node, "__returnAwaitRequiresAwait"));
  } else if (node.is("ArrowFunctionExpression")) {
    const LintNode* body = node.child("body");
    if (!facts::is_true(node, "async") || !body || body->is("BlockStatement")) return;
    test_at(ctx, *body, read_mode(node), false, body->range.start, 0);
  }
}

}  // namespace fenro::lint
