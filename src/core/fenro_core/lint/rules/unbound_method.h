#pragma once
// "unbound-method": a method taken away from its receiver: a member expression that reads a
// method without a safe use, or a destructuring that pulls one out of an object. What the member
// is comes from the host ("__unboundMethodInfo"); the plain functions of well-known built-in
// objects (Math.max, JSON.parse, console.log, ...) may be referenced without their object.
#include <optional>
#include <string_view>

#include "fenro_core/lint/context.h"
#include "fenro_core/lint/types.h"

namespace fenro::lint {

class UnboundMethodRule final : public RuleBase<UnboundMethodRule> {
 public:
  static constexpr std::string_view kName = "unbound-method";
  static constexpr std::string_view kDescription = "Disallow referencing methods without their receiver (`this`).";
  static constexpr MessageEntry kMessages[] = {
      {"unbound", "Avoid referencing unbound methods which may cause unintentional scoping of `this`."},
      {"unboundWithoutThisAnnotation",
       "Avoid referencing unbound methods which may cause unintentional scoping of `this`."},
  };
  static constexpr std::string_view kListeners[] = {"MemberExpression", "ObjectPattern", "ObjectExpression"};

  void check(RuleContext& ctx, const LintNode& node) const override;
};

namespace unbound_method {

// Whether the member `member` of the built-in object `object` may be used without its object.
bool is_natively_bound(std::string_view object, std::string_view member) noexcept;

}  // namespace unbound_method

// What the host says about a referenced member ("__unboundMethodInfo"); each flag is true only
// for the JSON boolean true.
struct MethodShape {
  bool is_method = false;
  bool first_param_is_this = false;
  bool this_arg_is_void = false;
  bool is_static = false;

  // None when "__unboundMethodInfo" is missing or not an object.
  static std::optional<MethodShape> from_fact(const Json::object_t& fields) noexcept;
};

}  // namespace fenro::lint
