#pragma once
// "no-useless-default-assignment": a default value in a destructuring pattern or a parameter that
// can never take effect (its target is never undefined, or the default is `undefined` itself);
// for a parameter whose type already admits undefined, `= undefined` is better written with the
// optional marker. Also reports, once per file as the host marks it, that strict null checks are
// off.
#include <cstdint>
#include <string_view>

#include "fenro_core/lint/context.h"
#include "fenro_core/lint/types.h"
#include "fenro_core/utils/text_list.h"

namespace fenro::lint {

class NoUselessDefaultAssignmentRule final : public RuleBase<NoUselessDefaultAssignmentRule> {
 public:
  static constexpr std::string_view kName = "no-useless-default-assignment";
  static constexpr std::string_view kDescription = "Disallow default value assignments that can never be used.";
  static constexpr MessageEntry kMessages[] = {
      {"noStrictNullCheck",
       "This rule requires the `strictNullChecks` compiler option to be turned on to function correctly."},
      {"preferOptionalSyntax",
       "Using `= undefined` to make a parameter optional adds unnecessary runtime logic. Use the `?` optional syntax "
       "instead."},
      {"uselessDefaultAssignment",
       "Default value is useless because the value is not nullish. This default assignment will never be used."},
      {"uselessUndefined",
       "Default value is useless because it is undefined. Optional values are already undefined by default."},
  };
  static constexpr std::string_view kListeners[] = {"AssignmentPattern"};
  static constexpr bool kHasSuggestions = true;

  void check(RuleContext& ctx, const LintNode& node) const override;
};

namespace no_useless_default_assignment {

// The message of every suggestion of the rule.
inline constexpr std::string_view kRemoveDefault = "Remove the default assignment";

// Whether a value of one of the types can be undefined: some text is any or unknown (never
// included), or has a top-level union or intersection part that is exactly "undefined".
bool can_be_undefined(TextList type_texts) noexcept;

// Whether the pattern's written annotation admits undefined: the host's "__annotationCanBeUndefined",
// else the annotation text of the target, else of the pattern.
bool annotation_can_be_undefined(const LintNode& pattern, const LintNode& left) noexcept;

// Where "?" goes after the parameter's name: "__nameEnd" of the pattern, then of the target,
// then the start of the target's annotation, then the end of the target.
std::uint32_t name_end(const LintNode& pattern, const LintNode& left) noexcept;

}  // namespace no_useless_default_assignment
}  // namespace fenro::lint
