#pragma once
// "no-unnecessary-type-parameters": a type parameter used only once in the signature that
// declares it. The host describes each parameter of a visited type parameter list (usage count,
// constraint, where its references are); the suggestion writes the constraint in place of every
// reference and deletes the parameter.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "fenro_core/lint/context.h"
#include "fenro_core/lint/types.h"

namespace fenro::lint {

class NoUnnecessaryTypeParametersRule final : public RuleBase<NoUnnecessaryTypeParametersRule> {
 public:
  static constexpr std::string_view kName = "no-unnecessary-type-parameters";
  static constexpr std::string_view kDescription = "Disallow type parameters that are not used more than once.";
  static constexpr MessageEntry kMessages[] = {
      {"sole", "Type parameter is used only once in the signature."},
      {"replaceUsagesWithConstraint", "Replace all usages of type parameter with its constraint."},
  };
  static constexpr std::string_view kListeners[] = {"TSTypeParameterDeclaration"};
  static constexpr bool kHasSuggestions = true;

  void check(RuleContext& ctx, const LintNode& node) const override;
};

namespace no_unnecessary_type_parameters {

// One reference to a type parameter, from "__references".
struct ReferenceFact {
  TextRange range;
  // The reference stands where a complex constraint needs parentheses.
  bool has_matching_ancestor_type = false;

  friend bool operator==(const ReferenceFact&, const ReferenceFact&) = default;
};

// The well-formed elements of the parameter's "__references", in order; others skipped.
std::vector<ReferenceFact> references(const LintNode& parameter);

// The fixes of one parameter's suggestion: each reference outside `removal` replaced by the
// constraint (in parentheses where the reference asks for them and the constraint is complex),
// then the deletion of `removal`.
std::vector<LintFix> replacement_fixes(const std::vector<ReferenceFact>& refs, std::string_view constraint,
                                       bool complex, TextRange removal);

// What the suggestion deletes when the host sends no removal range for the parameter at `at`:
// the whole list for the only parameter; else the parameter with the separator after it, or for
// the last one with the separator before it, so that no comma is left dangling. None when the
// neighbouring parameter's range does not lie beside this one's.
std::optional<TextRange> fallback_removal(const LintNode& declaration, std::span<const LintNode> params, std::size_t at);

}  // namespace no_unnecessary_type_parameters
}  // namespace fenro::lint
