#pragma once
// "no-unsafe-member-access": member access on a value typed any (`x.y`, `x[k]`), reported once
// at the innermost such access, and a computed key typed any (`o[k]`). A chain on an any value
// (`x.a.b.c`) is reported once, on its first link: the bridge sends the object and its own
// object with their type texts, so an access whose inner access reports leaves it at that.
//
// Option (the object at index 0 of "__ruleOptions"): "allowOptionalChaining" (default false;
// only the JSON true turns it on) leaves optional accesses (`x?.y`) unreported; an access on
// such a silenced one is then reported itself.
//
// Host fact: "__parentKind" (string, the kind of the node's parent). Under
// "TSInterfaceHeritage" or "TSClassImplements" the member expression is a type name
// (`interface B extends FG.A {}`), not an access, and nothing is reported.
#include <string_view>

#include "fenro_core/lint/context.h"
#include "fenro_core/lint/types.h"

namespace fenro::lint {

class NoUnsafeMemberAccessRule final : public RuleBase<NoUnsafeMemberAccessRule> {
 public:
  static constexpr std::string_view kName = "no-unsafe-member-access";
  static constexpr std::string_view kDescription = "Disallow member access on values typed as any.";
  static constexpr MessageEntry kMessages[] = {
      {"unsafeComputedMemberAccess", "Computed name resolves to an `any` value."},
      {"unsafeMemberExpression", "Unsafe member access on an `any` value."},
      // Listed for the host; the type of `this` does not reach the rule.
      {"unsafeThisMemberExpression", "Unsafe member access on an `any` value. `this` is typed as `any`."},
  };
  static constexpr std::string_view kListeners[] = {"MemberExpression"};

  void check(RuleContext& ctx, const LintNode& node) const override;
};

}  // namespace fenro::lint
