// Runs every rule fixture of tests/lint/ (one JSON file per rule, named after it) through the
// production path: the node reader, the host facts and the rule's check.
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

struct FixtureCase {
  std::string file;
  std::string rule;
  std::string name;
  Json data;
};

std::vector<FixtureCase> load_cases() {
  std::vector<FixtureCase> out;
  fs::path dir = fs::path(FENRO_SOURCE_DIR) / "tests" / "lint";
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(dir)) {
    if (e.path().extension() == ".json") files.push_back(e.path());
  }
  std::sort(files.begin(), files.end());
  for (const fs::path& p : files) {
    std::ifstream in(p);
    std::stringstream text;
    text << in.rdbuf();
    Result<Json> doc = json::parse(text.str());
    std::string file = p.filename().string();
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

// The fixes applied to `source`, or a text saying why they cannot be.
std::string apply(std::string source, std::vector<LintFix> fixes) {
  // By start, and an insertion before a replacement that starts at the same offset (the order a
  // host applies them in, so `x` + insert "?" at 1 + delete [1, 13] gives `x?`).
  std::stable_sort(fixes.begin(), fixes.end(), [](const LintFix& a, const LintFix& b) {
    return a.range.start != b.range.start ? a.range.start < b.range.start : a.range.end < b.range.end;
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

// A fixture's "meta", when it has one, is exactly what the rule tells the host, keys in order.
TEST(RuleFixtureMeta, MetasAreExact) {
  fs::path dir = fs::path(FENRO_SOURCE_DIR) / "tests" / "lint";
  for (const auto& e : fs::directory_iterator(dir)) {
    if (e.path().extension() != ".json") continue;
    std::ifstream in(e.path());
    std::stringstream text;
    text << in.rdbuf();
    Result<Json> doc = json::parse(text.str());
    ASSERT_TRUE(doc.ok()) << e.path();
    if (!doc->contains("meta")) continue;
    const std::string rule_name = doc->value("rule", "");
    const NativeLintRule* rule = registry::default_type_aware_registry().find(rule_name);
    ASSERT_NE(rule, nullptr) << rule_name;
    EXPECT_EQ(json::dump(record::to_value(rule->meta())), json::dump((*doc)["meta"])) << rule_name;
  }
}

}  // namespace
}  // namespace fenro::lint
