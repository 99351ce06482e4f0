/*
 * Compares a switch with the members its value can take, as told by the host, and reports
 * uncovered members, an unneeded default clause or a missing one. The check first gathers the
 * facts and the default clause into SwitchMetadata, then weighs them against four options. Where
 * clauses are missing, it builds their text and wraps it in a suggestion that edits the switch.
 * The host's case tests are used twice in that text, as code and inside a string literal, and only
 * the second use is escaped.
 */
#include "fenro_core/lint/rules/switch_exhaustiveness_check.h"

#include <optional>

#include "fenro_core/lint/facts.h"
#include "fenro_core/lint/fixes.h"
#include "fenro_core/lint/helpers.h"

namespace fenro::lint {

namespace switch_exhaustiveness_check {

namespace {

constexpr std::string_view kDefaultCaseText = "default: { throw new Error('default case') }";

// What one visit knows about the switch.
struct SwitchMetadata {
  // Shown to the user in the message, while the case tests below become code. Both lists hold
  // views, so this struct must not outlive the strings they point to.
  std::vector<std::string_view> missing_branches;
  std::vector<std::string_view> missing_case_tests;
  const LintNode* default_case = nullptr;  // the first case without a test
  bool discriminant_contains_non_literal = false;
};

// A clause without a test is `default:`. The result points into the node's own children and is
// null when there is no such clause.
const LintNode* first_default_case(const LintNode& switch_node) noexcept {
  for (const LintNode& c : switch_node.child_list("cases")) {
    if (!c.child("test")) return &c;
  }
  return nullptr;
}

SwitchMetadata read_metadata(const LintNode& node) {
  SwitchMetadata m;
  m.missing_branches = facts::string_list(node, "__missingBranchTexts");
  m.missing_case_tests = facts::string_list(node, "__missingBranchCaseTests");
  m.default_case = first_default_case(node);
  m.discriminant_contains_non_literal = facts::is_true(node, "__discriminantContainsNonLiteral");
  return m;
}

// The missing branches as "switchIsNotExhaustive" names them in its placeholder, joined as the
// members of a union are: "A | B".
std::string joined_branches(const std::vector<std::string_view>& branches) {
  std::string joined;
  for (std::size_t i = 0; i < branches.size(); ++i) {
    if (i > 0) joined += " | ";
    joined += branches[i];
  }
  return joined;
}

}  // namespace

std::string escape_for_message(std::string_view case_test) {
  std::string out;
  out.reserve(case_test.size() + 8);
  // Each `continue` inside the inner switch goes on with this loop and so skips the plain append
  // at the end; `it's` becomes `it\'s`.
  for (std::size_t i = 0; i < case_test.size(); ++i) {
    const char c = case_test[i];
    switch (c) {
      case '\\': out += "\\\\"; continue;
      case '\'': out += "\\'"; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      default: break;
    }
    // U+2028 and U+2029 are E2 80 A8 and E2 80 A9 in UTF-8; they end a line inside a string too.
    if (c == '\xE2' && i + 2 < case_test.size() && case_test[i + 1] == '\x80' &&
        (case_test[i + 2] == '\xA8' || case_test[i + 2] == '\xA9')) {
      out += case_test[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
      // Together with the loop's own step this passes all three bytes of the character.
      i += 2;
      continue;
    }
    out += c;
  }
  return out;
}

// The test `'a'` gives `case 'a': { throw new Error('Not implemented yet: \'a\' case') }`.
std::string missing_case_text(std::string_view case_test) {
  std::string out = "case ";
  out += case_test;
  out += ": { throw new Error('Not implemented yet: ";
  out += escape_for_message(case_test);
  out += " case') }";
  return out;
}

// The place of the edit depends on the switch: an empty one has its block rewritten, one with a
// default clause gets the new cases before it, and another gets them after its last clause.
LintSuggestion add_missing_cases_suggestion(const LintNode& switch_node, const std::vector<std::string>& case_texts) {
  const std::string indent(switch_node.field_str("__caseIndent").value_or(""));
  std::string lines;
  // Line breaks go between clauses only, so the text has none at either end and each branch below
  // adds those it needs.
  for (std::size_t i = 0; i < case_texts.size(); ++i) {
    if (i > 0) lines += '\n';
    lines += indent;
    lines += case_texts[i];
  }
  std::vector<LintFix> edits;
  std::span<const LintNode> cases = switch_node.child_list("cases");
  if (cases.empty()) {
    // `switch (x) {}`: the braces block is rewritten whole, when the host says where it is.
    if (std::optional<TextRange> block = facts::range_pair_fact(switch_node, "__caseBlockRange")) {
      edits.push_back(LintFix::replace(*block, "{\n" + lines + "\n" + indent + "}"));
    }
  } else if (const LintNode* default_case = first_default_case(switch_node)) {
    // Before the default clause, which then follows the new cases at the same indentation.
    std::string text;
    // The insertion point already lies behind the default clause's indentation, so the first
    // clause takes none, and each clause ends with a line break and the indentation for what
    // follows it.
    for (const std::string& c : case_texts) text += c + "\n" + indent;
    edits.push_back(LintFix::insert(default_case->range.start, std::move(text)));
  } else {
    // The list is not empty here, so back() is valid. The leading line break separates the new
    // text from the last clause.
    edits.push_back(LintFix::insert(cases.back().range.end, "\n" + lines));
  }
  return fixes::suggestion_from_table(SwitchExhaustivenessCheckRule::kMessages, "addMissingCases", std::move(edits));
}

}  // namespace switch_exhaustiveness_check

void SwitchExhaustivenessCheckRule::check(RuleContext& ctx, const LintNode& node) const {
  using namespace switch_exhaustiveness_check;
  if (!node.is("SwitchStatement")) return;
  const LintNode* discriminant = node.child("discriminant");
  if (!discriminant) return;
  const SwitchMetadata m = read_metadata(node);
  RuleOptions o(node);
  const bool allow_default_for_exhaustive = o.flag("allowDefaultCaseForExhaustiveSwitch", true);
  const bool consider_default_exhaustive = o.flag("considerDefaultExhaustiveForUnions", false);
  const bool has_comment_pattern = o.string("defaultCaseCommentPattern").has_value();
  const bool require_default_for_non_union = o.flag("requireDefaultForNonUnion", false);

  // Whether a default clause may stand in for missing members. The host's comment fact counts only
  // when the pattern option is set, and the test below still demands that the clause exists.
  const bool default_covers =
      consider_default_exhaustive || (has_comment_pattern && facts::is_true(node, "__defaultCaseCommentMatches"));
  if (!m.missing_branches.empty() && !(default_covers && m.default_case)) {
    std::vector<std::string> texts;
    texts.reserve(m.missing_case_tests.size());
    for (std::string_view test : m.missing_case_tests) texts.push_back(missing_case_text(test));
    const std::string joined = joined_branches(m.missing_branches);
    const MessageData data[] = {{"missingBranches", joined}};
    ctx.report_with_suggestions("switchIsNotExhaustive", discriminant->range, {add_missing_cases_suggestion(node, texts)},
                                data);
  }
  // A value with non-literal members keeps its default clause, because listing cases cannot cover
  // them all. This needs an empty missing list, so it never follows a report from the block above.
  if (!allow_default_for_exhaustive && !m.discriminant_contains_non_literal && m.default_case &&
      m.missing_branches.empty()) {
    ctx.report_with_suggestions("dangerousDefaultCase", m.default_case->range, {});
    return;
  }
  // With the option on, a switch over a plain `number` without a default clause is reported here.
  // No default exists at this point, so the suggestion appends the clause or fills the empty
  // block.
  if (require_default_for_non_union && m.discriminant_contains_non_literal && !m.default_case) {
    // The branch missing here is the default one.
    const MessageData data[] = {{"missingBranches", "default"}};
    ctx.report_with_suggestions("switchIsNotExhaustive", discriminant->range,
                                {add_missing_cases_suggestion(node, {std::string(kDefaultCaseText)})}, data);
  }
}

}  // namespace fenro::lint
