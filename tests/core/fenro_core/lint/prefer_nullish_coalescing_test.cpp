// The test forms and the expression similarity behind prefer-nullish-coalescing.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "expression_tree.h"
#include "fenro_core/lint/rules/prefer_nullish_coalescing.h"
#include "lint_test_util.h"

namespace fenro::lint::prefer_nullish_coalescing {
namespace {

using testing::expression_tree;

// The nodes are the left and right sides of each comparison in source order, so "a === null || a
// === undefined" lists a, null, a, undefined. One loose comparison is enough to make the joined
// kind loose. The equality pairs join by || and the inequality pairs by &&; the strict equality
// pair joined by && has no kind.
TEST(NullishCoalescing, FormsOfATest) {
  struct Case {
    const char* test;
    std::optional<NullishTestKind> kind;
    std::vector<std::string> nodes;
  };
  const Case cases[] = {
      {"a", NullishTestKind::PlainTest, {}},
      {"a.b!", NullishTestKind::PlainTest, {}},
      {"!a.b", NullishTestKind::NegatedTest, {}},
      {"!f()", std::nullopt, {}},
      {"-a", std::nullopt, {}},
      {"a == null", NullishTestKind::LooseEqualTest, {"a", "null"}},
      {"a! === undefined", NullishTestKind::StrictEqualTest, {"a", "undefined"}},
      {"a != b", NullishTestKind::LooseNotEqualTest, {"a", "b"}},
      {"a !== null", NullishTestKind::StrictNotEqualTest, {"a", "null"}},
      {"a < b", std::nullopt, {}},
      {"a === null || a === undefined", NullishTestKind::StrictEqualTest, {"a", "null", "a", "undefined"}},
      {"a == null || a === undefined", NullishTestKind::LooseEqualTest, {"a", "null", "a", "undefined"}},
      {"a !== null && a != undefined", NullishTestKind::LooseNotEqualTest, {"a", "null", "a", "undefined"}},
      {"a !== null && a !== undefined", NullishTestKind::StrictNotEqualTest, {"a", "null", "a", "undefined"}},
      {"a === null && a === undefined", std::nullopt, {}},
      {"null == undefined || a == null", std::nullopt, {}},
      {"a == null || b", std::nullopt, {}},
      {"f()", std::nullopt, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.test);
    // The result points at nodes inside this tree, so the tree needs a name and must live as long
    // as t.
    LintNode test = expression_tree(c.test);
    std::optional<NullishTest> t = operator_and_test_nodes(test);
    ASSERT_EQ(t.has_value(), c.kind.has_value());
    if (!t) continue;
    EXPECT_EQ(t->kind, *c.kind);
    std::vector<std::string> texts;
    for (const LintNode* n : t->nodes) texts.push_back(n->text.value_or("?"));
    EXPECT_EQ(texts, c.nodes);
  }
}

// A non-null mark and an optional access are seen through, but a cast is not: "a!" matches "a",
// "(a as T)" does not. A call is not similar even to the same call, and the literal keys 0 and '0'
// stay different.
TEST(NullishCoalescing, SimilarExpressions) {
  struct Case {
    const char* a;
    const char* b;
    bool similar;
  };
  const Case cases[] = {
      {"a", "a", true},          {"a", "b", false},          {"a!", "a", true},         {"a?.b", "a.b", true},
      {"this.x", "this.x", true}, {"a[0]", "a[0]", true},    {"a[0]", "a['0']", false}, {"a.b", "a[b]", false},
      {"a.b", "a.c", false},     {"f()", "f()", false},      {"(a as T)", "a", false},  {"null", "null", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    EXPECT_EQ(are_nodes_similar(expression_tree(c.a), expression_tree(c.b)), c.similar);
  }
  // `null` needs both its source text and its value.
  EXPECT_TRUE(is_null_literal(expression_tree("null")));
  EXPECT_FALSE(is_null_literal(testing::node(R"({"kind": "Literal", "range": [0, 4], "fields": {"value": null}})")));
}

// Members nested far deeper than the node reader admits: no recursion without bound, and what
// lies below the bound is not similar.
TEST(NullishCoalescing, DeepMembersAreNotSimilar) {
  // Both chains come from the same builder with the same depth, so the false below is the answer
  // of the depth bound and not of a difference between them.
  LintNode a = testing::deep_member_chain(20000);
  LintNode b = testing::deep_member_chain(20000);
  EXPECT_FALSE(are_nodes_similar(a, b));
  EXPECT_TRUE(is_member_access_like(a));
  // Destroying nodes nested this deep through their children would recurse once per level, so the
  // trees are handed to the helper instead of being left to the end of the scope.
  testing::drop_deep_tree(std::move(a));
  testing::drop_deep_tree(std::move(b));
}

}  // namespace
}  // namespace fenro::lint::prefer_nullish_coalescing
