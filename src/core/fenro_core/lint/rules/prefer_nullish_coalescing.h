#pragma once
// "prefer-nullish-coalescing": fallbacks that `??` or `??=` could write: `a || b` and `a ||= b`
// whose left side may be null or undefined, ternaries that test a value for presence and fall
// back to another (`a ? a : b`, `a == null ? b : a`, `a !== null && a !== undefined ? a : b`),
// and `if (!a) a = b;`. Nullability comes from the operands' type texts.
#include <optional>
#include <string_view>
#include <vector>

#include "fenro_core/lint/context.h"
#include "fenro_core/lint/types.h"
#include "fenro_core/utils/text_list.h"

namespace fenro::lint {

class PreferNullishCoalescingRule final : public RuleBase<PreferNullishCoalescingRule> {
 public:
  static constexpr std::string_view kName = "prefer-nullish-coalescing";
  static constexpr std::string_view kDescription = "Prefer nullish coalescing for nullish fallbacks.";
  static constexpr MessageEntry kMessages[] = {
      {"noStrictNullCheck",
       "This rule requires the `strictNullChecks` compiler option to be turned on to function correctly."},
      {"preferNullishOverOr",
       "Prefer using nullish coalescing operator (`??`) instead of a logical or (`||`), as it is a safer operator."},
      {"preferNullishOverTernary",
       "Prefer using nullish coalescing operator (`??`) instead of a ternary expression, as it is simpler to read."},
      // "?" "?=": the three characters in one piece would read as a trigraph to the compiler.
      {"preferNullishOverAssignment",
       "Prefer using nullish coalescing operator (`?" "?=`) instead of an assignment expression, as it is simpler to "
       "read."},
  };
  static constexpr std::string_view kListeners[] = {"LogicalExpression", "AssignmentExpression",
                                                    "ConditionalExpression", "IfStatement"};

  void check(RuleContext& ctx, const LintNode& node) const override;
};

namespace prefer_nullish_coalescing {

struct PreferNullishCoalescingOptions {
  bool ignore_boolean_coercion = false;
  bool ignore_conditional_tests = true;
  bool ignore_if_statements = false;
  bool ignore_mixed_logical_expressions = false;
  bool ignore_ternary_tests = false;
  // "ignorePrimitives": true sets all four, an object each by its key.
  bool ignore_bigint = false;
  bool ignore_boolean = false;
  bool ignore_number = false;
  bool ignore_string = false;

  static PreferNullishCoalescingOptions read(const LintNode& node) noexcept;
  bool ignores_some_primitive() const noexcept { return ignore_bigint || ignore_boolean || ignore_number || ignore_string; }
};

// The form of a tested condition.
enum class NullishTestKind {
  PlainTest,           // a
  NegatedTest,         // !a
  LooseEqualTest,      // ==
  StrictEqualTest,     // ===
  LooseNotEqualTest,   // !=
  StrictNotEqualTest,  // !==
};

struct NullishTest {
  NullishTestKind kind;
  std::vector<const LintNode*> nodes;  // the compared operands; none for the plain and negated forms
};

// Through non-null assertions and ChainExpressions (other wrappers stay).
const LintNode& skip_wrappers(const LintNode& node) noexcept;
bool is_member_access_like(const LintNode& node) noexcept;
// `null` written as such: "raw" is "null" and "value" is null.
bool is_null_literal(const LintNode& node) noexcept;
bool is_undefined_identifier(const LintNode& node) noexcept;
// Names, `this`, literals by their source text, and members of similar parts; nothing else.
bool are_nodes_similar(const LintNode& a, const LintNode& b) noexcept;

std::optional<NullishTest> operator_and_test_nodes(const LintNode& test);

// True when a test against only null or only undefined leaves the other nullish value through.
bool should_skip_partial_nullish_check(bool null_seen, bool undefined_seen, NullishTestKind kind, TextList type_texts,
                                       bool in_ternary) noexcept;

// The left side of a truthiness fallback may be nullish, and the options do not exempt it.
bool is_truthiness_eligible(const LintNode& node, TextList type_texts,
                            const PreferNullishCoalescingOptions& options) noexcept;

}  // namespace prefer_nullish_coalescing
}  // namespace fenro::lint
