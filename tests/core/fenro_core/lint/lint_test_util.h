#pragma once
// Nodes for the lint tests, written as JSON text.
#include <gtest/gtest.h>

#include <ostream>
#include <string_view>

#include "fenro_core/json.h"
#include "fenro_core/lint/types.h"

namespace fenro::lint {

inline void PrintTo(const TextRange& r, std::ostream* os) { *os << "[" << r.start << ", " << r.end << "]"; }
inline void PrintTo(const LintFix& f, std::ostream* os) {
  *os << "[" << f.range.start << ", " << f.range.end << ", \"" << f.replacement_text << "\"]";
}

}  // namespace fenro::lint

namespace fenro::lint::testing {

inline Result<LintNode> try_node(std::string_view json_text) {
  Result<Json> v = json::parse(json_text);
  if (!v.ok()) return std::move(v).error();
  return read_lint_node(std::move(v).value());
}

// The node of `json_text`; fails the test when it does not read.
inline LintNode node(std::string_view json_text) {
  Result<LintNode> n = try_node(json_text);
  EXPECT_TRUE(n.ok()) << json_text << ": " << (n.ok() ? "" : n.error().to_string());
  return n.ok() ? std::move(n).value() : LintNode{};
}

}  // namespace fenro::lint::testing
