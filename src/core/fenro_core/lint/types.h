#pragma once
// The records of the lint engine: the syntax node the host sends (LintNode and its TextRange),
// what a rule reports (LintDiagnostic, LintSuggestion, LintFix) and how a rule describes itself
// to the host (RuleMeta, BridgeRequirements, NodeMetadataDepth).
//
// The engine never sees source code. The host walks its own tree and sends, per visited node,
// that node with a bounded subtree: kinds, ranges, plain attributes and host facts in `fields`,
// and the checker's type texts. Offsets are the host's; the engine only compares and copies them.
//
//   FENRO_TRY(LintNode node, read_lint_node(std::move(json_value)));
//   if (const LintNode* callee = node.child("callee")) { ... }
//   for (const LintNode& arg : node.child_list("arguments")) { ... }
//   std::optional<std::string_view> op = node.field_str("operator");
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "fenro_core/error.h"
#include "fenro_core/lint/saturate.h"
#include "fenro_core/record.h"
#include "fenro_core/rpc.h"

namespace fenro::lint {

// An offset range in the host's source text. Read from {"start", "end"} or [start, end] (both
// unsigned 32-bit, no order check), written as {"end", "start"}.
struct TextRange {
  std::uint32_t start = 0;
  std::uint32_t end = 0;

  friend bool operator==(const TextRange&, const TextRange&) = default;

  static constexpr std::string_view kName = "TextRange";
  static constexpr auto kFields =
      std::make_tuple(record::required("start", &TextRange::start), record::required("end", &TextRange::end));
};

// One syntax node with its subtree, as the host sent it. A node owns its subtree; one tree is
// built per run of a rule and dropped afterwards.
struct LintNode {
  // Defined in types.cpp, where LintNode is complete: clang instantiates the implicit ones at
  // the end of this definition, while the pairs inside `children` still hold an incomplete type.
  LintNode();
  LintNode(const LintNode&);
  LintNode(LintNode&&) noexcept;
  LintNode& operator=(const LintNode&);
  LintNode& operator=(LintNode&&) noexcept;
  ~LintNode();

  std::string kind;                         // "CallExpression", "Identifier", ...
  TextRange range;
  std::optional<std::string> text;          // the node's source text, when the host sends it
  std::vector<std::string> type_texts;      // the checker's type texts of the node
  std::vector<std::string> property_names;  // the property names of the node's type
  // Plain attributes ("name", "operator", "computed", ...) and host facts: keys that begin with
  // "__", among them the rule options under "__ruleOptions". Sorted by key.
  Json::object_t fields;
  // Named children and named child lists, each sorted by key (unique keys).
  std::vector<std::pair<std::string, LintNode>> children;
  std::vector<std::pair<std::string, std::vector<LintNode>>> child_lists;

  // The child under `key`, or null.
  const LintNode* child(std::string_view key) const noexcept;
  // The list under `key`; empty when there is none.
  std::span<const LintNode> child_list(std::string_view key) const noexcept;
  // The JSON value under `key` in `fields`, or null: for facts of other kinds than the ones below.
  const Json* field(std::string_view key) const noexcept;
  // The value under `key` when it is a JSON string / boolean / number (integers converted).
  std::optional<std::string_view> field_str(std::string_view key) const noexcept;
  std::optional<bool> field_bool(std::string_view key) const noexcept;
  std::optional<double> field_f64(std::string_view key) const noexcept;
  // The value as a new text: a string as it is, a boolean as "true"/"false", a number as the
  // JSON writer prints it; none for null, arrays, objects and a missing key.
  std::optional<std::string> field_stringish(std::string_view key) const;

  // A node is a K when its kind equals K exactly.
  bool is(std::string_view k) const noexcept { return kind == k; }
};

// How deep a node tree may nest, counted in nodes below the visited one. Far beyond what any
// rule asks the host for, and beyond what the JavaScript boundary lets through; it only keeps a
// hand-made value from exhausting the stack.
inline constexpr std::size_t kMaxNodeDepth = 100;

// Reads a LintNode from a JSON value: an object with the keys "kind", "range", "text",
// "typeTexts", "propertyNames", "fields", "children", "childLists" (others ignored; the first two
// required), or an array of at most eight elements in that order. Errors are the record rules'
// texts naming "struct LintNode" and "struct TextRange", without position. Nothing is partially
// read: any failure fails the whole node.
Result<LintNode> read_lint_node(Json&& value);

// The error for a node nested deeper than kMaxNodeDepth.
FenroError node_too_deep();

// ---- What a rule reports ----

// One text edit: an empty range inserts, an empty replacement deletes.
struct LintFix {
  TextRange range;
  std::string replacement_text;

