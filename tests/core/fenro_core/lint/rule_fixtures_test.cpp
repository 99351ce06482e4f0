// Runs every rule fixture of tests/lint/ (one JSON file per rule, named after it) through the
// production path: the node reader, the host facts and the rule's check. The node also reads
// from its tape to the same node (lint_test_util.h).
//
// A fixture file:
//   {"rule": "no-floating-promises",
//    "cases": [{"name": "...",
//               "source": "p;",                       optional: the text the ranges point into
//               "ruleOptions": [{"ignoreVoid": false}], optional: put under "__ruleOptions"
//               "node": <a LintNode in object or array form>,
//               "expect": [{"messageId": "floating", "range": [0, 1],
//                           "message": "...",          optional: else the rule's text of the id
//                           "suggestions": [{"messageId": "floatingFixAwait", "fixes": [[0, 0, "await "]],
//                                            "message": "...", optional: else the rule's text
//                                            "output": "await p;"}]}]}]}   required with "source"
// An optional "meta" beside "cases" is the rule's description for the host, compared exactly.
// "expect" is exact and ordered; no "suggestions" means none. With "source", every
// suggestion's fixes are applied to it and must give its "output", so a fix that corrupts the
// code is caught; every range must lie inside the source.
//
// A file may also state the rule's description for the host, next to "cases":
//   "meta": {"docsDescription": "...", "listeners": ["ExpressionStatement"],
//            "messages": [["floating", "Promises must be ..."], ...],   in the rule's order
//            "hasSuggestions": true, "requiresTypeTexts": true,
//            "bridge": {"maxDepth": 4, "typeTexts": {"minDepth": 1, "maxDepth": 2}}}
// and it must be exactly what the rule answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fenro_core/json.h"
#include "fenro_core/lint/registry.h"
#include "lint_test_util.h"

