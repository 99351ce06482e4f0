/*
 * Runs small rules made for the purpose on hand-written nodes and checks what RuleContext keeps of
 * their reports. A rule's check hands the context a message id, a range and, if it has any, data;
 * the context looks the id up in the rule's messages, fills the placeholders and holds the
 * diagnostic until it is taken. Beside that path, the tests pin the description a rule gives of
 * itself, the bridge requirements chosen by rule name, and how run_rule turns an exception into an
 * error.
 */
#include "fenro_core/lint/context.h"

#include <gtest/gtest.h>

#include <optional>
#include <span>
#include <stdexcept>
#include <string_view>

#include "fenro_core/json.h"
#include "fenro_core/lint/registry.h"
#include "lint_test_util.h"

namespace fenro::lint {
namespace {

// A rule whose check reports what the node's "report" field lists, [id, start, end] each.
class EchoRule final : public RuleBase<EchoRule> {
 public:
  static constexpr std::string_view kName = "echo";
  static constexpr std::string_view kDescription = "Reports what it is told.";
  // The id `a` stands here twice to show which entry is used, and `dot` has a placeholder that
  // EchoRule gives no data for, so its template must come out unchanged.
  static constexpr MessageEntry kMessages[] = {
      {"a", "first a"}, {"b", "text of b"}, {"a", "second a"}, {"dot", "[{{key}}] is better written in dot notation."}};
  static constexpr std::string_view kListeners[] = {"X", "Y"};

  void check(RuleContext& ctx, const LintNode& node) const override {
    const Json* reports = node.field("report");
    if (!reports || !reports->is_array()) return;
    for (const Json& r : *reports) {
      // Each entry must hold a string and two numbers: indexing a const Json array past its end is
      // undefined, and get throws when the type does not fit.
      ctx.report_with_suggestions(r[0].get<std::string>(), r[1].get<std::uint32_t>(), r[2].get<std::uint32_t>(), {});
    }
  }
};

TEST(RuleContext, ResolvesMessagesAndKeepsReportOrder) {
  EchoRule rule;
  RuleContext ctx(rule);
  LintNode n = testing::node(
      R"({"kind": "X", "range": [0, 1], "fields": {"report": [["b", 9, 12], ["a", 1, 2], ["zzz", 0, 0], ["dot", 3, 4]]}})");
  rule.check(ctx, n);
  const auto& d = ctx.diagnostics();
  ASSERT_EQ(d.size(), 4u);
  EXPECT_EQ(d[0].message, "text of b");
  EXPECT_EQ(d[0].range, (TextRange{9, 12}));
  EXPECT_EQ(d[1].message, "first a");  // the first entry of an id wins
  EXPECT_EQ(d[1].range, (TextRange{1, 2}));
  EXPECT_EQ(d[2].message, "zzz");  // an unknown id is its own message
  EXPECT_EQ(d[3].message, "[{{key}}] is better written in dot notation.");
  for (const LintDiagnostic& x : d) EXPECT_EQ(x.rule_name, "echo");
  // `d` refers to the context's own list, which taking empties, so its elements must not be read
  // after this line.
  EXPECT_EQ(ctx.take_diagnostics().size(), 4u);
  EXPECT_TRUE(ctx.diagnostics().empty());
}

TEST(FillPlaceholders, NamedValuesInOnePass) {
  const MessageData key[] = {{"key", "\"b\""}};
  const MessageData two[] = {{"key", "first"}, {"key", "second"}, {"missingBranches", "'a' | 'b'"}};
  // The value looks like a placeholder itself; if the filled text were scanned again, it would be
  // replaced over and over.
  const MessageData self[] = {{"key", "{{key}}"}};
  struct Row {
    std::string_view text;
    std::span<const MessageData> data;
    std::string_view want;
  };
  // Spaces inside the braces are ignored, the first of two equal keys is used, and a name without
  // data stays as written. In `{{open {{key}}` the outer braces remain plain text while the inner
  // placeholder is still filled.
  const Row rows[] = {
      {"[{{key}}] is better written in dot notation.", key, "[\"b\"] is better written in dot notation."},
      {"{{ key }} and {{key}}", key, "\"b\" and \"b\""},
      {"{{other}} is no placeholder of this report", key, "{{other}} is no placeholder of this report"},
      {"{{key}} {{missingBranches}}", two, "first 'a' | 'b'"},
      {"{{key}} is not read again", self, "{{key}} is not read again"},
      {"{{open {{key}}", key, "{{open \"b\""},
      {"unterminated {{key", key, "unterminated {{key"},
      {"no placeholder", key, "no placeholder"},
      {"{{key}}", {}, "{{key}}"},
  };
  for (const Row& row : rows) EXPECT_EQ(context::fill_placeholders(row.text, row.data), row.want) << row.text;
}

// A rule that reports its one message with the key it is given in the node's "key" field.
class KeyRule final : public RuleBase<KeyRule> {
 public:
  static constexpr std::string_view kName = "key";
  static constexpr std::string_view kDescription = "Reports a key.";
  static constexpr MessageEntry kMessages[] = {{"dot", "[{{key}}] is better written in dot notation."}};
  static constexpr std::string_view kListeners[] = {"X"};

