#pragma once
// "no-unnecessary-condition": conditions whose outcome the types already decide. The test of an
// `if`, a loop or a ternary, and the left side of `&&`, `||`, `&&=` and `||=`, whose type is
// always truthy, always falsy or never; the left side of `??` and `??=` that is always or never
// nullish; comparisons (also `switch` cases) between two single literal values.
//
// All knowledge comes from the type texts: each text is cut into its top-level union and
// intersection parts, and each part is judged by its text alone (truthiness_of). A union is
// decided when its members agree; an intersection with a primitive member goes by its
// primitives (a branded `string & { __brand: string }` is a string); parentheses stand for the
// type they hold.
#include <string>
#include <string_view>
#include <vector>

#include "fenro_core/lint/context.h"
#include "fenro_core/lint/types.h"
#include "fenro_core/utils/text_list.h"

namespace fenro::lint {

class NoUnnecessaryConditionRule final : public RuleBase<NoUnnecessaryConditionRule> {
 public:
  static constexpr std::string_view kName = "no-unnecessary-condition";
  static constexpr std::string_view kDescription =
      "Disallow conditions that are always truthy, always falsy, never, or always nullish.";
  static constexpr MessageEntry kMessages[] = {
      {"alwaysTruthy", "Unnecessary conditional, value is always truthy."},
      {"alwaysFalsy", "Unnecessary conditional, value is always falsy."},
      {"never", "Unnecessary conditional, value is `never`."},
      {"alwaysTruthyFunc", "This callback should return a conditional, but return is always truthy."},
      {"alwaysFalsyFunc", "This callback should return a conditional, but return is always falsy."},
      {"neverNullish", "Unnecessary optional chain on a non-nullish value."},
      {"neverOptionalChain", "Unnecessary optional chain on a non-nullish value."},
      {"noStrictNullCheck",
       "This rule requires the `strictNullChecks` compiler option to be turned on to function correctly."},
      {"comparisonBetweenLiteralTypes", "Unnecessary comparison between literal values."},
      {"noOverlapBooleanExpression", "This condition will always return the same value since the types have no overlap."},
      {"alwaysNullish", "Unnecessary conditional, value is always nullish."},
      {"typeGuardAlreadyIsType", "Type predicate is unnecessary as the parameter type already satisfies the predicate."},
  };
  static constexpr std::string_view kListeners[] = {
      "IfStatement",      "WhileStatement",       "DoWhileStatement", "ForStatement",    "ConditionalExpression",
      "LogicalExpression", "AssignmentExpression", "BinaryExpression", "SwitchStatement"};

  void check(RuleContext& ctx, const LintNode& node) const override;
};

namespace no_unnecessary_condition {

enum class Truthiness { Falsy, Truthy, Either };

// The top-level union and intersection parts of all texts, in order: trimmed, without leading
// "readonly " (as often as it occurs), empty ones dropped.
std::vector<std::string_view> type_parts(TextList texts);

// The truthiness of one part, by its text; a part in parentheses by the type they hold.
Truthiness truthiness_of(std::string_view part) noexcept;

// Object, array, tuple, function and capitalised names of three or more bytes (not "Function");
// not a text that parentheses wrap whole.
bool is_known_object_like_atom(std::string_view text) noexcept;

// A part any or unknown, a keyof, or a type parameter's look (`T`, `K1`): never reported.
bool is_conditional_always_necessary(TextList texts);

// At least one part, and every part "never".
bool is_never_type(TextList texts);

// Exactly one part, a single value: true, false, null, undefined, a string, number or bigint
// literal.
bool is_static_value(TextList texts);

// How a constant loop test is treated ("allowConstantLoopConditions").
enum class LoopConditionMode { Never, Always, OnlyAllowedLiterals };
LoopConditionMode loop_condition_mode(const LintNode& loop) noexcept;

}  // namespace no_unnecessary_condition
}  // namespace fenro::lint
