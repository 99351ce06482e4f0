// The LintNode reader over arbitrary JSON, then the accessors the rules use and the host-fact
// derivation that runs before every rule: a node that reads has sorted, unique child keys, is
// no deeper than the limit, and answers every accessor; a node that does not read fails with
// a reading error.
#include <string>

#include "fenro_core/json.h"
#include "fenro_core/lint/host_facts.h"
#include "fenro_core/lint/types.h"
#include "fuzz_target.h"

namespace {

using fenro::fuzz::check;
using fenro::lint::LintNode;

void walk(const LintNode& node, std::size_t depth) {
  check(depth <= fenro::lint::kMaxNodeDepth, "node depth within the limit");
  for (std::size_t i = 1; i < node.children.size(); ++i) {
    check(node.children[i - 1].first < node.children[i].first, "children sorted, unique");
  }
  for (std::size_t i = 1; i < node.child_lists.size(); ++i) {
    check(node.child_lists[i - 1].first < node.child_lists[i].first, "child lists sorted, unique");
  }
  for (const auto& [key, child] : node.children) {
    check(node.child(key) == &child, "child by key");
    walk(child, depth + 1);
  }
  for (const auto& [key, list] : node.child_lists) {
    check(node.child_list(key).size() == list.size(), "child list by key");
    for (const LintNode& child : list) walk(child, depth + 1);
  }
  for (const auto& [key, value] : node.fields) {
    check(node.field(key) == &value, "field by key");
    (void)node.field_str(key);
    (void)node.field_bool(key);
    (void)node.field_f64(key);
    auto text = node.field_stringish(key);
    check(text.has_value() == (value.is_string() || value.is_boolean() || value.is_number()), "stringish kinds");
  }
}

}  // namespace

FENRO_FUZZ_TARGET(lint_node) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  fenro::Result<fenro::Json> value = fenro::json::parse(text);
  if (!value.ok()) return 0;
  fenro::Result<LintNode> node = fenro::lint::read_lint_node(std::move(*value));
  if (!node.ok()) {
    check(node.error().kind() == fenro::FenroError::Kind::Json, "reading error kind");
    return 0;
  }
  walk(*node, 0);
  fenro::lint::host_facts::derive_host_facts(*node);
  walk(*node, 0);
  return 0;
}
