#pragma once
// "require-array-sort-compare": `sort()` or `toSorted()` without a compare function on an
// array-like value (the default order compares elements as strings). Arrays of strings are
// exempt unless "ignoreStringArrays" is false.
#include <string_view>

#include "fenro_core/lint/context.h"
#include "fenro_core/lint/types.h"

namespace fenro::lint {

class RequireArraySortCompareRule final : public RuleBase<RequireArraySortCompareRule> {
 public:
  static constexpr std::string_view kName = "require-array-sort-compare";
  static constexpr std::string_view kDescription = "Require compare callbacks for array sorting calls.";
  static constexpr MessageEntry kMessages[] = {{"requireCompare", "Require a compare argument for array sorting."}};
  static constexpr std::string_view kListeners[] = {"CallExpression"};

  void check(RuleContext& ctx, const LintNode& node) const override;
};

}  // namespace fenro::lint
