#pragma once
// "prefer-promise-reject-errors": a promise rejected with a reason that is not Error-like, through
// Promise.reject(...), `.reject(...)` on a promise value, or the reject parameter of an executor.
#include <string>
#include <string_view>
#include <vector>

#include "fenro_core/lint/context.h"
#include "fenro_core/lint/types.h"

namespace fenro::lint {

class PreferPromiseRejectErrorsRule final : public RuleBase<PreferPromiseRejectErrorsRule> {
 public:
  static constexpr std::string_view kName = "prefer-promise-reject-errors";
  static constexpr std::string_view kDescription = "Require Promise rejection reasons to be Error-like values.";
  static constexpr MessageEntry kMessages[] = {
      {"rejectAnError", "Expected the Promise rejection reason to be an Error."}};
  static constexpr std::string_view kListeners[] = {"CallExpression"};

  void check(RuleContext& ctx, const LintNode& node) const override;
};

namespace prefer_promise_reject_errors {

// Each flag counts only when it is the JSON value true.
struct Options {
  std::vector<std::string> allow;
  bool allow_empty_reject = false;
  bool allow_throwing_any = false;
  bool allow_throwing_unknown = false;

  static Options read(const LintNode& call);
};

// Whether the call rejects a promise: Promise.reject(...), `.reject(...)` on a promise value, or
// a call of an executor's reject parameter.
bool rejects_promise(const LintNode& call);

}  // namespace prefer_promise_reject_errors
}  // namespace fenro::lint
