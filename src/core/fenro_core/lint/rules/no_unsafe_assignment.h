#pragma once
// "no-unsafe-assignment": an assignment (`=` only), a variable initializer or a class property
// initializer whose value carries any (whole, or inside an array, tuple or generic) into a
// target that is not any, unknown or never. The any-flow test of the type-text analysis
// decides, with the value's type texts as sources and the target's as targets; an unannotated
// declarator has no target texts, so any value containing any is reported. Texts nested beyond
// the walk bound are no information (helpers::has_unsafe_any_flow_within_bound).
#include <string_view>
#include <vector>

#include "fenro_core/lint/context.h"
#include "fenro_core/lint/types.h"
#include "fenro_core/utils/text_list.h"

namespace fenro::lint {

class NoUnsafeAssignmentRule final : public RuleBase<NoUnsafeAssignmentRule> {
 public:
  static constexpr std::string_view kName = "no-unsafe-assignment";
  static constexpr std::string_view kDescription = "Disallow assigning any-typed values to more specific targets.";
  static constexpr MessageEntry kMessages[] = {
      {"unsafe", "Unsafe assignment of an any-typed value."},
  };
  static constexpr std::string_view kListeners[] = {"AssignmentExpression", "PropertyDefinition", "VariableDeclarator"};

  void check(RuleContext& ctx, const LintNode& node) const override;
};

namespace no_unsafe_assignment {

// The target texts of a declared target (a property definition, a declarator's "id"): none
// without a child "typeAnnotation"; else the non-empty "__typeAnnotationText" as it stands;
// else the node's own type texts. Views into the node.
std::vector<std::string_view> annotated_target_type_texts(const LintNode& node);

// Reports "unsafe" over `range` when the any-flow test holds for the texts (within the bound).
void report_if_unsafe(RuleContext& ctx, TextList sources, TextList targets, TextRange range);

}  // namespace no_unsafe_assignment
}  // namespace fenro::lint
