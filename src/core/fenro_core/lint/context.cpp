/*
 * Builds lint diagnostics from a rule's message table and decides how much bridge data each rule
 * asks for. A report looks up its message id in the rule's messages, fills the placeholders if it
 * carries data, and is appended to the context's diagnostics. Separately, a rule's name is
 * searched in a fixed sorted table, and a rule without a row gets a default that depends on
 * whether it requires type texts. The helpers in the context namespace keep no state, so only
 * reporting changes anything.
 */
#include "fenro_core/lint/context.h"

#include <algorithm>
#include <array>
#include <optional>

namespace fenro::lint {

namespace context {

namespace {

using Band = NodeMetadataDepth;

// Rows are filled by position, and the three optional bands share one type, so swapping two of
// them still compiles. In the table below no band's second number exceeds its row's max_depth; a
// new row should keep to that.
struct BridgeRow {
  // The search key: it must match the rule's name() exactly, or the rule silently gets the
  // default.
  std::string_view name;
  std::uint8_t max_depth;
  std::optional<Band> type_texts;
  std::optional<Band> property_names;
  std::optional<Band> text;
  bool symbol_facts;
};

// The bridge values of the rules that have their own; the others get the default below. Sorted
// by name for the lookup (checked by the registry's tests).
constexpr BridgeRow kBridgeRows[] = {
    {"await-thenable", 3, Band{1, 2}, Band{1, 2}, std::nullopt, false},
    {"consistent-return", 8, Band{3, 8}, std::nullopt, std::nullopt, false},
    {"consistent-type-exports", 5, std::nullopt, std::nullopt, std::nullopt, false},
    {"dot-notation", 5, std::nullopt, std::nullopt, std::nullopt, false},
    {"no-array-delete", 2, Band{2, 2}, std::nullopt, std::nullopt, false},
    {"no-base-to-string", 2, Band{1, 2}, std::nullopt, std::nullopt, false},
    {"no-confusing-void-expression", 3, Band{0, 1}, std::nullopt, std::nullopt, false},
    {"no-deprecated", 5, std::nullopt, std::nullopt, std::nullopt, true},
    {"no-duplicate-type-constituents", 5, std::nullopt, std::nullopt, Band{0, 1}, false},
    {"no-floating-promises", 4, Band{1, 2}, Band{1, 2}, std::nullopt, false},
    {"no-for-in-array", 1, Band{1, 1}, std::nullopt, std::nullopt, false},
    {"no-implied-eval", 2, Band{1, 1}, std::nullopt, std::nullopt, false},
    {"no-meaningless-void-operator", 1, Band{1, 1}, std::nullopt, std::nullopt, false},
    {"no-misused-promises", 5, Band{0, 2}, std::nullopt, std::nullopt, false},
    {"no-misused-spread", 5, Band{0, 2}, std::nullopt, std::nullopt, false},
    {"no-redundant-type-constituents", 5, std::nullopt, std::nullopt, Band{0, 1}, false},
    {"no-unnecessary-boolean-literal-compare", 5, Band{0, 2}, std::nullopt, Band{1, 1}, false},
    {"no-unnecessary-condition", 3, Band{0, 1}, std::nullopt, std::nullopt, false},
    {"no-unnecessary-qualifier", 5, std::nullopt, std::nullopt, std::nullopt, false},
    {"no-unnecessary-template-expression", 5, Band{1, 1}, std::nullopt, std::nullopt, false},
    {"no-unnecessary-type-arguments", 5, Band{0, 2}, std::nullopt, std::nullopt, false},
    {"no-unnecessary-type-assertion", 5, Band{0, 2}, std::nullopt, std::nullopt, false},
    {"no-unnecessary-type-conversion", 5, Band{0, 2}, std::nullopt, Band{1, 2}, false},
    {"no-unnecessary-type-parameters", 5, std::nullopt, std::nullopt, std::nullopt, false},
    {"no-unsafe-argument", 5, Band{0, 2}, std::nullopt, std::nullopt, false},
    {"no-unsafe-assignment", 2, Band{1, 1}, std::nullopt, std::nullopt, false},
    {"no-unsafe-call", 1, Band{1, 1}, std::nullopt, std::nullopt, false},
    {"no-unsafe-enum-comparison", 3, Band{0, 1}, std::nullopt, std::nullopt, false},
    {"no-unsafe-member-access", 2, Band{1, 2}, std::nullopt, std::nullopt, false},
    {"no-unsafe-return", 1, Band{1, 1}, std::nullopt, std::nullopt, false},
    {"no-unsafe-type-assertion", 1, Band{1, 1}, std::nullopt, std::nullopt, false},
    {"no-unsafe-unary-minus", 1, Band{1, 1}, std::nullopt, std::nullopt, false},
    {"no-useless-default-assignment", 5, std::nullopt, std::nullopt, std::nullopt, false},
    {"non-nullable-type-assertion-style", 5, Band{0, 2}, std::nullopt, std::nullopt, false},
    {"only-throw-error", 2, Band{1, 2}, Band{1, 2}, std::nullopt, false},
    {"prefer-nullish-coalescing", 3, Band{0, 1}, std::nullopt, std::nullopt, false},
    {"prefer-optional-chain", 5, std::nullopt, std::nullopt, std::nullopt, false},
    {"prefer-promise-reject-errors", 2, Band{1, 2}, Band{1, 2}, std::nullopt, false},
    {"prefer-readonly", 5, Band{0, 2}, std::nullopt, std::nullopt, false},
    {"prefer-readonly-parameter-types", 5, Band{0, 2}, std::nullopt, std::nullopt, false},
    {"prefer-reduce-type-parameter", 3, Band{2, 2}, std::nullopt, std::nullopt, false},
    {"prefer-return-this-type", 5, Band{0, 2}, std::nullopt, std::nullopt, false},
    {"prefer-string-starts-ends-with", 4, Band{2, 4}, std::nullopt, std::nullopt, false},
    {"promise-function-async", 5, Band{0, 2}, std::nullopt, std::nullopt, false},
    {"related-getter-setter-pairs", 5, Band{0, 2}, std::nullopt, std::nullopt, false},
    {"require-array-sort-compare", 2, Band{2, 2}, std::nullopt, std::nullopt, false},
    {"require-await", 5, Band{0, 3}, std::nullopt, std::nullopt, false},
    {"restrict-plus-operands", 1, Band{1, 1}, std::nullopt, std::nullopt, false},
    {"return-await", 5, Band{0, 2}, std::nullopt, std::nullopt, false},
    {"strict-boolean-expressions", 3, Band{0, 1}, std::nullopt, std::nullopt, false},
    {"strict-void-return", 8, Band{0, 8}, std::nullopt, std::nullopt, false},
    {"switch-exhaustiveness-check", 3, Band{0, 1}, std::nullopt, std::nullopt, false},
    {"unbound-method", 3, Band{0, 1}, std::nullopt, std::nullopt, false},
};

}  // namespace

// Scans in order, so the first of several entries with the same id wins. The result is a view that
// borrows from the entry or from `id`; callers copy it before either goes away.
std::string_view resolve_message(std::span<const MessageEntry> messages, std::string_view id) noexcept {
  for (const MessageEntry& m : messages) {
    if (m.id == id) return m.text;
  }
  // An unknown id becomes its own message text, so a report is never dropped for lack of an entry.
  return id;
}

// Replaces each {{name}} found in `data` in one pass from left to right. With name = x, "a {{ name
// }} b" becomes "a x b"; only spaces are trimmed inside the braces, not tabs or newlines.
std::string fill_placeholders(std::string_view text, std::span<const MessageData> data) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t open = text.find("{{", i);
    if (open == std::string_view::npos) break;
    const std::size_t close = text.find("}}", open + 2);
    // Without closing braces nothing more can match; `i` still stands before the opening ones, so
    // the final append keeps them as text.
    if (close == std::string_view::npos) break;
    std::string_view name = text.substr(open + 2, close - open - 2);
    while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    const auto it = std::find_if(data.begin(), data.end(), [&](const MessageData& d) { return d.name == name; });
    out.append(text.substr(i, open - i));
    if (it == data.end()) {
      // Not a placeholder of this report: kept, and the scan goes on after its opening braces.
      out.append("{{");
      // Stepping over only the opening braces lets a real placeholder further in still match: in
      // "{{ {{name}}" the first try looks for "{{name" and fails, the second finds "name".
      i = open + 2;
      continue;
    }
    // The value goes straight to the output and is not scanned again, so braces inside it stay as
    // they are.
    out.append(it->value);
    i = close + 2;
  }
  out.append(text.substr(i));
  return out;
}

