#pragma once
// "prefer-readonly-parameter-types": each parameter of a function, method or signature whose
// type is not readonly. The host decides readonly-ness with the checker and sends it as
// "__typeIsReadonly" on the parameter; a parameter without that fact counts as not readonly and
// is reported. The rule chooses the parameters (parameter properties, inferred types), applies
// the allow list of type names to the parameter's type texts, and exempts branded literal types
// ("__typeIsBrandedLiteralLike"). Each function is checked at its own visit: a method
// definition's parameters are reported when the host visits its function value, not again
// through the method definition.
#include <string>
#include <string_view>
#include <vector>

#include "fenro_core/lint/context.h"
#include "fenro_core/lint/types.h"

namespace fenro::lint {

class PreferReadonlyParameterTypesRule final : public RuleBase<PreferReadonlyParameterTypesRule> {
 public:
  static constexpr std::string_view kName = "prefer-readonly-parameter-types";
  static constexpr std::string_view kDescription =
      "Require function parameters to be typed as readonly to prevent immutable-by-contract mutation.";
  static constexpr MessageEntry kMessages[] = {
      {"shouldBeReadonly", "Parameter should be a readonly type."},
  };
  static constexpr std::string_view kListeners[] = {"ArrowFunctionExpression",
                                                    "FunctionDeclaration",
                                                    "FunctionExpression",
                                                    "TSDeclareFunction",
                                                    "TSEmptyBodyFunctionExpression",
                                                    "TSFunctionType",
                                                    "TSCallSignatureDeclaration",
                                                    "TSConstructSignatureDeclaration",
                                                    "MethodDefinition",
                                                    "TSMethodSignature"};

  void check(RuleContext& ctx, const LintNode& node) const override;
};

namespace prefer_readonly_parameter_types {

struct Options {
  std::vector<std::string> allow;
  bool check_parameter_properties = true;
  bool ignore_inferred_types = false;

  static Options read(const LintNode& node);
};

// The node whose type is judged for parameter `param`, or null when the options skip it: the
// inner parameter of a parameter property, else the parameter itself.
const LintNode* checked_parameter(const LintNode& param, const Options& options) noexcept;

}  // namespace prefer_readonly_parameter_types
}  // namespace fenro::lint