  void check(RuleContext& ctx, const LintNode& node) const override {
    std::optional<std::string_view> key = node.field_str("key");
    // A node without a `key` string gets no report at all.
    if (!key) return;
    const MessageData data[] = {{"key", *key}};
    // The suggestion shares the id `dot` but brings its own text, which shows that a suggestion's
    // text is not looked up by id.
    ctx.report_with_suggestions("dot", node.range, {LintSuggestion{"dot", "kept as given", {}}}, data);
  }
};

TEST(RuleContext, FillsTheReportsMessageFromItsData) {
  KeyRule rule;
  RuleContext ctx(rule);
  rule.check(ctx, testing::node(R"({"kind": "X", "range": [0, 6], "fields": {"key": "`b`"}})"));
  ASSERT_EQ(ctx.diagnostics().size(), 1u);
  const LintDiagnostic& d = ctx.diagnostics()[0];
  EXPECT_EQ(d.message, "[`b`] is better written in dot notation.");
  ASSERT_EQ(d.suggestions.size(), 1u);
  EXPECT_EQ(d.suggestions[0].message, "kept as given");
  // The description for the host keeps the template.
  EXPECT_EQ(rule.meta().messages.at("dot"), "[{{key}}] is better written in dot notation.");
}

TEST(NativeLintRule, DefaultsAndMeta) {
  EchoRule rule;
  // EchoRule sets neither flag, so both values are the defaults of RuleBase.
  EXPECT_FALSE(rule.has_suggestions());
  EXPECT_TRUE(rule.requires_type_texts());
  // A name without a row of its own: the default bridge.
  EXPECT_EQ(json::dump(record::to_value(rule.meta())),
            R"({"bridge":{"maxDepth":4,"propertyNames":{"maxDepth":4,"minDepth":0},"typeTexts":{"maxDepth":4,"minDepth":0}},)"
            R"("docsDescription":"Reports what it is told.","hasSuggestions":false,"listeners":["X","Y"],)"
            R"("messages":{"a":"first a","b":"text of b","dot":"[{{key}}] is better written in dot notation."},)"
            R"("name":"echo","requiresTypeTexts":true})");
}

TEST(BridgeRequirementsForRule, TableRowsAndDefaults) {
  // `type_texts` matters for names without a row: with true they get propertyNames and typeTexts,
  // with false the depth alone.
  auto bridge = [](std::string_view name, bool type_texts = true) {
    return json::dump(record::to_value(context::bridge_requirements_for_rule(name, type_texts)));
  };
  // A row decides for itself: `type_texts` is true here, yet the result has symbolFacts and no
  // typeTexts.
  EXPECT_EQ(bridge("no-deprecated"), R"({"maxDepth":5,"symbolFacts":true})");
  EXPECT_EQ(bridge("consistent-return"), R"({"maxDepth":8,"typeTexts":{"maxDepth":8,"minDepth":3}})");
  EXPECT_EQ(bridge("prefer-find", false), R"({"maxDepth":4})");
  EXPECT_EQ(bridge("no-mixed-enums"),
            R"({"maxDepth":4,"propertyNames":{"maxDepth":4,"minDepth":0},"typeTexts":{"maxDepth":4,"minDepth":0}})");
  EXPECT_EQ(bridge("no-duplicate-type-constituents"), R"({"maxDepth":5,"text":{"maxDepth":1,"minDepth":0}})");
  EXPECT_EQ(bridge("no-such-rule", false), R"({"maxDepth":4})");
  EXPECT_EQ(bridge("no-such-rule", true),
            R"({"maxDepth":4,"propertyNames":{"maxDepth":4,"minDepth":0},"typeTexts":{"maxDepth":4,"minDepth":0}})");
  EXPECT_EQ(bridge("await-thenable"),
            R"({"maxDepth":3,"propertyNames":{"maxDepth":2,"minDepth":1},"typeTexts":{"maxDepth":2,"minDepth":1}})");
  EXPECT_EQ(bridge("unbound-method"), R"({"maxDepth":3,"typeTexts":{"maxDepth":1,"minDepth":0}})");
  EXPECT_EQ(bridge("prefer-string-starts-ends-with"), R"({"maxDepth":4,"typeTexts":{"maxDepth":4,"minDepth":2}})");
  EXPECT_EQ(bridge("strict-void-return"), R"({"maxDepth":8,"typeTexts":{"maxDepth":8,"minDepth":0}})");
  // Only the exact name has a row.
  EXPECT_EQ(bridge("No-Deprecated"), bridge("no-such-rule"));
}

class ThrowingRule final : public RuleBase<ThrowingRule> {
 public:
  static constexpr std::string_view kName = "throws";
  static constexpr std::string_view kDescription = "A rule with a bug.";
  static constexpr MessageEntry kMessages[] = {{"x", "x"}};
  static constexpr std::string_view kListeners[] = {"X"};
  void check(RuleContext& ctx, const LintNode&) const override {
    // The report comes before the throw, so the rule already has a diagnostic when it fails;
    // run_rule still returns an error in place of a partial list.
    ctx.report_with_suggestions("x", 0, 1, {});
    throw std::out_of_range("index 3 of 2");
  }
};

TEST(RunRule, ARuleThatThrowsBecomesAnError) {
  ThrowingRule rule;
  LintNode n = testing::node(R"(["X", [0, 1]])");
  auto r = registry::run_rule(rule, n);
  ASSERT_FALSE(r.ok());
  // The text names the rule and carries the exception's own message, so a failure can be traced to
  // the rule that caused it.
  EXPECT_EQ(r.error().to_string(), "join error: native lint rule throws failed: index 3 of 2");
}

}  // namespace
}  // namespace fenro::lint
