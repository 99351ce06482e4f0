/*
 * Decides whether the two operands of a `+` or `+=` may be added and reports the node when they
 * may not. The check reads the options, drops nodes with another operator, reduces both operands
 * to one category apiece and hands the pair to the verdict, whose result is either empty or the
 * message id to report. No state is kept between visits, as the options are read anew from the
 * visited node.
 */
#include "fenro_core/lint/rules/restrict_plus_operands.h"

#include <optional>

#include "fenro_core/lint/helpers.h"

namespace fenro::lint {

namespace restrict_plus_operands {

namespace {

// A string may be added to a value of this category.
bool added_to_string(TypeTextKind other, const Options& o) noexcept {
  switch (other) {
    case TypeTextKind::String: return true;
    case TypeTextKind::Number: return o.allow_number_and_string;
    case TypeTextKind::Any: return o.allow_any;
    case TypeTextKind::Boolean: return o.allow_boolean;
    case TypeTextKind::Nullish: return o.allow_nullish;
    case TypeTextKind::RegExp: return o.allow_regexp;
    default: return false;
  }
}

TypeTextKind first_text_kind(const LintNode& operand) noexcept {
  // An operand without type texts becomes Other, which verdict answers with "invalid" unless an
  // accepted any stands beside it.
  if (operand.type_texts.empty()) return TypeTextKind::Other;
  return type_text::classify_type_text(operand.type_texts.front());
}

}  // namespace

Options Options::read(const LintNode& node) noexcept {
  RuleOptions o(node);
  Options out;
  out.allow_any = o.flag("allowAny", true);
  out.allow_boolean = o.flag("allowBoolean", true);
  out.allow_nullish = o.flag("allowNullish", true);
  out.allow_number_and_string = o.flag("allowNumberAndString", true);
  out.allow_regexp = o.flag("allowRegExp", false);
  out.skip_compound_assignments = o.flag("skipCompoundAssignments", false);
  return out;
}

std::string_view verdict(TypeTextKind left, TypeTextKind right, const Options& options) noexcept {
  // allowAny accepts an any operand beside anything, not only beside a string.
  if (options.allow_any && (left == TypeTextKind::Any || right == TypeTextKind::Any)) return {};
  // Equality alone is not enough: two booleans fall through to the end and come out as
  // "mismatched".
  if (left == right && (left == TypeTextKind::BigInt || left == TypeTextKind::Number || left == TypeTextKind::String)) {
    return {};
  }
  if (left == TypeTextKind::String && added_to_string(right, options)) return {};
  // Mirrors the test above so that operand order does not matter. A bigint beside a string is
  // refused even with allowNumberAndString, since added_to_string has no case for it.
  if (right == TypeTextKind::String && added_to_string(left, options)) return {};
  auto unclassified = [](TypeTextKind k) { return k == TypeTextKind::Unknown || k == TypeTextKind::Other; };
  return unclassified(left) || unclassified(right) ? "invalid" : "mismatched";
}

}  // namespace restrict_plus_operands

void RestrictPlusOperandsRule::check(RuleContext& ctx, const LintNode& node) const {
  using namespace restrict_plus_operands;
  const Options options = Options::read(node);
  if (node.is("BinaryExpression")) {
    if (node.field_str("operator") != "+") return;
  } else if (node.is("AssignmentExpression")) {
    if (options.skip_compound_assignments || node.field_str("operator") != "+=") return;
  } else {
    return;
  }
  const LintNode* left = node.child("left");
  const LintNode* right = node.child("right");
  if (!left || !right) return;
  std::string_view id = verdict(first_text_kind(*left), first_text_kind(*right), options);
  if (!id.empty()) ctx.report_with_suggestions(id, node.range, {});
}

}  // namespace fenro::lint
