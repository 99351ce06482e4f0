#pragma once
// A bounded walk over a node's subtree, and the depth bound of every recursive analysis in the
// rules (over nodes or over type texts).
//
// The host decides how deep it serialises a subtree, and a type text may nest brackets without
// end (100,000 "[" in a row). A recursion that follows either without a bound can exhaust the
// stack and end the host process. So every walk over nodes and every recursion over type texts
// stops at kMaxDepth levels, and what lies deeper counts as no information: the analysis answers
// as if the deeper part were absent (no report, "not narrowing", SimpleType::Other), never with a
// guess.
//
// for_each_node visits the root and its subtree in preorder, in the order the host's data
// gives: first every child of `children` (in key order), then every element of every list of
// `childLists` (lists in key order, elements in order). The visitor answers, for each node:
//   Visit::Descend   go on into its children
//   Visit::Skip      leave its subtree out, go on with its next sibling
//   Visit::Stop      end the walk
// The walk needs no recursion, whatever the depth. Its result says how it ended; TooDeep means
// that a node below the bound was reached and not visited (the rest of the tree was still
// walked), so a rule that needs the whole subtree treats the answer as no information.
//
//   bool returns_this = false;
//   walk::for_each_node(body, [&](const LintNode& n, std::size_t depth) {
//     if (is_function(n)) return walk::Visit::Skip;     // not into nested functions
//     if (n.is("ReturnStatement")) { returns_this |= ...; return walk::Visit::Skip; }
//     return walk::Visit::Descend;
//   });
#include <cstddef>
#include <utility>
#include <vector>

#include "fenro_core/lint/types.h"
#include "fenro_core/utils/split.h"
#include "fenro_core/utils/text_list.h"

namespace fenro::lint::walk {

// Levels below the starting node (or nested brackets of a type text) that an analysis follows.
inline constexpr std::size_t kMaxDepth = 512;

// True when a type text nests more than `levels` deep at some point: the open brackets ("(",
// "[", "{", "<", outside quotes, as split::Nesting counts them) plus the array suffixes "[]" in
// a row just before that point (`T[][]` nests two levels, `(T[])[]` too). One pass: a
// recursive analysis asks first and answers "no information" instead of descending.
bool nests_deeper_than(std::string_view text, std::size_t levels) noexcept;

// The texts of the list that nest at most kMaxDepth levels, in order; and whether some text
// nests deeper. Views into the list's storage.
std::vector<std::string_view> texts_within_bound(TextList texts);
bool some_text_beyond_bound(TextList texts) noexcept;

enum class Visit { Descend, Skip, Stop };
enum class WalkEnd { Done, Stopped, TooDeep };

// Visits `root` (depth 0) and the nodes below it down to depth `max_depth`; `visit(node, depth)`
// returns a Visit.
template <class F>
WalkEnd for_each_node(const LintNode& root, F&& visit, std::size_t max_depth = kMaxDepth) {
  struct Pending {
    const LintNode* node;
    std::size_t depth;
  };
  std::vector<Pending> stack;
  stack.push_back({&root, 0});
  bool too_deep = false;
  while (!stack.empty()) {
    Pending at = stack.back();
    stack.pop_back();
    if (at.depth > max_depth) {
      too_deep = true;
      continue;
    }
    Visit v = visit(*at.node, at.depth);
    if (v == Visit::Stop) return WalkEnd::Stopped;
    if (v == Visit::Skip) continue;
    // Pushed in reverse, so that they come off the stack in the host's order.
    const LintNode& n = *at.node;
    for (auto list = n.child_lists.rbegin(); list != n.child_lists.rend(); ++list) {
      for (auto e = list->second.rbegin(); e != list->second.rend(); ++e) stack.push_back({&*e, at.depth + 1});
    }
    for (auto c = n.children.rbegin(); c != n.children.rend(); ++c) stack.push_back({&c->second, at.depth + 1});
  }
  return too_deep ? WalkEnd::TooDeep : WalkEnd::Done;
}

}  // namespace fenro::lint::walk
