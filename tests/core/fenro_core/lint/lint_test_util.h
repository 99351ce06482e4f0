#pragma once
// Nodes for the lint tests, written as JSON text. Every node is read both ways the engine reads
// nodes: from its JSON value, and from the tape a walk over the same JavaScript value writes
// (fenro_core/lint/node_tape.h), which must read to the same node or refuse where the reader of
// JSON values refuses.
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "fenro_core/json.h"
#include "fenro_core/lint/node_tape.h"
#include "fenro_core/lint/types.h"

namespace fenro::lint {

inline void PrintTo(const TextRange& r, std::ostream* os) { *os << "[" << r.start << ", " << r.end << "]"; }
inline void PrintTo(const LintFix& f, std::ostream* os) {
  *os << "[" << f.range.start << ", " << f.range.end << ", \"" << f.replacement_text << "\"]";
}

}  // namespace fenro::lint

namespace fenro::lint::testing {

// The tape the walk writes for the JavaScript value of a JSON value (numbers as doubles, the
// node's own keys as their ops), with the storage its view points into.
struct Tape {
  std::vector<std::uint32_t> ops;
  std::vector<double> nums;
  std::string text;
  bool ascii = true;

  NodeTape view() const { return NodeTape{ops, nums, text, ascii}; }

  void string(std::string_view s) {
    std::uint32_t units = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
      const auto c = static_cast<unsigned char>(s[i]);
      if (c >= 0x80) ascii = false;
      if ((c & 0xC0) != 0x80) units += c >= 0xF0 ? 2 : 1;
    }
    ops.push_back(units << NodeTape::kShift | NodeTape::String);
    text += s;
  }

  void key(std::string_view k) {
    for (std::size_t i = 0; i < std::size(kTapeKeys); ++i) {
      if (kTapeKeys[i] == k) {
        ops.push_back(static_cast<std::uint32_t>(i) << NodeTape::kShift | NodeTape::Key);
        return;
      }
    }
    string(k);
  }

  void value(const Json& v) {
    switch (v.type()) {
      case Json::value_t::string: string(v.get_ref<const std::string&>()); break;
      case Json::value_t::number_unsigned:
      case Json::value_t::number_integer:
      case Json::value_t::number_float:
        ops.push_back(NodeTape::Number);
        nums.push_back(v.get<double>());
        break;
      case Json::value_t::boolean: ops.push_back(v.get<bool>() ? NodeTape::True : NodeTape::False); break;
      case Json::value_t::array:
        ops.push_back(NodeTape::Array);
        ops.push_back(static_cast<std::uint32_t>(v.size()));
        for (const Json& e : v) value(e);
        break;
      case Json::value_t::object:
        ops.push_back(static_cast<std::uint32_t>(v.size()) << NodeTape::kShift | NodeTape::Object);
        for (const auto& [k, e] : v.items()) {
          key(k);
          value(e);
        }
        break;
      default: ops.push_back(NodeTape::Null); break;
    }
  }
};

inline Tape tape_of(const Json& v) {
  Tape t;
  t.value(v);
  return t;
}

inline bool same_node(const LintNode& a, const LintNode& b) {
  auto same_lists = [](const std::vector<LintNode>& x, const std::vector<LintNode>& y) {
    if (x.size() != y.size()) return false;
    for (std::size_t i = 0; i < x.size(); ++i) {
      if (!same_node(x[i], y[i])) return false;
    }
    return true;
  };
  if (a.kind != b.kind || a.range != b.range || a.text != b.text || a.type_texts != b.type_texts ||
      a.property_names != b.property_names || a.fields != b.fields || a.children.size() != b.children.size() ||
      a.child_lists.size() != b.child_lists.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.children.size(); ++i) {
    if (a.children[i].first != b.children[i].first || !same_node(a.children[i].second, b.children[i].second)) return false;
  }
  for (std::size_t i = 0; i < a.child_lists.size(); ++i) {
    if (a.child_lists[i].first != b.child_lists[i].first || !same_lists(a.child_lists[i].second, b.child_lists[i].second)) {
      return false;
    }
  }
  return true;
}

// The tape of `v` stands for its value, and reads the direct way exactly where the reader of
// JSON values reads that value, to the same node.
inline void expect_tape_reads_alike(const Json& v) {
  const Tape tape = tape_of(v);
  std::optional<Json> value = tape_value(tape.view());
  ASSERT_TRUE(value.has_value()) << json::dump(v);
  Result<LintNode> by_value = read_lint_node(Json(*value));
  LintNode direct;
  const bool read = read_plain_lint_node(tape.view(), direct);
  EXPECT_EQ(read, by_value.ok()) << json::dump(v) << (by_value.ok() ? "" : ": " + by_value.error().to_string());
  if (read && by_value.ok()) {
    EXPECT_TRUE(same_node(direct, by_value.value())) << json::dump(v);
  }
}

inline Result<LintNode> try_node(std::string_view json_text) {
  Result<Json> v = json::parse(json_text);
  if (!v.ok()) return std::move(v).error();
  expect_tape_reads_alike(v.value());
  return read_lint_node(std::move(v).value());
}

// The node of `json_text`; fails the test when it does not read.
inline LintNode node(std::string_view json_text) {
  Result<LintNode> n = try_node(json_text);
  EXPECT_TRUE(n.ok()) << json_text << ": " << (n.ok() ? "" : n.error().to_string());
  return n.ok() ? std::move(n).value() : LintNode{};
}

}  // namespace fenro::lint::testing
