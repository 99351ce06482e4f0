#pragma once
// "no-unsafe-call": calling, constructing or using as a template tag a value typed any (also
// through an `as any` assertion) or typed with the untyped Function type. Only the callee,
// constructor or tag is looked at.
#include <string_view>

#include "fenro_core/lint/context.h"
#include "fenro_core/lint/types.h"
#include "fenro_core/utils/text_list.h"

namespace fenro::lint {

class NoUnsafeCallRule final : public RuleBase<NoUnsafeCallRule> {
 public:
  static constexpr std::string_view kName = "no-unsafe-call";
  static constexpr std::string_view kDescription = "Disallow calling values typed as any.";
  static constexpr MessageEntry kMessages[] = {
      {"unsafeCall", "Unsafe call of a(n) `any` typed value."},
      // Listed for the host; the type of `this` does not reach the rule.
      {"unsafeCallThis", "Unsafe call of a(n) `any` typed value. `this` is typed as `any`."},
      {"unsafeNew", "Unsafe construction of a(n) `any` typed value."},
      {"unsafeTemplateTag", "Unsafe use of a(n) `any` typed template tag."},
  };
  static constexpr std::string_view kListeners[] = {"CallExpression", "NewExpression", "TaggedTemplateExpression"};

  void check(RuleContext& ctx, const LintNode& node) const override;
};

namespace no_unsafe_call {

// A type text, trimmed, is "Function" or ends with " & Function" or " extends Function".
bool is_function_typed(TextList type_texts) noexcept;

}  // namespace no_unsafe_call
}  // namespace fenro::lint
