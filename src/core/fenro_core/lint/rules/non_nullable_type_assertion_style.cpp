#include "fenro_core/lint/rules/non_nullable_type_assertion_style.h"

#include <algorithm>
#include <vector>

#include "fenro_core/lint/facts.h"
#include "fenro_core/lint/fixes.h"
#include "fenro_core/utils/split.h"

namespace fenro::lint {

namespace non_nullable_type_assertion_style {
namespace {

bool is_nullish_text(std::string_view part) noexcept {
  std::string_view t = split::trim(part);
  return t == "null" || t == "undefined";
}

bool contains(const std::vector<std::string_view>& list, std::string_view text) noexcept {
  return std::find(list.begin(), list.end(), text) != list.end();
}

}  // namespace

LintSuggestion build_suggestion(const LintNode& node, TextRange expression) {
  std::vector<LintFix> edits;
  // What stands before the expression: `<T>` of an angle-bracket assertion, and the opening
  // parentheses of a parenthesised expression (`(a ?? b) as T`, `<T>(a ?? b)`), whose range
  // leaves them out. Nothing for a plain `x as T`.
  if (node.range.start < expression.start) edits.push_back(LintFix::remove(node.range.start, expression.start));
  // What follows it: `as T` with any closing parentheses; nothing for a plain `<T>x`.
  if (expression.end < node.range.end) edits.push_back(LintFix::remove(expression.end, node.range.end));
  if (facts::is_true(node, "__higherPrecedenceThanUnary")) {
    edits.push_back(LintFix::insert(expression.end, "!"));
  } else {
    edits.push_back(LintFix::insert(expression.start, "("));
    edits.push_back(LintFix::insert(expression.end, ")!"));
  }
  return fixes::suggestion_from_table(NonNullableTypeAssertionStyleRule::kMessages, "preferNonNullAssertion",
                                      std::move(edits));
}

}  // namespace non_nullable_type_assertion_style

void NonNullableTypeAssertionStyleRule::check(RuleContext& ctx, const LintNode& node) const {
  using namespace non_nullable_type_assertion_style;
  if (facts::is_true(node, "__isConstAssertion")) return;
  const LintNode* expression = node.child("expression");
  if (!expression || facts::is_true(node, "__expressionLoose")) return;
  std::vector<std::string_view> expression_parts = facts::string_list(node, "__expressionUnionTypeTexts");
  if (expression_parts.empty() || facts::is_true(node, "__assertedLoose")) return;
  std::vector<std::string_view> asserted_parts = facts::string_list(node, "__assertedUnionTypeTexts");
  if (asserted_parts.empty()) return;

  std::vector<std::string_view> kept;
  for (std::string_view part : expression_parts) {
    if (!is_nullish_text(part)) kept.push_back(part);
  }
  // The assertion must remove something, and leave something.
  if (kept.size() == expression_parts.size() || kept.empty()) return;

  std::vector<bool> could_be_nullable = facts::bool_list(node, "__assertedPartCouldBeNullable");
  for (std::size_t i = 0; i < asserted_parts.size(); ++i) {
    const bool nullable = i < could_be_nullable.size() ? could_be_nullable[i] : is_nullish_text(asserted_parts[i]);
    if (nullable || !contains(kept, asserted_parts[i])) return;
  }
  for (std::string_view part : kept) {
    if (!contains(asserted_parts, part)) return;
  }
  // The edits cut around the expression, so it must lie in order inside the assertion: other
  // ranges would give edits that overlap or reach outside the node.
  const TextRange n = node.range, e = expression->range;
  std::vector<LintSuggestion> suggestions;
  if (n.start <= e.start && e.start <= e.end && e.end <= n.end) suggestions.push_back(build_suggestion(node, e));
  ctx.report_with_suggestions("preferNonNullAssertion", node.range, std::move(suggestions));
}

}  // namespace fenro::lint
