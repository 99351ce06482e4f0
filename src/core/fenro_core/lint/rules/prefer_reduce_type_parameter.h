#pragma once
// "prefer-reduce-type-parameter": a reduce() call on an array whose initial value is a type
// assertion that only gives the accumulator its type (`xs.reduce(f, [] as string[])`,
// `xs.reduce(f, <Record<string, number>>{})`), where the type could be the call's type argument.
// One suggestion removes the assertion and, when the call has no type arguments yet, writes the
// asserted type as its type argument.
//
// The asserted type is the host's "__typeAnnotationText" on the assertion. A bare capitalised
// name (`T`, `Accumulator`) is taken for a type parameter and left alone; otherwise the asserted
// type must plainly fit the initial value: the value's own type text equals it regardless of
// white space, or an empty object literal is asserted to a type that asks for no member at all
// (any, object, unknown, `Partial<...>`, `Record<K, V>` with keys such as string, or an object
// type whose members are all optional), or an array literal to an array or tuple type.
#include <optional>
#include <string_view>

#include "fenro_core/lint/context.h"
#include "fenro_core/lint/types.h"

namespace fenro::lint {

class PreferReduceTypeParameterRule final : public RuleBase<PreferReduceTypeParameterRule> {
 public:
  static constexpr std::string_view kName = "prefer-reduce-type-parameter";
  static constexpr std::string_view kDescription = "Prefer Array#reduce type parameters over default-value assertions.";
  static constexpr MessageEntry kMessages[] = {
      {"preferTypeParameter", "Unnecessary assertion: Array#reduce accepts a type parameter for the default value."},
      // Only the suggestion's id, never a diagnostic's.
      {"moveTypeParameter", "Move the assertion type to the Array#reduce type parameter."},
  };
  static constexpr std::string_view kListeners[] = {"CallExpression"};
  static constexpr bool kHasSuggestions = true;

  void check(RuleContext& ctx, const LintNode& node) const override;
};

namespace prefer_reduce_type_parameter {

// The assertion's "__typeAnnotationText", trimmed; none when it is absent, not a string or blank.
std::optional<std::string_view> type_annotation_text(const LintNode& assertion) noexcept;

// One ASCII capital letter followed only by ASCII letters, digits and underscores.
bool is_bare_type_parameter(std::string_view text) noexcept;

// The asserted type `text` plainly fits the asserted expression.
bool is_obviously_assignable_initializer(const LintNode& expression, std::string_view text);

// Removes the assertion around `expression` and, when `call` has no type arguments, inserts the
// asserted type as one after the callee (which ends at `callee_end`). None when the assertion
// has no usable type text or is of another kind, or when the removal would run backwards or
// take in the place of the insertion.
std::optional<LintSuggestion> move_type_parameter_suggestion(const LintNode& call, std::uint32_t callee_end,
                                                             const LintNode& assertion, const LintNode& expression);

}  // namespace prefer_reduce_type_parameter
}  // namespace fenro::lint