namespace fenro::lint {
namespace {

namespace fs = std::filesystem;

// Every fixture file of tests/lint/ in name order, with its parsed content.
std::vector<std::pair<std::string, Result<Json>>> read_fixture_files() {
  fs::path dir = fs::path(FENRO_SOURCE_DIR) / "tests" / "lint";
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(dir)) {
    if (e.path().extension() == ".json") files.push_back(e.path());
  }
  std::sort(files.begin(), files.end());
  std::vector<std::pair<std::string, Result<Json>>> out;
  for (const fs::path& p : files) {
    std::ifstream in(p);
    std::stringstream text;
    text << in.rdbuf();
    out.emplace_back(p.filename().string(), json::parse(text.str()));
  }
  return out;
}

struct FixtureCase {
  std::string file;
  std::string rule;
  std::string name;
  Json data;
};

std::vector<FixtureCase> load_cases() {
  std::vector<FixtureCase> out;
  for (auto& [file, doc] : read_fixture_files()) {
    if (!doc.ok()) {
      out.push_back({file, "", "unreadable", Json(doc.error().to_string())});
      continue;
    }
    std::string rule = doc->value("rule", "");
    for (const Json& c : doc->value("cases", Json::array())) out.push_back({file, rule, c.value("name", ""), c});
  }
  return out;
}

std::string test_name(const ::testing::TestParamInfo<FixtureCase>& info) {
  std::string s = info.param.rule + "_" + std::to_string(info.index) + "_" + info.param.name;
  for (char& c : s) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return s;
}

// The fixes applied to `source`, or a text saying why they cannot be. Fixes apply in text order;
// at one offset an insertion comes before the edit of a range that starts there (the fixes
// "delete `as T`, insert `!` where it began" give `x!`), and fixes that tie keep their order.
std::string apply(std::string source, std::vector<LintFix> fixes) {
  std::stable_sort(fixes.begin(), fixes.end(), [](const LintFix& a, const LintFix& b) {
    return a.range.start < b.range.start || (a.range.start == b.range.start && a.range.end < b.range.end);
  });
  std::string out;
  std::size_t at = 0;
  for (const LintFix& f : fixes) {
    if (f.range.start > f.range.end || f.range.end > source.size() || f.range.start < at) {
      return "<fix [" + std::to_string(f.range.start) + ", " + std::to_string(f.range.end) + "] does not apply>";
    }
    out.append(source, at, f.range.start - at);
    out += f.replacement_text;
    at = f.range.end;
  }
  out.append(source, at);
  return out;
}

TextRange range_of(const Json& r) { return {r.at(0).get<std::uint32_t>(), r.at(1).get<std::uint32_t>()}; }

class RuleFixture : public ::testing::TestWithParam<FixtureCase> {};

TEST_P(RuleFixture, Reports) {
  const FixtureCase& c = GetParam();
  ASSERT_FALSE(c.data.is_string()) << c.file << ": " << c.data.get<std::string>();
  ASSERT_EQ(c.file, c.rule + ".json") << "a fixture file is named after its rule";
  const NativeLintRule* rule = registry::default_type_aware_registry().find(c.rule);
  ASSERT_NE(rule, nullptr) << c.rule;

  testing::expect_tape_reads_alike(c.data.at("node"));
  Result<LintNode> read = read_lint_node(Json(c.data.at("node")));
  ASSERT_TRUE(read.ok()) << read.error().to_string();
  LintNode node = std::move(read).value();
  if (c.data.contains("ruleOptions")) node.fields.insert_or_assign("__ruleOptions", c.data["ruleOptions"]);

  Result<std::vector<LintDiagnostic>> run = registry::run_rule(*rule, node);
  ASSERT_TRUE(run.ok()) << run.error().to_string();
  const std::vector<LintDiagnostic>& got = run.value();
  const Json& expect = c.data.at("expect");
  ASSERT_EQ(got.size(), expect.size()) << "got " << json::dump(record::to_value(got));

  const bool has_source = c.data.contains("source");
  const std::string source = has_source ? c.data["source"].get<std::string>() : "";
  for (std::size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE("diagnostic " + std::to_string(i));
    const LintDiagnostic& d = got[i];
    const Json& e = expect[i];
    EXPECT_EQ(d.rule_name, c.rule);
    EXPECT_EQ(d.message_id, e.at("messageId").get<std::string>());
    EXPECT_EQ(d.message, e.contains("message") ? e["message"].get<std::string>()
                                               : std::string(context::resolve_message(rule->messages(), d.message_id)));
    EXPECT_EQ(d.range, range_of(e.at("range")));
    if (has_source) {
      EXPECT_LE(d.range.end, source.size());
    }

    const Json expected_suggestions = e.value("suggestions", Json::array());
    ASSERT_EQ(d.suggestions.size(), expected_suggestions.size()) << json::dump(record::to_value(d));
    for (std::size_t j = 0; j < d.suggestions.size(); ++j) {
      SCOPED_TRACE("suggestion " + std::to_string(j));
      const LintSuggestion& s = d.suggestions[j];
      const Json& es = expected_suggestions[j];
      EXPECT_EQ(s.message_id, es.at("messageId").get<std::string>());
      EXPECT_EQ(s.message, es.contains("message") ? es["message"].get<std::string>()
                                                  : std::string(context::resolve_message(rule->messages(), s.message_id)));
      std::vector<LintFix> fixes;
      for (const Json& f : es.at("fixes")) fixes.push_back(LintFix{range_of(f), f.at(2).get<std::string>()});
      EXPECT_EQ(s.fixes, fixes) << json::dump(record::to_value(s));
      if (has_source) {
        ASSERT_TRUE(es.contains("output")) << "a case with a source states every suggestion's output";
        EXPECT_EQ(apply(source, s.fixes), es["output"].get<std::string>());
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Lint, RuleFixture, ::testing::ValuesIn(load_cases()), test_name);

// A fixture's "meta", when it has one, is what the rule tells the host. With "messages" as
// [id, text] pairs it also fixes the rule's own order of its message table; with "messages" as an
// object the whole entry is compared as text, key order included.
TEST(RuleFixtureMeta, RulesDescribeThemselvesAsTheirFilesSay) {
  for (auto& [file, doc] : read_fixture_files()) {
    // An unreadable file fails in the case test.
    if (!doc.ok() || !doc->contains("meta")) continue;
    SCOPED_TRACE(file);
    const std::string rule_name = doc->value("rule", "");
    SCOPED_TRACE(rule_name);
    const NativeLintRule* rule = registry::default_type_aware_registry().find(rule_name);
    ASSERT_NE(rule, nullptr);
    const Json& want = (*doc)["meta"];
    Json got = record::to_value(rule->meta());
    if (!want.contains("messages") || !want["messages"].is_array()) {
      EXPECT_EQ(json::dump(got), json::dump(want));
      continue;
    }
    // The message table in the rule's own order.
    std::vector<std::pair<std::string, std::string>> messages;
    for (const MessageEntry& m : rule->messages()) messages.emplace_back(m.id, m.text);
    std::vector<std::pair<std::string, std::string>> want_messages;
    for (const Json& m : want.at("messages")) want_messages.emplace_back(m.at(0).get<std::string>(), m.at(1).get<std::string>());
    EXPECT_EQ(messages, want_messages);
    // Everything else as the host reads it.
    EXPECT_EQ(got.at("name"), Json(rule_name));
    for (const char* key : {"docsDescription", "listeners", "hasSuggestions", "requiresTypeTexts", "bridge"}) {
      EXPECT_EQ(got.at(key), want.at(key)) << key;
    }
  }
}

}  // namespace
}  // namespace fenro::lint
