#pragma once
// The nodes and the checks of the lint_rules target (lint_rules_fuzz.cpp). Built without the
// fuzzer's coverage instrumentation: which way the generator went is no news about a rule, so
// only the engine and the rules guide the fuzzer.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "fenro_core/lint/context.h"
#include "fenro_core/lint/types.h"
#include "fenro_core/rpc.h"
#include "fuzz_target.h"

namespace fenro::fuzz::lint_rules {

// The node that `program` builds for `rule`: a fixture case (the rule's own, another rule's,
// or a new node of a kind the rule listens to) changed by the program's steps. `form` says how
// it reaches the rule: 0, 1 and 2 through the reader from the JSON value of node_json, any
// other value as it was built (a node that the reader would give, unless it nests deeper than
// the reader allows), which spares the fuzzer the round trip most of the time.
struct Generated {
  lint::LintNode node;
  int form = 0;
};
Generated generate(const lint::NativeLintRule& rule, Input program);

// The JSON value of `node` in object form (0), array form (1) or the two at alternating
// depths (2).
Json node_json(const lint::LintNode& node, int form);

// How many levels the tree goes below `node`.
std::size_t height(const lint::LintNode& node);

// The nodes of every fixture case, with their options in "__ruleOptions".
std::vector<lint::LintNode> fixture_nodes();

// The offsets the host gave: every node's range at every depth, and the range and offset
// facts (as the rule kit reads them: range objects and pairs at their low 32 bits, numbers
// clamped) anywhere inside the host facts, the rule options excepted.
class Given {
 public:
  explicit Given(const lint::LintNode& root);

  // In order, or a range the host itself sent inverted (when `allow_given_inverted`), and
  // between the smallest and the largest offset given.
  bool inside(lint::TextRange r, bool allow_given_inverted) const noexcept;
  std::string describe() const;

 private:
  void add(std::uint32_t v) noexcept;
  void add(lint::TextRange r);
  void node(const lint::LintNode& n);
  void value(const Json& v, int depth);

  bool any_ = false;
  std::uint32_t lo_ = UINT32_MAX, hi_ = 0;
  std::set<std::pair<std::uint32_t, std::uint32_t>> inverted_;
};

// What is wrong with what `rule` reported, or none: a diagnostic or fix range inverted or
// outside what was given (a whole-file finding at 0..0 excepted), fixes of one suggestion that overlap, suggestions from a rule that
// has none, a message id that is not the rule's, a text that is not UTF-8.
std::optional<std::string> problem_of(const lint::NativeLintRule& rule, const Given& given,
                                      const std::vector<lint::LintDiagnostic>& diagnostics);

}  // namespace fenro::fuzz::lint_rules
