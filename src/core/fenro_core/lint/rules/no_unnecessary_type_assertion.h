#pragma once
// "no-unnecessary-type-assertion": type assertions that change nothing. An `as` or `<T>`
// assertion whose type the host reports unchanged (and that inference would give anyway), and a
// non-null assertion `x!` on a value that cannot be nullish, or whose receiver accepts the
// nullish parts anyway. The host works out the type relations; the rule weighs its facts and
// offers to delete the assertion.
#include <optional>
#include <string_view>

#include "fenro_core/lint/context.h"
#include "fenro_core/lint/types.h"

namespace fenro::lint {

class NoUnnecessaryTypeAssertionRule final : public RuleBase<NoUnnecessaryTypeAssertionRule> {
 public:
  static constexpr std::string_view kName = "no-unnecessary-type-assertion";
  static constexpr std::string_view kDescription = "Disallow type assertions that do not change the expression type.";
  static constexpr MessageEntry kMessages[] = {
      {"unnecessaryAssertion", "This assertion is unnecessary since it does not change the type of the expression."},
      {"contextuallyUnnecessary",
       "This assertion is unnecessary since the receiver accepts the original type of the expression."},
  };
  static constexpr std::string_view kListeners[] = {"TSAsExpression", "TSTypeAssertion", "TSNonNullExpression"};
  static constexpr bool kHasSuggestions = true;

  void check(RuleContext& ctx, const LintNode& node) const override;
};

namespace no_unnecessary_type_assertion {

// Which of any, unknown, null, undefined and void a type holds, from a host fact that lists them.
struct TypeFlags {
  bool any = false;
  bool unknown = false;
  bool null = false;
  bool undefined = false;
  bool void_ = false;

  // The fact `key` as an array of strings; absent or not an array: no flag.
  static TypeFlags read(const LintNode& node, std::string_view key) noexcept;
  // "__contextualTypeFlags": none when the key is absent, whatever its value otherwise.
  static std::optional<TypeFlags> of_contextual(const LintNode& node) noexcept;

  bool none() const noexcept { return !any && !unknown && !null && !undefined && !void_; }
};

// The range of the `!`: "__exclamationRange", else the node's last character (none, at the
// node's end, for an empty node).
TextRange exclamation_range(const LintNode& node) noexcept;

}  // namespace no_unnecessary_type_assertion
}  // namespace fenro::lint
