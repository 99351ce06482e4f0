#pragma once
// "strict-boolean-expressions": a value used where a boolean is expected (tests of if, while,
// do-while, for and conditional expressions, operands of && and ||, the operand of !, an
// argument the callee asserts to be truthy, the result of an array method's predicate) whose
// type is not plainly boolean. The value is reduced to type parts (from a host fact, a literal
// or its type texts), the parts are combined into one verdict, and a decision table tempered by
// eight options picks the message.
//
// Each operand is judged once. The visit of a condition (or of "!", or of an && or || chain)
// walks every && and || inside it, so the visit of a logical expression that such a walk
// reaches judges nothing itself. It learns so from host facts on the logical expression:
// "__parentKind" (string, its parent's kind), "__parentLogicalOperator" (string, the operator
// of a parent LogicalExpression), "__parentUnaryOperator" (string, the operator of a parent
// UnaryExpression) and "__isConditionTest" (boolean, it is the test of its parent for
// statement or conditional expression). Without them it judges its operands as before.
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "fenro_core/lint/context.h"
#include "fenro_core/lint/types.h"
#include "fenro_core/rpc.h"

namespace fenro::lint {

class StrictBooleanExpressionsRule final : public RuleBase<StrictBooleanExpressionsRule> {
 public:
  static constexpr std::string_view kName = "strict-boolean-expressions";
  static constexpr std::string_view kDescription = "Disallow non-boolean values in boolean expression positions.";
  static constexpr MessageEntry kMessages[] = {
      {"conditionErrorNumber", "Unexpected number value in conditional. A number can be falsy (0, NaN) or truthy."},
      {"conditionErrorString",
       "Unexpected string value in conditional. A string can be falsy (empty string) or truthy."},
      {"conditionErrorObject", "Unexpected object value in conditional. An object is always truthy."},
      {"conditionErrorNullish", "Unexpected nullish value in conditional. The expression is always falsy."},
      {"conditionErrorOther",
       "Unexpected value in conditional. A union of different types has inconsistent truthiness."},
      {"conditionErrorNullableBoolean",
       "Unexpected nullable boolean value in conditional. Please handle the nullish case explicitly."},
      {"conditionErrorNullableObject",
       "Unexpected nullable object value in conditional. Please handle the nullish case explicitly."},
      {"conditionErrorNullableString",
       "Unexpected nullable string value in conditional. Please handle the nullish and empty string cases "
       "explicitly."},
      {"conditionErrorNullableNumber",
       "Unexpected nullable number value in conditional. Please handle the nullish and zero cases explicitly."},
      {"conditionErrorNullableEnum",
       "Unexpected nullable enum value in conditional. Please handle the nullish and falsy enum cases explicitly."},
      {"conditionErrorAny", "Unexpected any value in conditional. Use a more specific type to ensure type safety."},
      {"noStrictNullCheck",
       "This rule requires the `strictNullChecks` compiler option to be turned on to function correctly."},
      {"predicateCannotBeAsync", "Predicate function should not be 'async'; expected a boolean return type."},
  };
  static constexpr std::string_view kListeners[] = {
      "IfStatement",           "WhileStatement",    "DoWhileStatement", "ForStatement",
      "ConditionalExpression", "LogicalExpression", "UnaryExpression",  "CallExpression",
  };

  void check(RuleContext& ctx, const LintNode& node) const override;
};

namespace strict_boolean_expressions {

// The kind of one type part.
enum class Variant { Nullish, Boolean, String, Number, BigInt, Object, Any, Unknown, Never, Other, Generic };

struct PartInfo {
  Variant variant = Variant::Other;
  bool truthy = false;  // a literal that is always truthy
  bool is_enum = false;  // a member of an enum

  friend bool operator==(const PartInfo&, const PartInfo&) = default;
};

// The verdict on one value. Without parts: not nullable, not all truthy, no enum, Never (which
// is never reported).
struct ConditionInfo {
  bool nullable = false;
  bool all_truthy = false;
  bool is_enum = false;
  Variant variant = Variant::Never;

  friend bool operator==(const ConditionInfo&, const ConditionInfo&) = default;
};

struct Options {
  bool allow_any = false;
  bool allow_nullable_boolean = false;
  bool allow_nullable_enum = false;
  bool allow_nullable_number = false;
  bool allow_nullable_object = true;
  bool allow_nullable_string = false;
  bool allow_number = true;
  bool allow_string = true;

  static Options read(const LintNode& node) noexcept;
};

// The variant named in a part object ("nullish", "boolean", ...); any other text is Other.
Variant variant_from_name(std::string_view name) noexcept;

// One element of a parts fact, or none when it is not an object with a string "variant".
std::optional<PartInfo> part_info_from_value(const Json& value) noexcept;

// One top-level piece of a type text (already trimmed).
PartInfo classify_piece(std::string_view piece) noexcept;

// The parts combined into one verdict.
ConditionInfo analyze_type_parts(std::span<const PartInfo> parts) noexcept;

// The verdict on a value node: its "__conditionTypeParts" fact, else its literal value, else its
// type texts; the empty verdict when none of them gives a part.
ConditionInfo analyze_type_info(const LintNode& node);

// The message id the decision table gives for the verdict, or an empty view for none.
std::string_view decide(const ConditionInfo& verdict, const Options& options) noexcept;

}  // namespace strict_boolean_expressions
}  // namespace fenro::lint
