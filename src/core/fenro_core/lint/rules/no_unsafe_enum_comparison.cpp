/*
 * Reports comparisons and switch cases that set an enum value against a plain number or string of
 * the kind its members hold. The rule extracts two operands, either the sides of a comparison or
 * the discriminant and the case test, and passes them to is_mismatched_comparison. That function
 * first rules out pairs with a common enum or union part, then tests value kinds in both
 * directions.
 */
#include "fenro_core/lint/rules/no_unsafe_enum_comparison.h"

#include <algorithm>
#include <vector>

#include "fenro_core/lint/facts.h"

namespace fenro::lint {

namespace no_unsafe_enum_comparison {

namespace {

bool contains(const std::vector<std::string_view>& list, std::string_view text) noexcept {
  return std::find(list.begin(), list.end(), text) != list.end();
}

// Two lists share nothing when either is empty, so missing facts never excuse a pair.
bool share_entry(const std::vector<std::string_view>& a, const std::vector<std::string_view>& b) noexcept {
  return std::any_of(a.begin(), a.end(), [&](std::string_view id) { return contains(b, id); });
}

// Directional: `enum_side` supplies the value kinds and `other` the plain type. Kinds of "number"
// against a number-like operand give true; kinds of "string" against one that is only number-like
// give false.
bool type_violates(const LintNode& enum_side, const LintNode& other) {
  const bool number_like = facts::is_true(other, "__isNumberLike");
  const bool string_like = facts::is_true(other, "__isStringLike");
  if (!number_like && !string_like) return false;
  const std::vector<std::string_view> kinds = facts::string_list(enum_side, "__unionPartEnumValueKinds");
  return (number_like && contains(kinds, "number")) || (string_like && contains(kinds, "string"));
}

}  // namespace

bool is_mismatched_comparison(const LintNode& a, const LintNode& b) {
  const std::vector<std::string_view> enums_a = facts::string_list(a, "__enumTypeIds");
  const std::vector<std::string_view> enums_b = facts::string_list(b, "__enumTypeIds");
  // At least one operand must belong to an enum; two plain values are not this rule's concern.
  if (enums_a.empty() && enums_b.empty()) return false;
  if (share_entry(enums_a, enums_b)) return false;
  if (share_entry(facts::string_list(a, "__unionPartTypeIds"), facts::string_list(b, "__unionPartTypeIds"))) return false;
  // The enum may stand on either side, as in `e === 1` and `1 === e`, so both orders are tried.
  return type_violates(a, b) || type_violates(b, a);
}

}  // namespace no_unsafe_enum_comparison

void NoUnsafeEnumComparisonRule::check(RuleContext& ctx, const LintNode& node) const {
  using no_unsafe_enum_comparison::is_mismatched_comparison;
  if (node.is("CaseClause") || node.is("SwitchCase")) {
    const LintNode* test = node.child("test");
    if (!test) test = node.child("expression");
    const LintNode* discriminant = node.child("__switchDiscriminant");
    if (!discriminant) discriminant = node.child("discriminant");
    if (test && discriminant && is_mismatched_comparison(*discriminant, *test)) {
      ctx.report_with_suggestions("mismatchedCase", node.range, {});
    }
    return;
  }
  if (!node.is("BinaryExpression")) return;
  static constexpr std::string_view kComparisons[] = {"===", "!==", "==", "!=", "<", ">", "<=", ">="};
  std::optional<std::string_view> op = node.field_str("operator");
  // Binary operators that compute instead of compare, such as `+` or `&`, stop here.
  if (!op || std::find(std::begin(kComparisons), std::end(kComparisons), *op) == std::end(kComparisons)) return;
  const LintNode* left = node.child("left");
  const LintNode* right = node.child("right");
  if (left && right && is_mismatched_comparison(*left, *right)) {
    ctx.report_with_suggestions("mismatchedCondition", node.range, {});
  }
}

}  // namespace fenro::lint
