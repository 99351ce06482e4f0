/*
 * Picks a value and its target out of three node kinds and reports the whole node when any flows
 * from one into the other. Each branch leaves early when there is no value, then passes both sets
 * of type texts to report_if_unsafe. An assignment uses the left side's own types, while the two
 * declaration kinds go through annotated_target_type_texts, which yields targets only for a
 * written annotation.
 */
#include "fenro_core/lint/rules/no_unsafe_assignment.h"

#include "fenro_core/lint/helpers.h"

namespace fenro::lint {

namespace no_unsafe_assignment {

std::vector<std::string_view> annotated_target_type_texts(const LintNode& node) {
  std::vector<std::string_view> out;
  if (!node.child("typeAnnotation")) return out;
  // Not trimmed: a blank annotation text is taken as it is (and gives the flow test no target).
  if (std::optional<std::string_view> annotation = node.field_str("__typeAnnotationText"); annotation && !annotation->empty()) {
    out.push_back(*annotation);
    return out;
  }
  // The annotation exists but its text was not sent, so the declared node's own types stand in for
  // it.
  out.assign(node.type_texts.begin(), node.type_texts.end());
  return out;
}

void report_if_unsafe(RuleContext& ctx, TextList sources, TextList targets, TextRange range) {
  if (helpers::has_unsafe_any_flow_within_bound(sources, targets)) ctx.report_with_suggestions("unsafe", range, {});
}

}  // namespace no_unsafe_assignment

void NoUnsafeAssignmentRule::check(RuleContext& ctx, const LintNode& node) const {
  using namespace no_unsafe_assignment;
  if (node.is("AssignmentExpression")) {
    // An absent operator also compares unequal to "=" and ends here.
    if (node.field_str("operator") != "=") return;  // compound assignments compute a new value
    const LintNode* right = node.child("right");
    if (!right) return;
    const LintNode* left = node.child("left");
    report_if_unsafe(ctx, right->type_texts, left ? TextList(left->type_texts) : TextList(), node.range);
  } else if (node.is("PropertyDefinition")) {
    const LintNode* value = node.child("value");
    if (!value) return;
    report_if_unsafe(ctx, value->type_texts, annotated_target_type_texts(node), node.range);
  } else if (node.is("VariableDeclarator")) {
    const LintNode* init = node.child("init");
    if (!init) return;
    const LintNode* id = node.child("id");
    report_if_unsafe(ctx, init->type_texts, id ? annotated_target_type_texts(*id) : std::vector<std::string_view>(),
                     node.range);
  }
}

}  // namespace fenro::lint
