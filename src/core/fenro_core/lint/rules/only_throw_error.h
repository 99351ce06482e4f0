#pragma once
// "only-throw-error": a `throw` of undefined or of a value that is not Error-like.
#include <string>
#include <string_view>
#include <vector>

#include "fenro_core/lint/context.h"
#include "fenro_core/lint/types.h"

namespace fenro::lint {

class OnlyThrowErrorRule final : public RuleBase<OnlyThrowErrorRule> {
 public:
  static constexpr std::string_view kName = "only-throw-error";
  static constexpr std::string_view kDescription = "Require thrown values to be Error-like.";
  static constexpr MessageEntry kMessages[] = {
      {"object", "Expected an error object to be thrown."},
      {"undef", "Do not throw undefined."},
  };
  static constexpr std::string_view kListeners[] = {"ThrowStatement"};

  void check(RuleContext& ctx, const LintNode& node) const override;
};

namespace only_throw_error {

struct Options {
  std::vector<std::string> allow;
  bool allow_rethrowing = true;
  bool allow_throwing_any = true;
  bool allow_throwing_unknown = true;

  static Options read(const LintNode& statement);
};

// Whether `thrown` is an identifier naming the caught error of an enclosing catch clause, or the
// first parameter of an arrow function that handles a rejection (the handler of `.catch`, the
// second argument of `.then`), as the statement's "__ancestorFacts" tell.
bool is_rethrown_error(const Json::object_t& statement_fields, const LintNode& thrown);

}  // namespace only_throw_error
}  // namespace fenro::lint