// A row found by name is used whole, and `requires_type_texts` then has no effect: "dot-notation"
// gets no type texts even when it is true.
BridgeRequirements bridge_requirements_for_rule(std::string_view name, bool requires_type_texts) noexcept {
  const auto* end = std::end(kBridgeRows);
  const auto* it = std::lower_bound(std::begin(kBridgeRows), end, name,
                                    [](const BridgeRow& row, std::string_view n) { return row.name < n; });
  // lower_bound gives the first row not less than the name, so equality must be checked:
  // "no-unsafe" lands on "no-unsafe-argument". The test against `end` comes first because a name
  // sorting after the last row has no row to read.
  if (it != end && it->name == name) {
    return BridgeRequirements{it->max_depth, it->type_texts, it->property_names, it->text, it->symbol_facts};
  }
  BridgeRequirements out;
  out.max_depth = 4;
  // Both bands reach the default depth of 4 set above; change the three numbers together.
  if (requires_type_texts) {
    out.type_texts = Band{0, 4};
    out.property_names = Band{0, 4};
  }
  return out;
}

}  // namespace context

BridgeRequirements NativeLintRule::bridge_requirements() const {
  return context::bridge_requirements_for_rule(name(), requires_type_texts());
}

// Copies the texts into strings, so the result does not depend on the views the rule hands out.
RuleMeta NativeLintRule::meta() const {
  RuleMeta out;
  out.name = std::string(name());
  out.docs_description = std::string(docs_description());
  for (std::string_view l : listeners()) out.listeners.emplace_back(l);
  // The first entry of an id gives its text, as in reports.
  for (const MessageEntry& m : messages()) out.messages.emplace(std::string(m.id), std::string(m.text));
  out.has_suggestions = has_suggestions();
  out.requires_type_texts = requires_type_texts();
  out.bridge = bridge_requirements();
  return out;
}

// Takes over `suggestions` and stores the range as given, without checking that start comes before
// end.
void RuleContext::report_with_suggestions(std::string_view message_id, std::uint32_t start, std::uint32_t end,
                                          std::vector<LintSuggestion> suggestions, std::span<const MessageData> data) {
  LintDiagnostic d;
  d.rule_name = std::string(rule_->name());
  d.message_id = std::string(message_id);
  const std::string_view text = context::resolve_message(rule_->messages(), message_id);
  // With no data the text is copied untouched, so any {{name}} in it stays visible in the message.
  d.message = data.empty() ? std::string(text) : context::fill_placeholders(text, data);
  d.range = TextRange{start, end};
  d.suggestions = std::move(suggestions);
  diagnostics_.push_back(std::move(d));
}

}  // namespace fenro::lint
