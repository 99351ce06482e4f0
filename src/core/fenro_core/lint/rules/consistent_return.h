#pragma once
// "consistent-return": a function whose return statements disagree, some returning a value and
// some not. The first return met sets the expectation; every later one that differs is reported,
// and a function that returns values but can also run off its end is reported as a whole.
#include <cstddef>
#include <string_view>
#include <vector>

#include "fenro_core/lint/context.h"
#include "fenro_core/lint/types.h"

namespace fenro::lint {

class ConsistentReturnRule final : public RuleBase<ConsistentReturnRule> {
 public:
  static constexpr std::string_view kName = "consistent-return";
  static constexpr std::string_view kDescription = "Require return statements to either always or never specify values.";
  static constexpr MessageEntry kMessages[] = {
      {"missingReturnValue", "Function expected a return value."},
      {"unexpectedReturnValue", "Function expected no return value."},
  };
  static constexpr std::string_view kListeners[] = {"FunctionDeclaration", "FunctionExpression",
                                                    "ArrowFunctionExpression", "MethodDefinition", "TSMethodSignature"};

  void check(RuleContext& ctx, const LintNode& node) const override;
};

namespace consistent_return {

// The kinds whose return statements belong to themselves: the walk does not enter them.
bool is_function_like_kind(std::string_view kind) noexcept;
// Appends the return statements below `function` in walk order (children in key order, then
// child lists), without entering nested function-like nodes, and leaving out those at
// `cut_depth` (the bridge's depth, where the host sends nodes without children) that came
// without an argument. False when the subtree goes deeper than the walk follows: the list is
// then incomplete.
bool collect_returns(const LintNode& function, std::vector<const LintNode*>& out, std::size_t cut_depth);

}  // namespace consistent_return
}  // namespace fenro::lint
