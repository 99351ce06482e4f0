/*
 * Handles a pattern with a default in two steps. A default that is the identifier `undefined` is
 * reported whatever the target's type texts are, and for a function parameter the annotation
 * decides between offering the `?` marker and plain removal. Any other default is reported only
 * when the host sent target texts and they do not admit undefined. Both paths build their edits
 * from offsets, cutting from the end of the target to the end of the pattern.
 */
#include "fenro_core/lint/rules/no_useless_default_assignment.h"

#include <algorithm>

#include "fenro_core/lint/facts.h"
#include "fenro_core/lint/fixes.h"
#include "fenro_core/lint/helpers.h"
#include "fenro_core/lint/type_pieces.h"
#include "fenro_core/utils/type_text.h"

namespace fenro::lint {

namespace no_useless_default_assignment {

namespace {

constexpr std::string_view kFunctionParents[] = {"FunctionDeclaration", "FunctionExpression", "ArrowFunctionExpression",
                                                 "TSDeclareFunction", "TSEmptyBodyFunctionExpression"};

bool is_function_parameter(const LintNode& pattern) noexcept {
  std::optional<std::string_view> parent = pattern.field_str("__parentKind");
  return parent && std::find(std::begin(kFunctionParents), std::end(kFunctionParents), *parent) != std::end(kFunctionParents);
}

// The diagnostic range of every report but the strict-null one.
TextRange default_range(const LintNode& pattern) noexcept {
  const LintNode* right = pattern.child("right");
  return right ? right->range : pattern.range;
}

// With `a = 1` at offsets 10 to 15 and `start` at the end of `a`, 11, the edit deletes 11 to 15
// and leaves `a`.
void report_remove_default(RuleContext& ctx, std::string_view message_id, const LintNode& pattern, std::uint32_t start) {
  std::vector<LintSuggestion> suggestions;
  suggestions.push_back(fixes::suggestion(message_id, kRemoveDefault, {LintFix::remove(start, pattern.range.end)}));
  ctx.report_with_suggestions(message_id, default_range(pattern), std::move(suggestions));
}

void report_prefer_optional_syntax(RuleContext& ctx, const LintNode& pattern, const LintNode& left) {
  std::vector<LintFix> edits;
  edits.push_back(LintFix::remove(left.range.end, pattern.range.end));
  const TextRange removed = edits.front().range;
  bool apart = true;
  // A destructuring target such as `{ a }` has no name to carry the marker, so its suggestion only
  // removes the default.
  if (left.is("Identifier")) {
    // A name end inside the removed default means offsets that contradict each other: the two
    // edits would overlap, so there is no suggestion.
    const std::uint32_t at = name_end(pattern, left);
    // For `x: T = undefined` from offset 0, with the target ending at 4, the cut starts at 4 and a
    // name end of 1 lies before it; a name end touching either edge of the cut is accepted too.
    apart = at <= removed.start || at >= removed.end;
    edits.push_back(LintFix::insert(at, "?"));
  }
  std::vector<LintSuggestion> suggestions;
  if (apart) suggestions.push_back(fixes::suggestion("preferOptionalSyntax", kRemoveDefault, std::move(edits)));
  ctx.report_with_suggestions("preferOptionalSyntax", default_range(pattern), std::move(suggestions));
}

}  // namespace

bool can_be_undefined(TextList type_texts) noexcept {
  return type_text::is_kind_like_type_texts(type_texts, TypeTextKind::Any) ||
         type_text::is_kind_like_type_texts(type_texts, TypeTextKind::Unknown) || some_piece_is(type_texts, "undefined");
}

bool annotation_can_be_undefined(const LintNode& pattern, const LintNode& left) noexcept {
  if (facts::is_true(pattern, "__annotationCanBeUndefined")) return true;
  std::optional<std::string_view> text = left.field_str("__typeAnnotationText");
  // The pattern's text is a fallback only: a text on the target decides even when it does not
  // admit undefined.
  if (!text) text = pattern.field_str("__typeAnnotationText");
  if (!text) return false;
  const std::string_view one[] = {*text};
  return can_be_undefined(one);
}

std::uint32_t name_end(const LintNode& pattern, const LintNode& left) noexcept {
  if (auto at = facts::offset_fact(pattern, "__nameEnd")) return *at;
  if (auto at = facts::offset_fact(left, "__nameEnd")) return *at;
  if (const LintNode* annotation = left.child("typeAnnotation")) return annotation->range.start;
  return left.range.end;
}

}  // namespace no_useless_default_assignment

void NoUselessDefaultAssignmentRule::check(RuleContext& ctx, const LintNode& node) const {
  using namespace no_useless_default_assignment;
  if (!node.is("AssignmentPattern")) return;
  // An absent flag does not compare equal to false, so only an explicit false reports here; the
  // checks below still run afterwards.
  if (node.field_bool("__strictNullChecks") == false && !facts::is_true(node, "__strictNullCheckReported")) {
    ctx.report_with_suggestions("noStrictNullCheck", 0, 0, {});
  }
  const LintNode* left = node.child("left");
  const LintNode* right = node.child("right");
  if (!left || !right) return;

  if (helpers::identifier_name(*right) == "undefined") {
    if (is_function_parameter(node) && annotation_can_be_undefined(node, *left)) {
      report_prefer_optional_syntax(ctx, node, *left);
    } else {
      report_remove_default(ctx, "uselessUndefined", node, left->range.end);
    }
    return;
  }
  if (facts::is_true(node, "__targetOptional")) return;
  const std::vector<std::string_view> targets = facts::string_list(node, "__targetTypeTexts");
  // Without target texts nothing is known about the value, so the default stays unreported.
  if (targets.empty()) return;
  if (!can_be_undefined(targets)) report_remove_default(ctx, "uselessDefaultAssignment", node, left->range.end);
}

}  // namespace fenro::lint
