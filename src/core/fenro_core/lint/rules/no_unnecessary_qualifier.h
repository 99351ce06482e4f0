#pragma once
// "no-unnecessary-qualifier": a namespace qualifier that can go because the qualified name is in
// scope without it (the A of the type name A.B or of the member access A.b). The host answers
// the scope questions; the rule checks the qualifier's shape. The suggestion deletes the
// qualifier and the dot after it.
#include <string_view>

#include "fenro_core/lint/context.h"
#include "fenro_core/lint/types.h"

namespace fenro::lint {

class NoUnnecessaryQualifierRule final : public RuleBase<NoUnnecessaryQualifierRule> {
 public:
  static constexpr std::string_view kName = "no-unnecessary-qualifier";
  static constexpr std::string_view kDescription = "Disallow unnecessary namespace qualifiers.";
  static constexpr MessageEntry kMessages[] = {
      {"unnecessaryQualifier", "Qualifier is unnecessary since the referenced name is in scope."},
  };
  static constexpr std::string_view kListeners[] = {"TSQualifiedName", "MemberExpression"};
  static constexpr bool kHasSuggestions = true;

  void check(RuleContext& ctx, const LintNode& node) const override;
};

namespace no_unnecessary_qualifier {

// The suggestion's own message.
inline constexpr std::string_view kRemoveQualifier = "Remove the unnecessary qualifier.";

// Whether a member access's qualifier is a chain of plain names: non-computed member accesses
// (followed to "object") and qualified names (followed to "left") that ends at an "Identifier".
bool is_name_chain(const LintNode& qualifier) noexcept;

}  // namespace no_unnecessary_qualifier
}  // namespace fenro::lint
