/*
 * Checks the walk over a lint tree and the nesting count of type texts, both of which must cope
 * with input 100000 levels deep. The callback steers the walk by what it returns, and the walk's
 * own result tells whether it finished, was stopped, or left something below the bound unvisited.
 * Type texts are measured by their brackets and array suffixes, and those that nest too deeply are
 * filtered out.
 */
#include "fenro_core/lint/walk.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lint_test_util.h"

namespace fenro::lint {
namespace {

using testing::node;

TEST(LintWalk, PreorderChildrenByKeyThenListsInOrder) {
  // `b` is written before `a` and `z` before `y`, yet the visit goes by key. Only the items within
  // one list keep their written order.
  LintNode n = node(R"({"kind": "Root", "range": [0, 9],
    "children": {"b": {"kind": "B", "range": [0, 1], "children": {"x": {"kind": "BX", "range": [0, 1]}}},
                 "a": {"kind": "A", "range": [0, 1]}},
    "childLists": {"z": [{"kind": "Z0", "range": [0, 1]}, {"kind": "Z1", "range": [0, 1]}],
                   "y": [{"kind": "Y0", "range": [0, 1], "childLists": {"k": [{"kind": "Y0K", "range": [0, 1]}]}}]}})");
  std::vector<std::string> seen;
  EXPECT_EQ(walk::for_each_node(n, [&](const LintNode& x, std::size_t depth) {
              seen.push_back(x.kind + ":" + std::to_string(depth));
              return walk::Visit::Descend;
            }),
            walk::WalkEnd::Done);
  EXPECT_EQ(seen, (std::vector<std::string>{"Root:0", "A:1", "B:1", "BX:2", "Y0:1", "Y0K:2", "Z0:1", "Z1:1"}));

  seen.clear();
  // Each node is recorded before the decision about it. Skip leaves out what is below a node, so
  // BX and Y0K are missing while the siblings still come; Stop at Z0 ends everything, so Z1 is not
  // seen.
  EXPECT_EQ(walk::for_each_node(n, [&](const LintNode& x, std::size_t) {
              seen.push_back(x.kind);
              if (x.is("B") || x.is("Y0")) return walk::Visit::Skip;
              return x.is("Z0") ? walk::Visit::Stop : walk::Visit::Descend;
            }),
            walk::WalkEnd::Stopped);
  EXPECT_EQ(seen, (std::vector<std::string>{"Root", "A", "B", "Y0", "Z0"}));
}

// A tree far deeper than the bound, built in C++ (the node reader refuses such input): the
// walk neither recurses nor goes below the bound, and says so.
TEST(LintWalk, DeeperThanTheBoundIsNoInformation) {
  constexpr std::size_t kLevels = 100000;
  auto level = [] {
    LintNode n;
    n.kind = "Level";
    return n;
  };
  LintNode root = level();
  LintNode* at = &root;
  for (std::size_t i = 0; i < kLevels; ++i) {
    at->children.emplace_back("inner", level());
    // The pointer stays valid because each level gets exactly one child, so no vector grows again
    // after its element's address is taken.
    at = &at->children.back().second;
  }
  std::size_t visited = 0;
  std::size_t deepest = 0;
  EXPECT_EQ(walk::for_each_node(root, [&](const LintNode&, std::size_t depth) {
              ++visited;
              deepest = std::max(deepest, depth);
              return walk::Visit::Descend;
            }),
            walk::WalkEnd::TooDeep);
  EXPECT_EQ(deepest, walk::kMaxDepth);
  // The tree has one node per level and the bound is inclusive: depths 0 to `kMaxDepth` make
  // `kMaxDepth` + 1 visits.
  EXPECT_EQ(visited, walk::kMaxDepth + 1);
  // Within the bound the same tree is Done.
  EXPECT_EQ(walk::for_each_node(root, [](const LintNode&, std::size_t) { return walk::Visit::Descend; }, kLevels),
            walk::WalkEnd::Done);
  // Dropping the tree must not recurse either.
  while (!root.children.empty()) {
    // The child is moved to a local first, since it lives inside the vector that the assignment to
    // `root` replaces. Each round then frees one level that no longer has children.
    LintNode next = std::move(root.children.back().second);
    root = std::move(next);
  }
}

TEST(LintWalk, NestingDepthOfTypeTexts) {
  // Five brackets are open around `b`: `<`, `<`, `[`, `{` and `(`. That is deeper than 4 but not
  // deeper than 5.
  EXPECT_FALSE(walk::nests_deeper_than("Map<string, Array<[number, {a: (b)}]>>", 5));
  EXPECT_TRUE(walk::nests_deeper_than("Map<string, Array<[number, {a: (b)}]>>", 4));
  // Each `[]` suffix adds a level although its bracket closes at once, so `a[][]` has depth 2.
  EXPECT_TRUE(walk::nests_deeper_than("a[][]", 1));  // an array of arrays
  EXPECT_FALSE(walk::nests_deeper_than("a[][]", 2));
  // The deepest member decides, not the sum: `a[]` and `b[]` reach 1 each, and `[c[]]` reaches 2.
  EXPECT_FALSE(walk::nests_deeper_than("a[] | b[] | [c[]]", 2));  // not one after another
  EXPECT_TRUE(walk::nests_deeper_than("(a[ ] )[]", 1));
  EXPECT_FALSE(walk::nests_deeper_than("(a[ ] )[]", 2));
  EXPECT_FALSE(walk::nests_deeper_than("'[][][]'", 0));
  EXPECT_FALSE(walk::nests_deeper_than("'((((('", 0));           // quoted
  EXPECT_FALSE(walk::nests_deeper_than(")))(", 1));               // closers below zero change nothing
  EXPECT_TRUE(walk::nests_deeper_than(std::string(100000, '['), walk::kMaxDepth));
  // Exactly `kMaxDepth` open brackets still lie within the bound.
  EXPECT_FALSE(walk::nests_deeper_than(std::string(walk::kMaxDepth, '<'), walk::kMaxDepth));
  std::string arrays = "any";
  for (int i = 0; i < 100000; ++i) arrays += "[]";
  EXPECT_TRUE(walk::nests_deeper_than(arrays, walk::kMaxDepth));

  const std::vector<std::string> texts{"string", std::string(100000, '['), "number[]"};
  // Only the text that is too deep is dropped; the others stay in order.
  EXPECT_EQ(walk::texts_within_bound(texts), (std::vector<std::string_view>{"string", "number[]"}));
  EXPECT_TRUE(walk::some_text_beyond_bound(texts));
  EXPECT_FALSE(walk::some_text_beyond_bound({"string", "Array<number>"}));
}

}  // namespace
}  // namespace fenro::lint
