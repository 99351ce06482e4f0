#include "fenro_core/lint/rules/prefer_reduce_type_parameter.h"

#include <string>

#include "fenro_core/lint/fixes.h"
#include "fenro_core/lint/helpers.h"
#include "fenro_core/lint/rules/no_unsafe_type_assertion.h"
#include "fenro_core/utils/split.h"
#include "fenro_core/utils/type_text.h"

namespace fenro::lint {

namespace prefer_reduce_type_parameter {

namespace {

bool is_assertion(const LintNode& node) noexcept { return node.is("TSAsExpression") || node.is("TSTypeAssertion"); }

bool is_ascii_upper(char c) noexcept { return c >= 'A' && c <= 'Z'; }
bool is_ascii_word(char c) noexcept {
  return is_ascii_upper(c) || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

}  // namespace

std::optional<std::string_view> type_annotation_text(const LintNode& assertion) noexcept {
  std::optional<std::string_view> text = assertion.field_str("__typeAnnotationText");
  if (!text) return std::nullopt;
  std::string_view trimmed = split::trim(*text);
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

bool is_bare_type_parameter(std::string_view text) noexcept {
  if (text.empty() || !is_ascii_upper(text.front())) return false;
  for (char c : text.substr(1)) {
    if (!is_ascii_word(c)) return false;
  }
  return true;
}

bool is_obviously_assignable_initializer(const LintNode& expression, std::string_view text_in) {
  const std::string_view text = split::trim(text_in);
  const std::string asserted = no_unsafe_type_assertion::normalize_type_text(text);
  for (const std::string& own : expression.type_texts) {
    if (no_unsafe_type_assertion::normalize_type_text(own) == asserted) return true;
  }
  if (expression.is("ObjectExpression")) {
    if (!expression.child_list("properties").empty()) return false;
    return text.starts_with("Record<") || text.starts_with("{") || text == "any" || text == "object" || text == "unknown";
  }
  if (expression.is("ArrayExpression")) return type_text::is_array_like_type_texts({text});
  return false;
}

std::optional<LintSuggestion> move_type_parameter_suggestion(const LintNode& call, std::uint32_t callee_end,
                                                             const LintNode& assertion, const LintNode& expression) {
  std::optional<std::string_view> text = type_annotation_text(assertion);
  if (!text) return std::nullopt;
  TextRange removal;
  if (assertion.is("TSAsExpression")) {
    removal = {expression.range.end, assertion.range.end};  // ` as T`
  } else if (assertion.is("TSTypeAssertion")) {
    removal = {assertion.range.start, expression.range.start};  // `<T>`
  } else {
    return std::nullopt;
  }
  if (removal.start > removal.end) return std::nullopt;
  std::vector<LintFix> edits{LintFix::remove(removal)};
  if (!call.child("typeArguments") && !call.child("typeParameters") && !call.child("typeParameterInstantiation")) {
    // A callee that ends inside the removed assertion means ranges that contradict each other:
    // the edits would overlap.
    if (callee_end > removal.start && callee_end < removal.end) return std::nullopt;
    edits.push_back(LintFix::insert(callee_end, "<" + std::string(*text) + ">"));
  }
  return fixes::suggestion_from_table(PreferReduceTypeParameterRule::kMessages, "moveTypeParameter", std::move(edits));
}

}  // namespace prefer_reduce_type_parameter

void PreferReduceTypeParameterRule::check(RuleContext& ctx, const LintNode& node) const {
  using namespace prefer_reduce_type_parameter;
  if (!node.is("CallExpression") || helpers::callee_property_name(&node) != "reduce") return;
  std::span<const LintNode> args = node.child_list("arguments");
  if (args.size() < 2 || !is_assertion(args[1])) return;
  const LintNode& assertion = args[1];
  const LintNode* callee = node.child("callee");
  const LintNode* receiver = callee ? helpers::member_object(*callee) : nullptr;
  if (!receiver) return;
  if (!receiver->is("ArrayExpression") && !type_text::is_array_like_type_texts(receiver->type_texts)) return;
  std::optional<std::string_view> text = type_annotation_text(assertion);
  if (!text || is_bare_type_parameter(*text)) return;
  const LintNode* expression = assertion.child("expression");
  if (!expression || !is_obviously_assignable_initializer(*expression, *text)) return;
  std::vector<LintSuggestion> suggestions;
  if (auto s = move_type_parameter_suggestion(node, callee->range.end, assertion, *expression)) suggestions.push_back(std::move(*s));
  ctx.report_with_suggestions("preferTypeParameter", assertion.range, std::move(suggestions));
}

}  // namespace fenro::lint
