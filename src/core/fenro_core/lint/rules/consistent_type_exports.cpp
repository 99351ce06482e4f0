/*
 * Gives an export declaration at most one report, judging star and namespace forms by one fact on
 * the declaration and named forms by a tally of their specifiers.
 */
#include "fenro_core/lint/rules/consistent_type_exports.h"

#include <cstddef>

#include "fenro_core/lint/facts.h"

namespace fenro::lint {

namespace consistent_type_exports {

void check_star_export(RuleContext& ctx, const LintNode& declaration) {
  if (!declaration.child("source") && !declaration.field_str("source")) return;
  // An empty optional is not equal to false, so a missing fact stays silent; a plain `!` would
  // report exactly that case and miss a known false.
  if (declaration.field_bool("__starExportHasExportedValue") == false) {
    ctx.report_with_suggestions("typeOverValue", declaration.range, {});
  }
}

}  // namespace consistent_type_exports

void ConsistentTypeExportsRule::check(RuleContext& ctx, const LintNode& node) const {
  using namespace consistent_type_exports;
  if (node.field_str("exportKind") == "type") return;
  if (node.is("ExportAllDeclaration")) {
    check_star_export(ctx, node);
    return;
  }
  if (!node.is("ExportNamedDeclaration")) return;
  if (facts::is_true(node, "__isNamespaceExport")) {
    check_star_export(ctx, node);
    return;
  }
  std::size_t types = 0;
  std::size_t values = 0;
  for (const LintNode& specifier : node.child_list("specifiers")) {
    // Already marked, so in neither tally: `export { type A, b }` ends with no types.
    if (specifier.field_str("exportKind") == "type") continue;
    std::optional<bool> type_based = specifier.field_bool("__isTypeBasedSymbol");
    if (!type_based) continue;
    ++(*type_based ? types : values);
  }
  if (types == 0) return;
  // Values are tested first: one type alone gives "typeOverValue", one type beside two values
  // "singleExportIsType".
  std::string_view id = values == 0 ? "typeOverValue" : types == 1 ? "singleExportIsType" : "multipleExportsAreTypes";
  ctx.report_with_suggestions(id, node.range, {});
}

}  // namespace fenro::lint
