// Rules over subtrees deeper than any analysis follows: they finish without exhausting the stack
// and treat what lies beyond the bound as no information. Trees this deep cannot come through
// the node reader, so they are built here directly.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "fenro_core/lint/registry.h"
#include "fenro_core/lint/rules/no_redundant_type_constituents.h"
#include "fenro_core/lint/walk.h"

namespace fenro::lint {
namespace {

constexpr std::size_t kBeyond = walk::kMaxDepth + 100;
constexpr std::size_t kFarBeyond = 5000;

LintNode leaf(std::string kind, std::vector<std::string> type_texts = {}) {
  LintNode n;
  n.kind = std::move(kind);
  n.range = {1, 2};
  n.type_texts = std::move(type_texts);
  return n;
}

// `inner` wrapped `levels` times in nodes of `kind`, each holding the one below under `key`.
LintNode nest(LintNode inner, std::size_t levels, const std::string& kind, const std::string& key) {
  for (std::size_t i = 0; i < levels; ++i) {
    LintNode parent = leaf(kind);
    parent.children.emplace_back(key, std::move(inner));
    inner = std::move(parent);
  }
  return inner;
}

// The same through a one-element list under `key`.
LintNode nest_in_list(LintNode inner, std::size_t levels, const std::string& kind, const std::string& key) {
  for (std::size_t i = 0; i < levels; ++i) {
    LintNode parent = leaf(kind);
    parent.child_lists.emplace_back(key, std::vector<LintNode>{});
    parent.child_lists.back().second.push_back(std::move(inner));
    inner = std::move(parent);
  }
  return inner;
}

LintNode with_child(LintNode parent, std::string key, LintNode child) {
  parent.children.emplace_back(std::move(key), std::move(child));
  return parent;
}

std::size_t reports(std::string_view rule_name, LintNode node) {
  const NativeLintRule* rule = registry::default_type_aware_registry().find(rule_name);
  EXPECT_NE(rule, nullptr) << rule_name;
  if (!rule) return 0;
  Result<std::vector<LintDiagnostic>> out = registry::run_rule(*rule, node);
  EXPECT_TRUE(out.ok());
  return out.ok() ? out.value().size() : 0;
}

LintNode async_function(LintNode body) {
  LintNode f = leaf("FunctionDeclaration");
  f.fields["async"] = true;
  return with_child(std::move(f), "body", std::move(body));
}

TEST(DeepSubtree, RequireAwaitReportsOnlyWhatItCouldSearch) {
  // Nothing awaits within reach: reported.
  EXPECT_EQ(reports("require-await", async_function(nest(leaf("CallExpression"), 10, "LabeledStatement", "body"))), 1u);
  // An await beyond the bound, or nothing at all there: the body tells nothing, no report.
  EXPECT_EQ(reports("require-await", async_function(nest(leaf("AwaitExpression"), kBeyond, "LabeledStatement", "body"))), 0u);
  EXPECT_EQ(reports("require-await", async_function(nest(leaf("CallExpression"), kBeyond, "LabeledStatement", "body"))), 0u);
}

TEST(DeepSubtree, ConsistentReturnNeedsEveryReturn) {
  LintNode with_value = with_child(leaf("ReturnStatement"), "argument", leaf("Literal", {"number"}));
  auto function = [&](std::size_t depth) {
    LintNode body = leaf("BlockStatement");
    body.child_lists.emplace_back("body", std::vector<LintNode>{});
    body.child_lists.back().second.push_back(with_value);
    body.child_lists.back().second.push_back(nest(leaf("ReturnStatement"), depth, "BlockStatement", "x"));
    return with_child(leaf("FunctionDeclaration"), "body", std::move(body));
  };
  EXPECT_EQ(reports("consistent-return", function(10)), 1u);
  EXPECT_EQ(reports("consistent-return", function(kBeyond)), 0u);
}

TEST(DeepSubtree, StrictVoidReturnKeepsTheReturnsItFound) {
  LintNode bad = with_child(leaf("ReturnStatement"), "argument", leaf("Literal", {"number"}));
  LintNode body = leaf("BlockStatement");
  body.child_lists.emplace_back("body", std::vector<LintNode>{bad, nest(bad, kBeyond, "BlockStatement", "x")});
  LintNode fn = with_child(leaf("ArrowFunctionExpression"), "body", std::move(body));
  fn.fields["__voidReturnExpected"] = true;
  fn.fields["__functionApparentReturnTypeTexts"] = Json::array({"number"});
  LintNode call = leaf("CallExpression");
  call.child_lists.emplace_back("arguments", std::vector<LintNode>{});
  call.child_lists.back().second.push_back(std::move(fn));
  EXPECT_EQ(reports("strict-void-return", std::move(call)), 1u);
}

TEST(DeepSubtree, RecursiveRulesStopAtTheBound) {
  // A promise at the bottom of thousands of sequence, logical and conditional levels.
  LintNode promise = leaf("Identifier", {"Promise<void>"});
  auto statement = [&](std::size_t levels) {
    return with_child(leaf("ExpressionStatement"), "expression",
                      nest_in_list(promise, levels, "SequenceExpression", "expressions"));
  };
  EXPECT_EQ(reports("no-floating-promises", statement(10)), 1u);
  EXPECT_EQ(reports("no-floating-promises", statement(kFarBeyond)), 0u);

  LintNode logical = nest(promise, kFarBeyond, "LogicalExpression", "left");
  EXPECT_EQ(reports("no-misused-promises", with_child(leaf("IfStatement"), "test", std::move(logical))), 0u);
  EXPECT_EQ(reports("no-misused-promises",
                    with_child(leaf("IfStatement"), "test", nest(promise, 10, "LogicalExpression", "left"))),
            1u);

  LintNode conditional = nest(promise, kFarBeyond, "ConditionalExpression", "alternate");
  LintNode ret = with_child(leaf("ReturnStatement"), "argument", std::move(conditional));
  ret.fields["__inAsyncScope"] = true;
  ret.fields["__ruleOptions"] = Json::array({"always"});
  EXPECT_EQ(reports("return-await", ret), 0u);
  ret.children.front().second = nest(promise, 10, "ConditionalExpression", "alternate");
  EXPECT_EQ(reports("return-await", ret), 1u);
}

// `string | (string | (... | (string | any)))`: `levels` unions, each of a string and the next,
// the innermost of a string and an any.
LintNode nested_union(std::size_t levels) {
  LintNode inner = leaf("TSUnionType");
  inner.child_lists.emplace_back("types", std::vector<LintNode>{leaf("TSStringKeyword"), leaf("TSAnyKeyword")});
  for (std::size_t i = 1; i < levels; ++i) {
    LintNode outer = leaf("TSUnionType");
    outer.child_lists.emplace_back("types", std::vector<LintNode>{});
    outer.child_lists.back().second.push_back(leaf("TSStringKeyword"));
    outer.child_lists.back().second.push_back(std::move(inner));
    inner = std::move(outer);
  }
  return inner;
}

TEST(DeepSubtree, NestedUnionsAreFollowedToTheBound) {
  using no_redundant_type_constituents::TypePartFlag;
  // Within reach: the any far down overrides the union; every nested string repeats the first.
  LintNode shallow = nested_union(10);
  auto parts = no_redundant_type_constituents::type_node_part_flags(shallow);
  ASSERT_EQ(parts.size(), 11u);
  EXPECT_EQ(parts.back().flag, TypePartFlag::Any);
  EXPECT_EQ(reports("no-redundant-type-constituents", shallow), 1u);
  EXPECT_EQ(reports("no-duplicate-type-constituents", shallow), 9u);

  // Beyond the bound: the strings down to it count, the any below it is never seen.
  LintNode deep = nested_union(kFarBeyond);
  parts = no_redundant_type_constituents::type_node_part_flags(deep);
  EXPECT_EQ(parts.size(), walk::kMaxDepth);
  for (const auto& p : parts) EXPECT_EQ(p.flag, TypePartFlag::String);
  EXPECT_EQ(reports("no-redundant-type-constituents", deep), 0u);
  EXPECT_EQ(reports("no-duplicate-type-constituents", deep), walk::kMaxDepth);
}

}  // namespace
}  // namespace fenro::lint
