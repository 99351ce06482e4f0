#pragma once
// The rule registry: the 59 rules in their fixed order, with an index by name.
//
// kRuleSlots (registry.cpp) is the one table of rules. Every rule has its slot from the start,
// with the flags it must answer; a slot whose factory is still null is left out of the registry
// until its rule is written. Adding a rule is filling its slot:
//
//     {"no-floating-promises", true, true, &make_rule<NoFloatingPromisesRule>},
//
// The registry is built on first use (never at load) and never changes afterwards.
#include <cstddef>
#include <memory>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "fenro_core/error.h"
#include "fenro_core/lint/context.h"
#include "fenro_core/lint/types.h"

namespace fenro::lint {

using RuleFactory = std::unique_ptr<NativeLintRule> (*)();

template <class Rule>
std::unique_ptr<NativeLintRule> make_rule() {
  return std::make_unique<Rule>();
}

// One row of the rule table: the name, the flags the rule must answer, and its factory (null
// until the rule exists).
struct RuleSlot {
  std::string_view name;
  bool has_suggestions;
  bool requires_type_texts;
  RuleFactory make;
};

class LintRuleRegistry {
 public:
  // The rules of the table that exist, in table order.
  static LintRuleRegistry with_default_type_aware_rules();
  // The rules of `slots` that have a factory, in order (for tests of the registry itself).
  static LintRuleRegistry from_slots(std::span<const RuleSlot> slots);

  // The rule named exactly `name` (case-sensitive, untrimmed), or null.
  const NativeLintRule* find(std::string_view name) const noexcept;
  // Its position, or none.
  std::optional<std::size_t> position(std::string_view name) const noexcept;
  std::span<const std::unique_ptr<NativeLintRule>> rules() const noexcept { return rules_; }

 private:
  std::vector<std::unique_ptr<NativeLintRule>> rules_;
  std::unordered_map<std::string_view, std::size_t> index_;
};

namespace registry {

// The 59 slots, in registry order.
std::span<const RuleSlot> rule_slots() noexcept;

// The process-wide registry, built by its first caller on any thread.
const LintRuleRegistry& default_type_aware_registry();

// One run of a rule on a node that was read: derives the host facts into the node, runs
// `check` with a fresh context and hands over what it reported. A rule that throws (a bug: rules
// never fail) gives a FenroError::Join naming the rule instead of ending the process.
Result<std::vector<LintDiagnostic>> run_rule(const NativeLintRule& rule, LintNode& node);

}  // namespace registry
}  // namespace fenro::lint
