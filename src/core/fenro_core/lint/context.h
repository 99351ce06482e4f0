#pragma once
// The rule interface and the reporting context.
//
// A rule is a stateless object behind NativeLintRule. Its static description is constant data
// of the rule's class; RuleBase turns that data into the interface, so a rule declares tables
// and writes `check`, nothing else:
//
//   class NoFloatingPromisesRule final : public RuleBase<NoFloatingPromisesRule> {
//    public:
//     static constexpr std::string_view kName = "no-floating-promises";
//     static constexpr std::string_view kDescription = "Require promises to be awaited or otherwise handled.";
//     static constexpr MessageEntry kMessages[] = {{"floating", "Promises must be ..."}, ...};
//     static constexpr std::string_view kListeners[] = {"ExpressionStatement"};
//     static constexpr bool kHasSuggestions = true;        // optional, default false
//     // static constexpr bool kRequiresTypeTexts = false; // optional, default true
//     void check(RuleContext& ctx, const LintNode& node) const override;
//   };
//
// `check` reports through ctx.report_with_suggestions only, and never fails: a missing child,
// field, type text or fact means there is nothing to report. It must not throw (the runner
// still catches, so that a bug reaches JavaScript as an error instead of ending the process).
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fenro_core/lint/types.h"

namespace fenro::lint {

// One entry of a rule's message table. A text may hold placeholders, a name between double
// braces ("[{{key}}] is better written in dot notation."), which a report fills from its data.
struct MessageEntry {
  std::string_view id;
  std::string_view text;
};

// The value of one placeholder of a message: "{{name}}" becomes `value`.
struct MessageData {
  std::string_view name;
  std::string_view value;
};

class RuleContext;

class NativeLintRule {
 public:
  virtual ~NativeLintRule() = default;

  virtual std::string_view name() const noexcept = 0;
  virtual std::string_view docs_description() const noexcept = 0;
  // In the rule's order; the first entry with an id gives that id's text.
  virtual std::span<const MessageEntry> messages() const noexcept = 0;
  // The node kinds the rule wants to see, in the rule's order.
  virtual std::span<const std::string_view> listeners() const noexcept = 0;
  virtual bool has_suggestions() const noexcept { return false; }
  virtual bool requires_type_texts() const noexcept { return true; }
  // The registry's per-rule table (context::bridge_requirements_for_rule) by default.
  virtual BridgeRequirements bridge_requirements() const;
  virtual void check(RuleContext& ctx, const LintNode& node) const = 0;
  // The answers above, copied for the host.
  RuleMeta meta() const;
};

namespace context {

// The text of the first entry with `id`, or `id` itself when there is none.
std::string_view resolve_message(std::span<const MessageEntry> messages, std::string_view id) noexcept;

// `text` with every placeholder that `data` names replaced by its value, in one pass: a value
// is not scanned again, and a placeholder without data stays as written. Blanks just inside the
// braces do not count ("{{ key }}" is "{{key}}"); the first entry of a name gives its value.
//   fill_placeholders("[{{key}}] is better written in dot notation.", {{"key", "\"b\""}})
//     -> "[\"b\"] is better written in dot notation."
std::string fill_placeholders(std::string_view text, std::span<const MessageData> data);

// The bridge values of the rule `name`: its row of the rule table, or for a name without a row
// maxDepth 4 with type texts and property names on depths 0 to 4 (no bands when
// `requires_type_texts` is false).
BridgeRequirements bridge_requirements_for_rule(std::string_view name, bool requires_type_texts) noexcept;

}  // namespace context

// The reporting context of one check: the running rule and what it reported, in report order.
class RuleContext {
 public:
  explicit RuleContext(const NativeLintRule& rule) noexcept : rule_(&rule) {}

  // Appends a diagnostic with the rule's name, the id, the id's text with its placeholders
  // filled from `data` (context::fill_placeholders; without data the text stays as it is), the
  // range and the suggestions as given.
  //   const MessageData data[] = {{"key", display}};
  //   ctx.report_with_suggestions("useDot", property.range, std::move(suggestions), data);
  void report_with_suggestions(std::string_view message_id, std::uint32_t start, std::uint32_t end,
                               std::vector<LintSuggestion> suggestions, std::span<const MessageData> data = {});
  void report_with_suggestions(std::string_view message_id, TextRange range, std::vector<LintSuggestion> suggestions,
                               std::span<const MessageData> data = {}) {
    report_with_suggestions(message_id, range.start, range.end, std::move(suggestions), data);
  }

  const NativeLintRule& rule() const noexcept { return *rule_; }
  const std::vector<LintDiagnostic>& diagnostics() const noexcept { return diagnostics_; }
  // Hands the diagnostics over and leaves the context empty.
  std::vector<LintDiagnostic> take_diagnostics() noexcept { return std::move(diagnostics_); }

 private:
  const NativeLintRule* rule_;
  std::vector<LintDiagnostic> diagnostics_;
};

// NativeLintRule from the constant tables of `Rule` (see the top of this file).
template <class Rule>
class RuleBase : public NativeLintRule {
 public:
  std::string_view name() const noexcept final { return Rule::kName; }
  std::string_view docs_description() const noexcept final { return Rule::kDescription; }
  std::span<const MessageEntry> messages() const noexcept final { return Rule::kMessages; }
  std::span<const std::string_view> listeners() const noexcept final { return Rule::kListeners; }
  bool has_suggestions() const noexcept final {
    if constexpr (requires { Rule::kHasSuggestions; }) {
      return Rule::kHasSuggestions;
    } else {
      return false;
    }
  }
  bool requires_type_texts() const noexcept final {
    if constexpr (requires { Rule::kRequiresTypeTexts; }) {
      return Rule::kRequiresTypeTexts;
    } else {
      return true;
    }
  }
};

}  // namespace fenro::lint
