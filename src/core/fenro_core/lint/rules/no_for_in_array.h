#pragma once
// "no-for-in-array": a for-in loop over an array literal or over a value whose type text has an
// array or tuple form (the loop walks indices as strings, not elements).
#include <string_view>

#include "fenro_core/lint/context.h"
#include "fenro_core/lint/types.h"

namespace fenro::lint {

class NoForInArrayRule final : public RuleBase<NoForInArrayRule> {
 public:
  static constexpr std::string_view kName = "no-for-in-array";
  static constexpr std::string_view kDescription = "Disallow for-in iteration over array-like values.";
  static constexpr MessageEntry kMessages[] = {{"unexpected", "Do not iterate over an array with a for-in loop."}};
  static constexpr std::string_view kListeners[] = {"ForInStatement"};

  void check(RuleContext& ctx, const LintNode& node) const override;
};

}  // namespace fenro::lint
