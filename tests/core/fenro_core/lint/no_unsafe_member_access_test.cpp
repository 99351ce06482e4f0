// no-unsafe-member-access over a whole chain, each access visited as a host visits it: the
// subtree cut to the rule's own bridge, type texts only inside its band.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "expression_tree.h"
#include "fenro_core/lint/registry.h"

namespace fenro::lint {
namespace {

bool within(const std::optional<NodeMetadataDepth>& band, std::size_t depth) {
  return band && band->min_depth <= depth && depth <= band->max_depth;
}

// What the host sends for `node` under `bridge`.
LintNode bridged(const LintNode& node, const BridgeRequirements& bridge, std::size_t depth = 0) {
  LintNode out = node;
  if (!within(bridge.type_texts, depth)) out.type_texts.clear();
  if (!within(bridge.property_names, depth)) out.property_names.clear();
  if (!within(bridge.text, depth)) out.text.reset();
  if (depth >= bridge.max_depth) {
    out.children.clear();
    out.child_lists.clear();
    return out;
  }
  for (auto& [key, child] : out.children) child = bridged(child, bridge, depth + 1);
  for (auto& [key, list] : out.child_lists) {
    for (LintNode& item : list) item = bridged(item, bridge, depth + 1);
  }
  return out;
}

TEST(NoUnsafeMemberAccess, AnAnyChainIsReportedOnceOnItsFirstLink) {
  const std::string source = "x.a.b.c.d.e.f.g";
  LintNode chain = testing::expression_tree(source);
  // Every link of the chain is typed any, as the checker types the accesses on an any value.
  std::vector<const LintNode*> accesses;
  std::function<void(LintNode&)> type_any = [&](LintNode& n) {
    if (n.is("MemberExpression") || (n.is("Identifier") && n.field_str("name") == "x")) n.type_texts = {"any"};
    for (auto& [key, child] : n.children) type_any(child);
  };
  type_any(chain);
  std::function<void(const LintNode&)> collect = [&](const LintNode& n) {
    if (n.is("MemberExpression")) accesses.push_back(&n);
    for (const auto& [key, child] : n.children) collect(child);
  };
  collect(chain);
  ASSERT_EQ(accesses.size(), 7u);

  const NativeLintRule* rule = registry::default_type_aware_registry().find("no-unsafe-member-access");
  ASSERT_NE(rule, nullptr);
  std::vector<LintDiagnostic> all;
  for (const LintNode* access : accesses) {
    LintNode sent = bridged(*access, rule->bridge_requirements());
    Result<std::vector<LintDiagnostic>> run = registry::run_rule(*rule, sent);
    ASSERT_TRUE(run.ok());
    all.insert(all.end(), run->begin(), run->end());
  }
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].message_id, "unsafeMemberExpression");
  EXPECT_EQ(source.substr(all[0].range.start, all[0].range.end - all[0].range.start), "a");
}

}  // namespace
}  // namespace fenro::lint
