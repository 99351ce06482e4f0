#pragma once
// "switch-exhaustiveness-check": a switch over a union of literal types that leaves members
// without a case, a switch over another type without a default case (when asked), and a default
// case of a switch that is already exhaustive (when asked). The host sends the missing members
// and ready case tests as facts; the suggestion inserts case clauses that throw.
#include <string>
#include <string_view>
#include <vector>

#include "fenro_core/lint/context.h"
#include "fenro_core/lint/types.h"

namespace fenro::lint {

class SwitchExhaustivenessCheckRule final : public RuleBase<SwitchExhaustivenessCheckRule> {
 public:
  static constexpr std::string_view kName = "switch-exhaustiveness-check";
  static constexpr std::string_view kDescription = "Require switch statements over unions to cover every case.";
  static constexpr MessageEntry kMessages[] = {
      {"switchIsNotExhaustive", "Switch is not exhaustive. Cases not matched: {{missingBranches}}"},
      {"dangerousDefaultCase", "The switch statement is exhaustive, so the default case is unnecessary."},
      {"addMissingCases", "Add branches for missing cases."},
  };
  static constexpr std::string_view kListeners[] = {"SwitchStatement"};
  static constexpr bool kHasSuggestions = true;

  void check(RuleContext& ctx, const LintNode& node) const override;
};

namespace switch_exhaustiveness_check {

// The text of a case test made fit for a single-quoted string: backslashes doubled, quotes and
// line terminators (LF, CR, U+2028, U+2029) escaped, so that the inserted code always parses.
std::string escape_for_message(std::string_view case_test);

// The clause inserted for one missing case test.
std::string missing_case_text(std::string_view case_test);

// The suggestion that inserts `case_texts` (one clause each) into the switch.
LintSuggestion add_missing_cases_suggestion(const LintNode& switch_node, const std::vector<std::string>& case_texts);

}  // namespace switch_exhaustiveness_check
}  // namespace fenro::lint
