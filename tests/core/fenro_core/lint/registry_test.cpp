/*
 * Holds the slot table and the default registry against each other. The slot table fixes each
 * rule's name, order and flags; the registry must give a rule of the same name and flags for every
 * slot that has a maker, at the matching position. The registry comes from a function that returns
 * the same object on each call, so the tests only read it and can run in any order.
 */
#include "fenro_core/lint/registry.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "fenro_core/json.h"

namespace fenro::lint {
namespace {

TEST(RuleSlots, FixedOrderOfTheFiftyNineNames) {
  auto slots = registry::rule_slots();
  // A fatal check, because the fixed indices below reach up to 58 and would read past a shorter
  // table.
  ASSERT_EQ(slots.size(), 59u);
  EXPECT_EQ(slots[10].name, "await-thenable");
  EXPECT_EQ(slots[0].name, "consistent-return");
  EXPECT_EQ(slots[58].name, "use-unknown-in-catch-callback-variable");
  // Ascending byte order apart from await-thenable; no name twice.
  std::set<std::string_view> seen;
  // An empty view sorts before every non-empty name, so the comparison also holds for slot 0.
  std::string_view previous;
  for (std::size_t i = 0; i < slots.size(); ++i) {
    EXPECT_TRUE(seen.insert(slots[i].name).second) << slots[i].name;
    // Leaving before previous is updated means slot 11 is compared with slot 9.
    if (i == 10) continue;
    EXPECT_LT(previous, slots[i].name) << i;
    previous = slots[i].name;
  }
}

// Every rule that exists answers the name, flags and bridge of its slot.
TEST(RuleSlots, RulesMatchTheirSlots) {
  const LintRuleRegistry& reg = registry::default_type_aware_registry();
  // Counts only slots that have a maker, so a slot without one leaves no gap in the positions.
  std::size_t expected_position = 0;
  for (const RuleSlot& slot : registry::rule_slots()) {
    if (!slot.make) continue;
    const NativeLintRule* rule = reg.find(slot.name);
    ASSERT_NE(rule, nullptr) << slot.name;
    EXPECT_EQ(rule->name(), slot.name);
    EXPECT_EQ(rule->has_suggestions(), slot.has_suggestions) << slot.name;
    EXPECT_EQ(rule->requires_type_texts(), slot.requires_type_texts) << slot.name;
    EXPECT_EQ(rule->bridge_requirements(), context::bridge_requirements_for_rule(slot.name, slot.requires_type_texts))
        << slot.name;
    EXPECT_FALSE(rule->messages().empty()) << slot.name;
    EXPECT_FALSE(rule->listeners().empty()) << slot.name;
    EXPECT_FALSE(rule->docs_description().empty()) << slot.name;
    EXPECT_EQ(reg.position(slot.name), expected_position++);
  }
  EXPECT_EQ(reg.rules().size(), expected_position);
}

// The registry is full: every slot has its rule, at the slot's own position.
TEST(LintRuleRegistry, EverySlotHasItsRule) {
  const LintRuleRegistry& reg = registry::default_type_aware_registry();
  auto slots = registry::rule_slots();
  // The loop indexes rules() by slot number, so the sizes must agree first.
  ASSERT_EQ(reg.rules().size(), slots.size());
  for (std::size_t i = 0; i < slots.size(); ++i) {
    EXPECT_NE(slots[i].make, nullptr) << slots[i].name;
    EXPECT_EQ(reg.position(slots[i].name), i) << slots[i].name;
    EXPECT_EQ(reg.rules()[i]->name(), slots[i].name);
  }
}

TEST(LintRuleRegistry, ExactLookupOnly) {
  const LintRuleRegistry& reg = registry::default_type_aware_registry();
  ASSERT_NE(reg.find("no-floating-promises"), nullptr);
  EXPECT_EQ(reg.find("No-Floating-Promises"), nullptr);
  EXPECT_EQ(reg.find("no-floating-promises "), nullptr);
  EXPECT_EQ(reg.find(""), nullptr);
  // Slots whose rule does not exist yet are not in the registry.
  for (const RuleSlot& slot : registry::rule_slots()) {
    if (!slot.make) {
      EXPECT_EQ(reg.find(slot.name), nullptr) << slot.name;
    }
  }
}

TEST(LintRuleRegistry, BuiltOnceAndShared) {
  const LintRuleRegistry& a = registry::default_type_aware_registry();
  const LintRuleRegistry& b = registry::default_type_aware_registry();
  EXPECT_EQ(&a, &b);
  ASSERT_FALSE(a.rules().empty());
  EXPECT_EQ(a.rules()[0].get(), b.rules()[0].get());
}

}  // namespace
}  // namespace fenro::lint
