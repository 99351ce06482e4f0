/*
 * Reports a call of sort or toSorted that has no arguments when its receiver is an array literal
 * or has array-like type texts, with an exemption for string arrays that is on by default.
 */
#include "fenro_core/lint/rules/require_array_sort_compare.h"

#include "fenro_core/lint/helpers.h"
#include "fenro_core/utils/type_text.h"

namespace fenro::lint {

void RequireArraySortCompareRule::check(RuleContext& ctx, const LintNode& node) const {
  if (!node.is("CallExpression")) return;
  if (!node.child_list("arguments").empty()) return;
  std::optional<std::string> method = helpers::callee_property_name(&node);
  if (method != "sort" && method != "toSorted") return;
  const LintNode* callee = node.child("callee");
  const LintNode* object = callee ? helpers::member_object(*callee) : nullptr;
  if (!object) return;
  // An array literal qualifies by its syntax alone, so `[3, 1].sort()` is reported even without
  // type texts.
  if (!object->is("ArrayExpression") && !type_text::is_array_like_type_texts(object->type_texts)) return;
  // Only the JSON false turns the exemption off.
  const bool ignore_string_arrays = RuleOptions(node).flag("ignoreStringArrays", true);
  if (ignore_string_arrays && type_text::is_string_array_like_type_texts(object->type_texts)) return;
  ctx.report_with_suggestions("requireCompare", node.range, {});
}

}  // namespace fenro::lint
