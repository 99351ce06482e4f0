#pragma once
// "no-mixed-enums": an enum declaration whose members mix number and string values. The first
// member sets the kind; the first member of the other kind is reported, over its initializer.
#include <string_view>

#include "fenro_core/lint/context.h"
#include "fenro_core/lint/types.h"

namespace fenro::lint {

class NoMixedEnumsRule final : public RuleBase<NoMixedEnumsRule> {
 public:
  static constexpr std::string_view kName = "no-mixed-enums";
  static constexpr std::string_view kDescription = "Disallow mixing string and numeric enum members.";
  static constexpr MessageEntry kMessages[] = {{"mixed", "Mixing number and string enums can be confusing."}};
  static constexpr std::string_view kListeners[] = {"TSEnumDeclaration"};

  void check(RuleContext& ctx, const LintNode& node) const override;
};

}  // namespace fenro::lint
