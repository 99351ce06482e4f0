/*
 * Turns a constant table of rows into live rule objects and runs one such object on one node.
 * from_slots walks the rows once, calls the factories that are present and fills two members in
 * step: the owning vector and the index from name to place in that vector. A lookup goes from name
 * to position to rule, through const methods that leave both members alone. run_rule takes the
 * rule itself, so a caller holding just a name looks it up first; results of a run collect in a
 * context local to the call, and an exception from the rule comes back as an error result.
 */
#include "fenro_core/lint/registry.h"

#include <exception>
#include <string>

#include "fenro_core/lint/host_facts.h"
#include "fenro_core/lint/rules/await_thenable.h"
#include "fenro_core/lint/rules/consistent_return.h"
#include "fenro_core/lint/rules/consistent_type_exports.h"
#include "fenro_core/lint/rules/dot_notation.h"
#include "fenro_core/lint/rules/no_array_delete.h"
#include "fenro_core/lint/rules/no_base_to_string.h"
#include "fenro_core/lint/rules/no_confusing_void_expression.h"
#include "fenro_core/lint/rules/no_deprecated.h"
#include "fenro_core/lint/rules/no_duplicate_type_constituents.h"
#include "fenro_core/lint/rules/no_floating_promises.h"
#include "fenro_core/lint/rules/no_for_in_array.h"
#include "fenro_core/lint/rules/no_implied_eval.h"
#include "fenro_core/lint/rules/no_meaningless_void_operator.h"
#include "fenro_core/lint/rules/no_misused_promises.h"
#include "fenro_core/lint/rules/no_misused_spread.h"
#include "fenro_core/lint/rules/no_mixed_enums.h"
#include "fenro_core/lint/rules/no_redundant_type_constituents.h"
#include "fenro_core/lint/rules/no_unnecessary_boolean_literal_compare.h"
#include "fenro_core/lint/rules/no_unnecessary_condition.h"
#include "fenro_core/lint/rules/no_unnecessary_qualifier.h"
#include "fenro_core/lint/rules/no_unnecessary_template_expression.h"
#include "fenro_core/lint/rules/no_unnecessary_type_arguments.h"
#include "fenro_core/lint/rules/no_unnecessary_type_assertion.h"
#include "fenro_core/lint/rules/no_unnecessary_type_conversion.h"
#include "fenro_core/lint/rules/no_unnecessary_type_parameters.h"
#include "fenro_core/lint/rules/no_unsafe_argument.h"
#include "fenro_core/lint/rules/no_unsafe_assignment.h"
#include "fenro_core/lint/rules/no_unsafe_call.h"
#include "fenro_core/lint/rules/no_unsafe_enum_comparison.h"
#include "fenro_core/lint/rules/no_unsafe_member_access.h"
#include "fenro_core/lint/rules/no_unsafe_return.h"
#include "fenro_core/lint/rules/no_unsafe_type_assertion.h"
#include "fenro_core/lint/rules/no_unsafe_unary_minus.h"
#include "fenro_core/lint/rules/no_useless_default_assignment.h"
#include "fenro_core/lint/rules/non_nullable_type_assertion_style.h"
#include "fenro_core/lint/rules/only_throw_error.h"
#include "fenro_core/lint/rules/prefer_find.h"
#include "fenro_core/lint/rules/prefer_includes.h"
#include "fenro_core/lint/rules/prefer_nullish_coalescing.h"
#include "fenro_core/lint/rules/prefer_optional_chain.h"
#include "fenro_core/lint/rules/prefer_promise_reject_errors.h"
#include "fenro_core/lint/rules/prefer_readonly.h"
#include "fenro_core/lint/rules/prefer_readonly_parameter_types.h"
#include "fenro_core/lint/rules/prefer_reduce_type_parameter.h"
#include "fenro_core/lint/rules/prefer_regexp_exec.h"
#include "fenro_core/lint/rules/prefer_return_this_type.h"
#include "fenro_core/lint/rules/prefer_string_starts_ends_with.h"
#include "fenro_core/lint/rules/promise_function_async.h"
#include "fenro_core/lint/rules/related_getter_setter_pairs.h"
#include "fenro_core/lint/rules/require_array_sort_compare.h"
#include "fenro_core/lint/rules/require_await.h"
#include "fenro_core/lint/rules/restrict_plus_operands.h"
#include "fenro_core/lint/rules/restrict_template_expressions.h"
#include "fenro_core/lint/rules/return_await.h"
#include "fenro_core/lint/rules/strict_boolean_expressions.h"
#include "fenro_core/lint/rules/strict_void_return.h"
#include "fenro_core/lint/rules/switch_exhaustiveness_check.h"
#include "fenro_core/lint/rules/unbound_method.h"
#include "fenro_core/lint/rules/use_unknown_in_catch_callback_variable.h"

