// What the fixtures cannot show for the preference rules: analyses over trees deeper than the
// node reader lets through (built here in C++), which must neither exhaust the stack nor look
// below the walk bound.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "fenro_core/lint/rules/prefer_return_this_type.h"
#include "fenro_core/lint/rules/prefer_string_starts_ends_with.h"
#include "fenro_core/lint/walk.h"

namespace fenro::lint {
namespace {

LintNode make(std::string kind, std::uint32_t start = 0, std::uint32_t end = 0) {
  LintNode n;
  n.kind = std::move(kind);
  n.range = {start, end};
  return n;
}

// `levels` nodes of `kind` in a row, each holding the next under `key`, and `leaf` at the bottom.
LintNode nest(std::size_t levels, const std::string& kind, const std::string& key, LintNode leaf) {
  LintNode out = std::move(leaf);
  for (std::size_t i = 0; i < levels; ++i) {
    LintNode outer = make(kind);
    outer.children.emplace_back(key, std::move(out));
    out = std::move(outer);
  }
  return out;
}

// Takes a deep tree apart level by level, so that the test's own clean-up does not recurse.
void drop(LintNode& root) {
  while (!root.children.empty()) {
    LintNode next = std::move(root.children.back().second);
    root = std::move(next);
  }
}

LintNode class_reference(const std::string& name) {
  LintNode id = make("Identifier", 5, 8);
  id.fields["name"] = name;
  LintNode ref = make("TSTypeReference", 5, 8);
  ref.children.emplace_back("typeName", std::move(id));
  return ref;
}

TEST(PreferReturnThisType, ParenthesesDeeperThanTheBoundNameNothing) {
  LintNode shallow = nest(100, "TSParenthesizedType", "typeAnnotation", class_reference("Foo"));
  const LintNode* found = prefer_return_this_type::try_get_name_in_type_node("Foo", shallow);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->kind, "TSTypeReference");
  EXPECT_EQ(prefer_return_this_type::try_get_name_in_type_node("Bar", shallow), nullptr);

  LintNode deep = nest(walk::kMaxDepth + 10, "TSParenthesizedType", "typeAnnotation", class_reference("Foo"));
  EXPECT_EQ(prefer_return_this_type::try_get_name_in_type_node("Foo", deep), nullptr);
  drop(shallow);
  drop(deep);
}

TEST(PreferReturnThisType, ReturnsBelowTheBoundAreNotSeen) {
  auto return_this = [] {
    LintNode r = make("ReturnStatement");
    r.children.emplace_back("argument", make("ThisExpression"));
    return r;
  };
  LintNode near = nest(50, "BlockStatement", "body", return_this());
  EXPECT_TRUE(prefer_return_this_type::any_return_is_this_expression(near));
  LintNode far = nest(walk::kMaxDepth + 10, "BlockStatement", "body", return_this());
  EXPECT_FALSE(prefer_return_this_type::any_return_is_this_expression(far));
  // The search does not enter nested functions, however shallow.
  LintNode nested = nest(3, "BlockStatement", "body", nest(1, "FunctionExpression", "body", return_this()));
  EXPECT_FALSE(prefer_return_this_type::any_return_is_this_expression(nested));
  drop(near);
  drop(far);
  drop(nested);
}

// same_expression follows member chains in a loop: a chain of many thousand links costs no
// stack, and a difference at its root still shows.
TEST(PreferStringStartsEndsWith, LongMemberChainsCompareWithoutRecursion) {
  auto chain = [](std::size_t links, const std::string& root_name) {
    LintNode object = make("Identifier");
    object.fields["name"] = root_name;
    for (std::size_t i = 0; i < links; ++i) {
      LintNode property = make("Identifier");
      property.fields["name"] = "p";
      LintNode member = make("MemberExpression");
      member.fields["computed"] = false;
      member.children.emplace_back("object", std::move(object));
      member.children.emplace_back("property", std::move(property));
      object = std::move(member);
    }
    return object;
  };
  constexpr std::size_t kLinks = 20000;
  LintNode a = chain(kLinks, "a");
  LintNode b = chain(kLinks, "a");
  LintNode c = chain(kLinks, "c");
  EXPECT_TRUE(prefer_string_starts_ends_with::same_expression(a, b));
  EXPECT_FALSE(prefer_string_starts_ends_with::same_expression(a, c));
  for (LintNode* n : {&a, &b, &c}) {
    // Children are sorted by key: "object" first.
    while (!n->children.empty()) {
      LintNode next = std::move(n->children.front().second);
      *n = std::move(next);
    }
  }
}

}  // namespace
}  // namespace fenro::lint
