#pragma once
// "prefer-readonly": a private class member (declared `private`, named with a `#` private name,
// or a `private` constructor parameter property) that is not `readonly` although nothing
// reassigns it. Whether it is reassigned is the host's fact "__memberIsReassigned"; a member
// without that fact counts as never reassigned and is reported.
//
// Reported from the start of the member to the end of its name (`private count` of
// `private count = 0`), without a suggestion.
#include <string_view>

#include "fenro_core/lint/context.h"
#include "fenro_core/lint/types.h"

namespace fenro::lint {

class PreferReadonlyRule final : public RuleBase<PreferReadonlyRule> {
 public:
  static constexpr std::string_view kName = "prefer-readonly";
  static constexpr std::string_view kDescription = "Prefer private members that are never reassigned to be marked readonly.";
  static constexpr MessageEntry kMessages[] = {
      {"preferReadonly", "Member is never reassigned; mark it as `readonly`."},
  };
  static constexpr std::string_view kListeners[] = {"PropertyDefinition", "TSParameterProperty"};

  void check(RuleContext& ctx, const LintNode& node) const override;
};

namespace prefer_readonly {

// The member's name node: a property's "key"; a parameter property's "parameter", or for one
// with a default value (an "AssignmentPattern") the pattern's "left" when it has one. Null
// when there is none.
const LintNode* member_key(const LintNode& member) noexcept;

}  // namespace prefer_readonly
}  // namespace fenro::lint
