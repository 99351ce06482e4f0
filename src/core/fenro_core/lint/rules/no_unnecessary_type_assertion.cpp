#include "fenro_core/lint/rules/no_unnecessary_type_assertion.h"

#include <algorithm>
#include <string>
#include <vector>

#include "fenro_core/lint/facts.h"
#include "fenro_core/lint/fixes.h"
#include "fenro_core/lint/helpers.h"
#include "fenro_core/lint/saturate.h"
#include "fenro_core/utils/split.h"

namespace fenro::lint {

namespace no_unnecessary_type_assertion {
namespace {

LintSuggestion removal(std::string_view message_id, TextRange range) {
  return fixes::suggestion_from_table(NoUnnecessaryTypeAssertionRule::kMessages, message_id, {LintFix::remove(range)});
}

// `x as const` (or `<const>x`): by the annotation node when there is one, else by its text.
bool is_const_assertion(const LintNode& node) {
  if (const LintNode* annotation = node.child("typeAnnotation")) {
    if (!annotation->is("TSTypeReference")) return false;
    const LintNode* name = annotation->child("typeName");
    return name && name->is("Identifier") && name->field_stringish("name") == "const";
  }
  std::optional<std::string_view> text = node.field_str("__typeAnnotationText");
  return text && split::trim(*text) == "const";
}

bool is_implicitly_narrowed_literal_declaration(const LintNode& node) noexcept {
  const LintNode* expression = node.child("expression");
  if (expression && expression->is("TemplateLiteral") && !expression->child_list("expressions").empty()) return false;
  return node.field_bool("__implicitlyNarrowedLiteralDeclaration").value_or(false);
}

void check_type_assertion(RuleContext& ctx, const LintNode& node) {
  if (!node.child("expression")) return;
  RuleOptions options(node);
  const bool check_literal_const = options.flag("checkLiteralConstAssertions", false);
  if (std::optional<std::string_view> annotation = node.field_str("__typeAnnotationText")) {
    std::string_view wanted = split::trim(*annotation);
    std::vector<std::string> ignored = options.string_list("typesToIgnore", {});
    if (std::any_of(ignored.begin(), ignored.end(), [&](const std::string& t) { return split::trim(t) == wanted; })) {
      return;
    }
  }
  const bool is_const = is_const_assertion(node);
  const bool cast_is_literal = node.field_bool("__castTypeIsLiteral").value_or(false);
  if (!check_literal_const && cast_is_literal && is_const) return;
  std::optional<bool> unchanged = node.field_bool("__typeIsUnchanged");
  if (!unchanged) return;
  const bool same_type_inferred = cast_is_literal ? is_implicitly_narrowed_literal_declaration(node) : !is_const;
  if (!*unchanged || !same_type_inferred) return;
  TextRange range = facts::range_object_fact(node, "__assertionRange").value_or(node.range);
  TextRange remove = facts::range_object_fact(node, "__removeRange").value_or(range);
  ctx.report_with_suggestions("unnecessaryAssertion", range, {removal("unnecessaryAssertion", remove)});
}

void check_non_null_assertion(RuleContext& ctx, const LintNode& node) {
  const LintNode* expression = node.child("expression");
  if (!expression) return;
  const TextRange range = exclamation_range(node);
  if (node.field_str("__parentKind") == "AssignmentExpression") {
    if (facts::is_true(node, "__isAssignmentLeft")) {
      ctx.report_with_suggestions("contextuallyUnnecessary", range, {removal("contextuallyUnnecessary", range)});
    }
    return;
  }
  const TypeFlags e = TypeFlags::read(node, "__expressionTypeFlags");
  if (e.none()) {
    if (expression->is("Identifier") && node.field_bool("__possiblyUsedBeforeAssigned") == true) return;
    ctx.report_with_suggestions("unnecessaryAssertion", range, {removal("unnecessaryAssertion", range)});
    return;
  }
  std::optional<TypeFlags> c = TypeFlags::of_contextual(node);
  if (!c) return;
  const bool accepted = (!e.unknown || c->unknown) && (!e.undefined || c->undefined) && (!e.null || c->null) &&
                        (!e.void_ || c->void_);
  if (accepted) ctx.report_with_suggestions("contextuallyUnnecessary", range, {removal("contextuallyUnnecessary", range)});
}

}  // namespace

TypeFlags TypeFlags::read(const LintNode& node, std::string_view key) noexcept {
  TypeFlags flags;
  const Json::array_t* list = facts::array_fact(node, key);
  if (!list) return flags;
  for (const Json& v : *list) {
    if (!v.is_string()) continue;
    const std::string& s = v.get_ref<const std::string&>();
    if (s == "any") flags.any = true;
    if (s == "unknown") flags.unknown = true;
    if (s == "null") flags.null = true;
    if (s == "undefined") flags.undefined = true;
    if (s == "void") flags.void_ = true;
  }
  return flags;
}

std::optional<TypeFlags> TypeFlags::of_contextual(const LintNode& node) noexcept {
  if (!node.field("__contextualTypeFlags")) return std::nullopt;
  return read(node, "__contextualTypeFlags");
}

TextRange exclamation_range(const LintNode& node) noexcept {
  if (std::optional<TextRange> r = facts::range_object_fact(node, "__exclamationRange")) return *r;
  // The final character, the `!`; never before the node's own start (an empty node has none).
  const TextRange r = node.range;
  return {std::max(saturating_sub(r.end, 1), std::min(r.start, r.end)), r.end};
}

}  // namespace no_unnecessary_type_assertion

void NoUnnecessaryTypeAssertionRule::check(RuleContext& ctx, const LintNode& node) const {
  using namespace no_unnecessary_type_assertion;
  if (node.is("TSAsExpression") || node.is("TSTypeAssertion")) {
    check_type_assertion(ctx, node);
  } else if (node.is("TSNonNullExpression")) {
    check_non_null_assertion(ctx, node);
  }
}

}  // namespace fenro::lint
