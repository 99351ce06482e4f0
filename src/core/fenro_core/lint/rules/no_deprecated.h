#pragma once
// "no-deprecated": a use of a name whose declaration is marked deprecated. The host resolves the
// name and sends the deprecation as symbol facts; the rule tells uses from the declaring name,
// imports and export lists, and lets chosen names through ("allow").
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fenro_core/lint/context.h"
#include "fenro_core/lint/types.h"

namespace fenro::lint {

class NoDeprecatedRule final : public RuleBase<NoDeprecatedRule> {
 public:
  static constexpr std::string_view kName = "no-deprecated";
  static constexpr std::string_view kDescription = "Disallow use of deprecated declarations.";
  static constexpr MessageEntry kMessages[] = {
      {"deprecated", "This declaration is deprecated."},
      {"deprecatedWithReason", "This declaration is deprecated."},
  };
  static constexpr std::string_view kListeners[] = {"Identifier", "MemberExpression", "PrivateIdentifier", "Super"};

  void check(RuleContext& ctx, const LintNode& node) const override;
};

namespace no_deprecated {

enum class Place { Never, Declaration, Use };

// What a name under a parent of this kind is: never a use (imports, export-all, closing JSX
// tags), a use unless it is the declared name itself, or a use.
Place place_under(std::string_view parent_kind) noexcept;

// The "allow" option: string entries, and the string "name" of object entries, in order.
std::vector<std::string> allowed_names(const LintNode& node);

// The name the allow list is matched against: "#x" for a private name, "super", or the "name"
// field (else the node's text).
std::optional<std::string> name_of(const LintNode& node);

}  // namespace no_deprecated
}  // namespace fenro::lint
