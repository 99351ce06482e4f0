#pragma once
// "no-unnecessary-type-arguments": an explicit type argument that equals the default of its type
// parameter. Only the last explicit argument is judged, from the host's comparison facts (most of
// them copied by the engine out of "__callFacts"); the suggestion deletes it with the comma
// before it, or the whole argument list when it is the only argument.
#include <optional>
#include <string_view>
#include <vector>

#include "fenro_core/lint/context.h"
#include "fenro_core/lint/types.h"

namespace fenro::lint {

class NoUnnecessaryTypeArgumentsRule final : public RuleBase<NoUnnecessaryTypeArgumentsRule> {
 public:
  static constexpr std::string_view kName = "no-unnecessary-type-arguments";
  static constexpr std::string_view kDescription = "Disallow type arguments that are equal to the default.";
  static constexpr MessageEntry kMessages[] = {
      {"unnecessaryTypeParameter", "This is the default value for this type parameter, so it can be omitted."},
  };
  static constexpr std::string_view kListeners[] = {"CallExpression",     "NewExpression",       "TaggedTemplateExpression",
                                                    "TSTypeReference",    "TSClassImplements",   "TSInterfaceHeritage",
                                                    "JSXOpeningElement"};
  static constexpr bool kHasSuggestions = true;

  // Works on whatever node it is given: only the facts decide.
  void check(RuleContext& ctx, const LintNode& node) const override;
};

namespace no_unnecessary_type_arguments {

// The well-formed {start, end} elements of "__typeArgumentRanges", in order; others skipped.
std::vector<TextRange> type_argument_ranges(const LintNode& node);

// Whether the facts say the last argument is the parameter's default.
bool last_argument_matches_default(const LintNode& node) noexcept;

// What the suggestion deletes for the argument at `index` (within `ranges`): from the end of the
// argument before it, or for a lone argument the whole list ("__typeArgumentListRange") when
// the host gave it, else the argument itself.
TextRange removal_range(const LintNode& node, const std::vector<TextRange>& ranges, std::size_t index) noexcept;

}  // namespace no_unnecessary_type_arguments
}  // namespace fenro::lint
