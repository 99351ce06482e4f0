// Every registered lint rule over generated nodes. A rule never fails and never reports
// anything the host could not apply: each diagnostic and fix range is in order and lies inside
// the offsets the host gave (the ranges of the nodes at every depth, and the range and offset
// facts; whole-file findings go to 0..0), no two fixes of one suggestion overlap, a rule
// without suggestions offers none, every message id is one of the rule's, every text is UTF-8,
// and a run is not pathologically slow. A rule must take at most 100 ms of CPU time for one
// node in a release build; the sanitizers of the fuzzer make a run ten to twenty times slower,
// so the fuzzer stops at 1000 ms and a find is measured again with the release replay program:
//   FENRO_FUZZ_SLOW_MS=100 build/tests/fuzz/fenro_fuzz_replay lint_rules <file>
// (FENRO_FUZZ_SLOW_MS sets the bound; the replay program checks it only when it is set).
//
// The nodes come from the rule fixtures (tests/lint/*.json): a fixture case is the starting
// point, changed by a program read from the input, with the vocabulary of every fixture (kinds,
// child keys, fields and facts with the values seen under them, type texts, property names,
// options) and of the names that the rule sources spell. A rule that lands with its fixture
// file is fuzzed without a change here. The steps: kinds swapped, children and list elements
// dropped, added, duplicated or replaced by other subtrees, fields and facts set to values of
// every JSON kind (-1, 5.5, 4294967295, 1e300, huge texts, ranges inside and outside the
// node), type texts from the fixtures, combined, in unions of thousands or nested past every
// recursion bound, options of every shape, and chains of nodes past every rule's bridge depth,
// now and then past what the reader accepts.
//
// Input: a rule name up to a NUL byte (an unknown name picks a rule by its hash), one byte that
// picks the starting case, then the program (one byte per step, then the step's own bytes).
// The replay program (and so ctest) runs every registered rule on every input, whatever it
// names: a rule that lands later is replayed over all the seeds at once.
//
// FENRO_FUZZ_DUMP=1 prints every generated node before its rule runs (to see what a crashing
// input was); a broken invariant always prints the node and what the rule reported. The
// vocabulary is read from the source tree the target was built from (FENRO_LINT_SOURCE_DIR
// names another).
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fenro_core/json.h"
#include "fenro_core/lint/registry.h"
#include "fuzz_target.h"
#include "lint_rules_support.h"

namespace {

using fenro::Json;
using fenro::fuzz::check;
using fenro::lint::LintDiagnostic;
using fenro::lint::LintNode;
using fenro::lint::NativeLintRule;
namespace support = fenro::fuzz::lint_rules;

double cpu_ms() noexcept {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

double slow_ms() {
  static const double bound = [] {
    if (const char* s = std::getenv("FENRO_FUZZ_SLOW_MS")) return std::atof(s);
#ifdef FENRO_FUZZ_REPLAY
    return 0.0;
#else
    return 1000.0;
#endif
  }();
  return bound;
}

[[noreturn]] void broken(const NativeLintRule& rule, const LintNode& node, const std::vector<LintDiagnostic>& got,
                         const std::string& what) {
  std::fprintf(stderr, "rule %.*s\nnode %s\nreported %s\n", static_cast<int>(rule.name().size()), rule.name().data(),
               fenro::json::dump(support::node_json(node, 0)).c_str(), fenro::json::dump(fenro::record::to_value(got)).c_str());
  fenro::fuzz::broken(what.c_str());
}

void run(const NativeLintRule& rule, const fenro::fuzz::Input& program) {
  support::Generated g = support::generate(rule, program);
  static const bool dump = std::getenv("FENRO_FUZZ_DUMP") != nullptr;
  if (dump) {
    std::fprintf(stderr, "%.*s %s\n", static_cast<int>(rule.name().size()), rule.name().data(),
                 fenro::json::dump(support::node_json(g.node, 0)).c_str());
  }
  LintNode node;
  // On a failure the node is built again from the program, as it was before the rule ran.
  auto again = [&] { return support::generate(rule, program).node; };
  if (g.form < 3) {
    fenro::Result<LintNode> read = fenro::lint::read_lint_node(support::node_json(g.node, g.form));
    if (!read.ok()) {
      // Only a tree nested past the reader's bound is refused.
      check(support::height(g.node) > fenro::lint::kMaxNodeDepth, "only a tree too deep is refused");
      check(read.error().kind() == fenro::FenroError::Kind::Json, "reading error kind");
      return;
    }
    node = std::move(read).value();
  } else {
    if (support::height(g.node) > fenro::lint::kMaxNodeDepth) return;
    node = std::move(g.node);
  }
  const support::Given given(node);
  const double begin = cpu_ms();
  fenro::Result<std::vector<LintDiagnostic>> out = fenro::lint::registry::run_rule(rule, node);
  const double took = cpu_ms() - begin;
  if (!out.ok()) broken(rule, again(), {}, "the rule threw: " + out.error().to_string());
  if (auto p = support::problem_of(rule, given, *out)) broken(rule, again(), *out, *p);
  if (slow_ms() > 0 && took > slow_ms()) broken(rule, again(), *out, "one run took " + std::to_string(took) + " ms");
  // What the host receives.
  (void)fenro::json::dump(fenro::record::to_value(*out));
}

}  // namespace

FENRO_FUZZ_TARGET(lint_rules) {
  const auto& rules = fenro::lint::registry::default_type_aware_registry().rules();
  if (rules.empty()) return 0;
  // Once, before anything is timed: every rule over every fixture, so that what a rule builds
  // on its first use is built.
  static const bool warm = [&] {
    for (const auto& rule : rules) {
      for (LintNode& n : support::fixture_nodes()) (void)fenro::lint::registry::run_rule(*rule, n);
    }
    return true;
  }();
  (void)warm;
  fenro::fuzz::Input in(data, size);
  const std::string name(in.text());
#ifdef FENRO_FUZZ_REPLAY
  for (const auto& rule : rules) run(*rule, in);
  return 0;
#endif
  const NativeLintRule* rule = fenro::lint::registry::default_type_aware_registry().find(name);
  if (!rule) {
    std::uint32_t h = 2166136261u;  // FNV-1a: the same rule for the same name in every build
    for (char c : name) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    rule = rules[h % rules.size()].get();
  }
  run(*rule, in);
  return 0;
}