namespace fenro::lint {

namespace {

// The rules in registry order: ascending names, except "await-thenable" at position 10.
// Columns: name, has suggestions, requires type texts, factory.
constexpr RuleSlot kRuleSlots[] = {
    {"consistent-return", false, true, &make_rule<ConsistentReturnRule>},  // 0
    {"consistent-type-exports", false, true, &make_rule<ConsistentTypeExportsRule>},  // 1
    {"dot-notation", true, true, &make_rule<DotNotationRule>},  // 2
    {"no-array-delete", true, true, &make_rule<NoArrayDeleteRule>},  // 3
    {"no-base-to-string", false, true, &make_rule<NoBaseToStringRule>},  // 4
    {"no-confusing-void-expression", true, true, &make_rule<NoConfusingVoidExpressionRule>},  // 5
    {"no-deprecated", false, true, &make_rule<NoDeprecatedRule>},  // 6
    {"no-duplicate-type-constituents", true, true, &make_rule<NoDuplicateTypeConstituentsRule>},  // 7
    {"no-floating-promises", true, true, &make_rule<NoFloatingPromisesRule>},  // 8
    {"no-for-in-array", false, true, &make_rule<NoForInArrayRule>},  // 9
    {"await-thenable", false, true, &make_rule<AwaitThenableRule>},  // 10
    {"no-implied-eval", false, true, &make_rule<NoImpliedEvalRule>},  // 11
    {"no-meaningless-void-operator", true, true, &make_rule<NoMeaninglessVoidOperatorRule>},  // 12
    {"no-misused-promises", false, true, &make_rule<NoMisusedPromisesRule>},  // 13
    {"no-misused-spread", true, true, &make_rule<NoMisusedSpreadRule>},  // 14
    {"no-mixed-enums", false, true, &make_rule<NoMixedEnumsRule>},  // 15
    {"no-redundant-type-constituents", false, true, &make_rule<NoRedundantTypeConstituentsRule>},  // 16
    {"no-unnecessary-boolean-literal-compare", true, true, &make_rule<NoUnnecessaryBooleanLiteralCompareRule>},  // 17
    {"no-unnecessary-condition", false, true, &make_rule<NoUnnecessaryConditionRule>},  // 18
    {"no-unnecessary-qualifier", true, true, &make_rule<NoUnnecessaryQualifierRule>},  // 19
    {"no-unnecessary-template-expression", false, true, &make_rule<NoUnnecessaryTemplateExpressionRule>},  // 20
    {"no-unnecessary-type-arguments", true, true, &make_rule<NoUnnecessaryTypeArgumentsRule>},  // 21
    {"no-unnecessary-type-assertion", true, true, &make_rule<NoUnnecessaryTypeAssertionRule>},  // 22
    {"no-unnecessary-type-conversion", true, true, &make_rule<NoUnnecessaryTypeConversionRule>},  // 23
    {"no-unnecessary-type-parameters", true, true, &make_rule<NoUnnecessaryTypeParametersRule>},  // 24
    {"no-unsafe-argument", false, true, &make_rule<NoUnsafeArgumentRule>},  // 25
    {"no-unsafe-assignment", false, true, &make_rule<NoUnsafeAssignmentRule>},  // 26
    {"no-unsafe-call", false, true, &make_rule<NoUnsafeCallRule>},  // 27
    {"no-unsafe-enum-comparison", false, true, &make_rule<NoUnsafeEnumComparisonRule>},  // 28
    {"no-unsafe-member-access", false, true, &make_rule<NoUnsafeMemberAccessRule>},  // 29
    {"no-unsafe-return", false, true, &make_rule<NoUnsafeReturnRule>},  // 30
    {"no-unsafe-type-assertion", false, true, &make_rule<NoUnsafeTypeAssertionRule>},  // 31
    {"no-unsafe-unary-minus", false, true, &make_rule<NoUnsafeUnaryMinusRule>},  // 32
    {"no-useless-default-assignment", true, true, &make_rule<NoUselessDefaultAssignmentRule>},  // 33
    {"non-nullable-type-assertion-style", true, true, &make_rule<NonNullableTypeAssertionStyleRule>},  // 34
    {"only-throw-error", false, true, &make_rule<OnlyThrowErrorRule>},  // 35
    {"prefer-find", false, false, &make_rule<PreferFindRule>},  // 36
    {"prefer-includes", false, false, &make_rule<PreferIncludesRule>},  // 37
    {"prefer-nullish-coalescing", false, true, &make_rule<PreferNullishCoalescingRule>},  // 38
    {"prefer-optional-chain", true, true, &make_rule<PreferOptionalChainRule>},  // 39
    {"prefer-promise-reject-errors", false, true, &make_rule<PreferPromiseRejectErrorsRule>},  // 40
    {"prefer-readonly", false, true, &make_rule<PreferReadonlyRule>},  // 41
    {"prefer-readonly-parameter-types", false, true, &make_rule<PreferReadonlyParameterTypesRule>},  // 42
    {"prefer-reduce-type-parameter", true, true, &make_rule<PreferReduceTypeParameterRule>},  // 43
    {"prefer-regexp-exec", false, false, &make_rule<PreferRegexpExecRule>},  // 44
    {"prefer-return-this-type", true, true, &make_rule<PreferReturnThisTypeRule>},  // 45
    {"prefer-string-starts-ends-with", false, true, &make_rule<PreferStringStartsEndsWithRule>},  // 46
    {"promise-function-async", true, true, &make_rule<PromiseFunctionAsyncRule>},  // 47
    {"related-getter-setter-pairs", false, true, &make_rule<RelatedGetterSetterPairsRule>},  // 48
    {"require-array-sort-compare", false, true, &make_rule<RequireArraySortCompareRule>},  // 49
    {"require-await", false, true, &make_rule<RequireAwaitRule>},  // 50
    {"restrict-plus-operands", false, true, &make_rule<RestrictPlusOperandsRule>},  // 51
    {"restrict-template-expressions", false, true, &make_rule<RestrictTemplateExpressionsRule>},  // 52
    {"return-await", true, true, &make_rule<ReturnAwaitRule>},  // 53
    {"strict-boolean-expressions", false, true, &make_rule<StrictBooleanExpressionsRule>},  // 54
    {"strict-void-return", false, true, &make_rule<StrictVoidReturnRule>},  // 55
    {"switch-exhaustiveness-check", true, true, &make_rule<SwitchExhaustivenessCheckRule>},  // 56
    {"unbound-method", false, true, &make_rule<UnboundMethodRule>},  // 57
    {"use-unknown-in-catch-callback-variable", false, false, &make_rule<UseUnknownInCatchCallbackVariableRule>},  // 58
};

}  // namespace

// Each call builds a separate set of rule objects; default_type_aware_registry is the way to get
// the shared one.
LintRuleRegistry LintRuleRegistry::with_default_type_aware_rules() { return from_slots(kRuleSlots); }

// The index keys are views of the slots' names, not copies, so the characters behind `slots` must
// outlive the registry. kRuleSlots meets this with string literals; the slot array itself may go
// once this returns.
LintRuleRegistry LintRuleRegistry::from_slots(std::span<const RuleSlot> slots) {
  LintRuleRegistry out;
  // The slot count is an upper bound, since rows without a factory add nothing, so neither
  // container has to grow during the loop.
  out.rules_.reserve(slots.size());
  out.index_.reserve(slots.size());
  for (const RuleSlot& slot : slots) {
    // A skipped row takes no position, so later rules move up: with factories in rows 0 and 2 but
    // not in row 1, the rule of row 2 gets position 1. Row numbers and positions agree just as
    // long as no earlier row lacks its factory.
    if (!slot.make) continue;
    // The size before the push_back is the position the new rule is about to take, so this line
    // must stay ahead of it; swapped, each entry would point one past its rule. The key is the
    // slot's name, not what the rule's own name() answers. With a repeated name emplace keeps the
    // first entry: the later rule still joins the vector, but a lookup by name gives the earlier
    // one.
    out.index_.emplace(slot.name, out.rules_.size());
    out.rules_.push_back(slot.make());
  }
  // The vector of unique_ptr makes the registry movable but not copyable. The rules live on the
  // heap, so their addresses survive such a move.
  return out;
}

// Keys compare by their characters, so `name` may be a view of a temporary string; it is not kept.
std::optional<std::size_t> LintRuleRegistry::position(std::string_view name) const noexcept {
  auto it = index_.find(name);
  if (it == index_.end()) return std::nullopt;
  return it->second;
}

// The pointer is borrowed: the registry keeps ownership, and the pointer is good for as long as
// the registry lives.
const NativeLintRule* LintRuleRegistry::find(std::string_view name) const noexcept {
  auto pos = position(name);
  // This tests whether a position exists, not whether it is non-zero: "consistent-return" sits at
  // position 0 and must still be found. The unchecked access relies on from_slots having pushed
  // one rule for each index entry.
  return pos ? rules_[*pos].get() : nullptr;
}

namespace registry {

// Reading the table creates no rule. The span covers rows without a factory too, and stays valid
// for the whole run because the array has static storage.
std::span<const RuleSlot> rule_slots() noexcept { return kRuleSlots; }

const LintRuleRegistry& default_type_aware_registry() {
  // Built by the first caller; concurrent first callers wait for it.
  static const LintRuleRegistry instance = LintRuleRegistry::with_default_type_aware_rules();
  // If the construction throws, the static stays uninitialized and the next call tries again.
  return instance;
}

// The rule is const and may be shared between calls, while the node is changed by the run, so the
// caller must own it exclusively for that time.
Result<std::vector<LintDiagnostic>> run_rule(const NativeLintRule& rule, LintNode& node) {
  RuleContext ctx(rule);
  // Declared outside the try because the message is put together after the handlers have ended.
  std::string failure;
  try {
    // This comes before check because rules read facts from the node, which check receives as
    // const.
    host_facts::derive_host_facts(node);
    rule.check(ctx, node);
    // The success path leaves here, so the code after the handlers runs for failures alone. When
    // check throws midway, what it had already reported is dropped with ctx.
    return ctx.take_diagnostics();
  } catch (const std::exception& e) {
    // Copied into the string because the text behind what() may die with the exception at the end
    // of the handler.
    failure = e.what();
  } catch (...) {
    // Catches thrown values not derived from std::exception, such as an int, which carry no
    // message to pass on.
    failure = "unknown exception";
  }
  // A rule named "require-await" that throws with the text "bad index" gives "native lint rule
  // require-await failed: bad index".
  return FenroError::join(SmallString("native lint rule " + std::string(rule.name()) + " failed: " + failure));
}

}  // namespace registry
}  // namespace fenro::lint
