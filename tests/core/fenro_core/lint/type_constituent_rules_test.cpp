// The two rules that follow nested unions and intersections stop at the depth bound: a union
// nested far deeper than any type a person writes (built in C++, since the node reader refuses
// such input) is answered at once, and what lies below the bound counts as no information.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "fenro_core/lint/registry.h"
#include "fenro_core/lint/rules/no_duplicate_type_constituents.h"
#include "fenro_core/lint/rules/no_redundant_type_constituents.h"
#include "fenro_core/lint/walk.h"
#include "lint_test_util.h"

namespace fenro::lint {
namespace {

LintNode keyword(std::string kind, std::uint32_t at) {
  LintNode n;
  n.kind = std::move(kind);
  n.range = {at, at + 6};
  return n;
}

// `string | (string | (... | (string | any)))` with `levels` unions: each level's members are a
// string keyword and the next level; the innermost level holds a string and an any.
LintNode nested_union(std::size_t levels) {
  LintNode inner;
  inner.kind = "TSUnionType";
  inner.child_lists.push_back({"types", {}});
  inner.child_lists[0].second.push_back(keyword("TSStringKeyword", 0));
  inner.child_lists[0].second.push_back(keyword("TSAnyKeyword", 10));
  for (std::size_t i = 1; i < levels; ++i) {
    LintNode outer;
    outer.kind = "TSUnionType";
    outer.child_lists.push_back({"types", {}});
    outer.child_lists[0].second.push_back(keyword("TSStringKeyword", 20));
    outer.child_lists[0].second.push_back(std::move(inner));
    inner = std::move(outer);
  }
  return inner;
}

// Tears a deep tree down level by level, so that the test itself does not recurse that deep.
void dismantle(LintNode& n) {
  std::vector<LintNode> pending;
  pending.push_back(std::move(n));
  while (!pending.empty()) {
    LintNode at = std::move(pending.back());
    pending.pop_back();
    for (auto& [key, list] : at.child_lists) {
      for (LintNode& c : list) pending.push_back(std::move(c));
      list.clear();
    }
  }
}

std::vector<LintDiagnostic> run(std::string_view rule_name, LintNode& node) {
  const NativeLintRule* rule = registry::default_type_aware_registry().find(rule_name);
  EXPECT_NE(rule, nullptr);
  Result<std::vector<LintDiagnostic>> out = registry::run_rule(*rule, node);
  EXPECT_TRUE(out.ok());
  return out.ok() ? std::move(out).value() : std::vector<LintDiagnostic>{};
}

TEST(TypeConstituentRules, PartsWithinTheBoundAreFound) {
  LintNode shallow = nested_union(10);
  auto parts = no_redundant_type_constituents::type_node_part_flags(shallow);
  ASSERT_EQ(parts.size(), 11u);
  EXPECT_EQ(parts.back().flag, no_redundant_type_constituents::TypePartFlag::Any);
  // The outer union's second member holds the any far down: reported there.
  std::vector<LintDiagnostic> found = run("no-redundant-type-constituents", shallow);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].message_id, "overrides");
  // The strings of the nested unions repeat the outer one, each reported once.
  EXPECT_EQ(run("no-duplicate-type-constituents", shallow).size(), 9u);
}

TEST(TypeConstituentRules, NestingBeyondTheBoundIsNoInformation) {
  LintNode deep = nested_union(walk::kMaxDepth * 4);
  auto parts = no_redundant_type_constituents::type_node_part_flags(deep);
  // The strings down to the bound, never the any far below it.
  EXPECT_EQ(parts.size(), walk::kMaxDepth);
  for (const auto& p : parts) EXPECT_EQ(p.flag, no_redundant_type_constituents::TypePartFlag::String);
  EXPECT_TRUE(run("no-redundant-type-constituents", deep).empty());
  // Duplicates are found down to the bound, none below it.
  EXPECT_EQ(run("no-duplicate-type-constituents", deep).size(), walk::kMaxDepth);
  dismantle(deep);
}

}  // namespace
}  // namespace fenro::lint
