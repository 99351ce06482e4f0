#pragma once
// "no-array-delete": `delete` of an indexed element of an array-like value, which leaves a hole
// instead of removing the element. The suggestion rewrites it into a `splice` of one element.
#include <optional>
#include <string_view>

#include "fenro_core/lint/context.h"
#include "fenro_core/lint/types.h"

namespace fenro::lint {

class NoArrayDeleteRule final : public RuleBase<NoArrayDeleteRule> {
 public:
  static constexpr std::string_view kName = "no-array-delete";
  static constexpr std::string_view kDescription = "Disallow deleting elements from array-like values.";
  static constexpr MessageEntry kMessages[] = {
      {"unexpected", "Do not delete elements from an array-like value."},
      {"useSplice", "Use array.splice(index, 1) instead."},
  };
  static constexpr std::string_view kListeners[] = {"UnaryExpression"};
  static constexpr bool kHasSuggestions = true;

  void check(RuleContext& ctx, const LintNode& node) const override;
};

namespace no_array_delete {

// True when `object.splice(...)` written after the object's own text keeps it the receiver: a
// name, `this`, a member access, a call, an array literal, a template, a non-null assertion or a
// parenthesised expression. Any other object (`a ?? b`, `x as T[]`, `new C`, an optional chain)
// needs parentheses around it.
bool is_primary_object(const LintNode& object) noexcept;

// The splice suggestion for the delete expression over `unary` with argument `member`: the
// text before the object, between object and index and after the index up to the end of the
// delete expression is replaced, so parentheses anywhere around go with it; an index that is a
// sequence expression is parenthesised. None when the member has no property or the offsets
// are not in source order.
std::optional<LintSuggestion> splice_suggestion(TextRange unary, const LintNode& member, const LintNode& object);

}  // namespace no_array_delete
}  // namespace fenro::lint