  // Inserts `text` at `at`.
  static LintFix insert(std::uint32_t at, std::string text) { return {{at, at}, std::move(text)}; }
  // Replaces [start, end]; an end before the start is raised to it, so a fix never inverts.
  static LintFix replace(std::uint32_t start, std::uint32_t end, std::string text) {
    return {{start, end < start ? start : end}, std::move(text)};
  }
  // Deletes [start, end] (an end before the start is raised to it, as for replace).
  static LintFix remove(std::uint32_t start, std::uint32_t end) { return replace(start, end, std::string()); }
  static LintFix remove(TextRange range) { return replace(range.start, range.end, std::string()); }
  static LintFix replace(TextRange range, std::string text) { return replace(range.start, range.end, std::move(text)); }

  friend bool operator==(const LintFix&, const LintFix&) = default;
  static constexpr std::string_view kName = "LintFix";
  static constexpr auto kFields = std::make_tuple(record::required("range", &LintFix::range),
                                                  record::required("replacementText", &LintFix::replacement_text));
};

// One optional change offered with a finding; its fixes apply together.
struct LintSuggestion {
  std::string message_id;
  std::string message;  // filled by the rule itself
  std::vector<LintFix> fixes;

  friend bool operator==(const LintSuggestion&, const LintSuggestion&) = default;
  static constexpr std::string_view kName = "LintSuggestion";
  static constexpr auto kFields = std::make_tuple(record::required("messageId", &LintSuggestion::message_id),
                                                  record::required("message", &LintSuggestion::message),
                                                  record::defaulted("fixes", &LintSuggestion::fixes));
};

// One finding. Written with "suggestions" only when there are some.
struct LintDiagnostic {
  std::string rule_name;
  std::string message_id;
  std::string message;
  TextRange range;
  std::vector<LintSuggestion> suggestions;

  friend bool operator==(const LintDiagnostic&, const LintDiagnostic&) = default;
  static constexpr std::string_view kName = "LintDiagnostic";
  static constexpr auto kFields = std::make_tuple(
      record::required("ruleName", &LintDiagnostic::rule_name), record::required("messageId", &LintDiagnostic::message_id),
      record::required("message", &LintDiagnostic::message), record::required("range", &LintDiagnostic::range),
      record::defaulted("suggestions", &LintDiagnostic::suggestions).omit_if_empty());
};

// ---- How a rule describes itself ----

// A band of depths below the visited node (which is depth 0), both ends included.
struct NodeMetadataDepth {
  std::uint8_t min_depth = 0;
  std::uint8_t max_depth = 0;
  friend bool operator==(const NodeMetadataDepth&, const NodeMetadataDepth&) = default;
};

// What the host must put into the node it sends for a rule: how deep it serialises the subtree,
// which depths carry type texts, property names and source text, and whether it attaches symbol
// facts. Written with the bands only when set and "symbolFacts" only when true.
struct BridgeRequirements {
  std::uint8_t max_depth = 0;
  std::optional<NodeMetadataDepth> type_texts;
  std::optional<NodeMetadataDepth> property_names;
  std::optional<NodeMetadataDepth> text;
  bool symbol_facts = false;
  friend bool operator==(const BridgeRequirements&, const BridgeRequirements&) = default;
};

// The description of one rule for the host ("nativeLintRuleMetas").
struct RuleMeta {
  std::string name;
  std::string docs_description;
  std::map<std::string, std::string> messages;  // id -> text
  bool has_suggestions = false;
  std::vector<std::string> listeners;
  bool requires_type_texts = true;
  BridgeRequirements bridge;

  static constexpr std::string_view kName = "RuleMeta";
  static constexpr auto kFields = std::make_tuple(
      record::required("name", &RuleMeta::name), record::required("docsDescription", &RuleMeta::docs_description),
      record::required("messages", &RuleMeta::messages), record::required("hasSuggestions", &RuleMeta::has_suggestions),
      record::required("listeners", &RuleMeta::listeners),
      record::required("requiresTypeTexts", &RuleMeta::requires_type_texts), record::required("bridge", &RuleMeta::bridge));
};

}  // namespace fenro::lint

namespace fenro::record {

// Depth bands are written, never read.
template <>
struct Codec<lint::NodeMetadataDepth> {
  static Json to_value(const lint::NodeMetadataDepth& d);
};
template <>
struct Codec<lint::BridgeRequirements> {
  static Json to_value(const lint::BridgeRequirements& b);
};

}  // namespace fenro::record
