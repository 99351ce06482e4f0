/*
 * Reports a namespace qualifier when facts on the node say that it is not needed, and suggests
 * deleting it. The node's shape is checked first, then the facts, and only then is the edit built.
 */
#include "fenro_core/lint/rules/no_unnecessary_qualifier.h"

#include "fenro_core/lint/facts.h"
#include "fenro_core/lint/fixes.h"

namespace fenro::lint {

namespace no_unnecessary_qualifier {

bool is_name_chain(const LintNode& qualifier) noexcept {
  // A loop over a finite tree: every step goes one node down.
  const LintNode* at = &qualifier;
  while (at) {
    if (at->is("Identifier")) return true;
    if (at->is("MemberExpression")) {
      // In `a[b].c` the qualifier has a computed step, so it is no chain of plain names.
      if (at->field_bool("computed") == true) return false;
      at = at->child("object");
    } else if (at->is("TSQualifiedName")) {
      at = at->child("left");
    } else {
      return false;
    }
  }
  return false;
}

}  // namespace no_unnecessary_qualifier

void NoUnnecessaryQualifierRule::check(RuleContext& ctx, const LintNode& node) const {
  using namespace no_unnecessary_qualifier;
  const LintNode* qualifier = nullptr;
  const LintNode* accessed = nullptr;
  if (node.is("TSQualifiedName")) {
    // A qualified type name needs no is_name_chain test, unlike the member access below, whose
    // object may be any expression, such as a call.
    qualifier = node.child("left");
    accessed = node.child("right");
    if (!qualifier || !accessed) return;
  } else if (node.is("MemberExpression")) {
    if (node.field_bool("computed") == true) return;
    qualifier = node.child("object");
    accessed = node.child("property");
    if (!qualifier || !accessed || !is_name_chain(*qualifier)) return;
  } else {
    return;
  }
  // Both facts must be true; if either is not, nothing is reported.
  if (!facts::is_true(node, "__qualifierNamespaceInScope") || !facts::is_true(node, "__accessedNameAlreadyInScope")) {
    return;
  }
  if (facts::is_true(node, "__qualifierReportSuppressed")) return;

  std::vector<LintFix> edits;
  // For `A.b` starting at 10, the name starts at 12 and the edit removes 10 to 12, the qualifier
  // with its dot. The comparison keeps an empty or inverted range from becoming an edit.
  if (qualifier->range.start < accessed->range.start) edits.push_back(LintFix::remove(qualifier->range.start, accessed->range.start));
  std::vector<LintSuggestion> suggestions;
  suggestions.push_back(fixes::suggestion("unnecessaryQualifier", kRemoveQualifier, std::move(edits)));
  ctx.report_with_suggestions("unnecessaryQualifier", qualifier->range, std::move(suggestions));
}

}  // namespace fenro::lint
