#pragma once
// "consistent-type-exports": an export declaration that exports only types, or types mixed with
// values, without marking the type exports with `export type`. Which exported names are types is
// the host's knowledge: "__isTypeBasedSymbol" on each specifier, and for `export *` (or a named
// declaration flagged "__isNamespaceExport") "__starExportHasExportedValue" on the declaration.
// A specifier without that fact is counted neither way; a star export without its fact is not
// reported. The messages name no exports.
#include <string_view>

#include "fenro_core/lint/context.h"
#include "fenro_core/lint/types.h"

namespace fenro::lint {

class ConsistentTypeExportsRule final : public RuleBase<ConsistentTypeExportsRule> {
 public:
  static constexpr std::string_view kName = "consistent-type-exports";
  static constexpr std::string_view kDescription = "Require type-only exports where possible.";
  static constexpr MessageEntry kMessages[] = {
      {"typeOverValue", "All exports in the declaration are only used as types. Use `export type`."},
      {"singleExportIsType", "Type export is not a value and should be exported using `export type`."},
      {"multipleExportsAreTypes", "Type exports are not values and should be exported using `export type`."},
  };
  static constexpr std::string_view kListeners[] = {"ExportNamedDeclaration", "ExportAllDeclaration"};

  void check(RuleContext& ctx, const LintNode& node) const override;
};

namespace consistent_type_exports {

// Reports "typeOverValue" for a star or namespace export that names a source (a child "source"
// or a string field "source") whose module exports no value by the host's fact.
void check_star_export(RuleContext& ctx, const LintNode& declaration);

}  // namespace consistent_type_exports
}  // namespace fenro::lint
