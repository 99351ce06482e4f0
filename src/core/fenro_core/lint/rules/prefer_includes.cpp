#include "fenro_core/lint/rules/prefer_includes.h"

#include <optional>

#include "fenro_core/lint/helpers.h"

namespace fenro::lint {

namespace {

bool is_index_search(const LintNode& side) {
  std::optional<std::string> method = helpers::callee_property_name(&side);
  return method == "indexOf" || method == "lastIndexOf";
}

// The operator read the other way round: `-1 < i` is `i > -1`.
std::string_view mirrored(std::string_view op) noexcept {
  if (op == "<") return ">";
  if (op == ">") return "<";
  if (op == "<=") return ">=";
  if (op == ">=") return "<=";
  return op;
}

// `index op literal` tests whether the index was found (or not found): against -1 the
// (in)equalities, `> -1` and `<= -1`; against 0 `>= 0` and `< 0`.
bool is_membership_test(std::string_view op, const LintNode& literal) noexcept {
  if (helpers::is_negative_one_literal(literal)) {
    return op == "!==" || op == "!=" || op == ">" || op == "===" || op == "==" || op == "<=";
  }
  if (helpers::is_zero_literal(literal)) return op == ">=" || op == "<";
  return false;
}

}  // namespace

void PreferIncludesRule::check(RuleContext& ctx, const LintNode& node) const {
  if (!node.is("BinaryExpression")) return;
  const LintNode* left = node.child("left");
  const LintNode* right = node.child("right");
  std::optional<std::string_view> op = node.field_str("operator");
  if (!left || !right || !op) return;
  const bool found = (is_index_search(*left) && is_membership_test(*op, *right)) ||
                     (is_index_search(*right) && is_membership_test(mirrored(*op), *left));
  if (found) ctx.report_with_suggestions("unexpected", node.range, {});
}

}  // namespace fenro::lint
