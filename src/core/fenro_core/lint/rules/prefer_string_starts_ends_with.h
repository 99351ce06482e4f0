#pragma once
// "prefer-string-starts-ends-with": an equality comparison that tests a prefix or suffix by hand
// where startsWith() or endsWith() would do: `s.indexOf(t) === 0`, `s.slice(0, t.length) === t`,
// `s.slice(-t.length) === t`, and (unless the option turns them off) one character of a string
// (`s[0]`, `s.charAt(0)`, `s[s.length - 1]`, `s.charAt(s.length - 1)`) against a one-character
// string literal.
//
// The recognition is syntactic: the operator's sense does not count (`!==` like `===`), neither
// the receiver nor the argument of indexOf and slice is examined (so `arr.indexOf(x) === 0` is
// reported too), and type texts only decide whether the indexed value of the single-character
// patterns is a string; a receiver without type texts is not taken for one. The host attaches
// type texts down to depth 4, where the receiver of `s?.charAt(0) === 'a'` lies below its chain
// expression.
#include <optional>
#include <string_view>

#include "fenro_core/lint/context.h"
#include "fenro_core/lint/types.h"

namespace fenro::lint {

class PreferStringStartsEndsWithRule final : public RuleBase<PreferStringStartsEndsWithRule> {
 public:
  static constexpr std::string_view kName = "prefer-string-starts-ends-with";
  static constexpr std::string_view kDescription = "Prefer startsWith()/endsWith() over manual string prefix/suffix checks.";
  static constexpr MessageEntry kMessages[] = {
      {"endsWith", "Use endsWith() instead of slicing and comparing a suffix."},
      {"startsWith", "Use startsWith() instead of comparing a prefix manually."},
  };
  static constexpr std::string_view kListeners[] = {"BinaryExpression"};

  void check(RuleContext& ctx, const LintNode& node) const override;
};

namespace prefer_string_starts_ends_with {

// "startsWith" or "endsWith" for `call` compared with `other` by the indexOf and slice patterns.
std::optional<std::string_view> detect_manual_string_check(const LintNode& call, const LintNode& other);

// The option "allowSingleElementEquality" is the string "always".
bool self_allow_single_element_equality(const LintNode& node) noexcept;

// "startsWith" or "endsWith" for one character of a string (`access`) compared with a
// one-character string literal (`other`).
std::optional<std::string_view> detect_single_element_equality(const LintNode& access, const LintNode& other);

// The index 0 gives "startsWith", `S.length - 1` with `S` the indexed string gives "endsWith".
std::optional<std::string_view> classify_element_index(const LintNode& index, const LintNode& indexed);

// The `t` of `-t.length`, or null.
const LintNode* negative_length_target(const LintNode& node);

// The node is `t.length` with `t` the same expression as `other`.
bool same_length_target(const LintNode& node, const LintNode& other);

// The two expressions denote the same value syntactically: `this` and `super` always, literals
// by value, identifiers by name, member chains link by link by property name, any other kind
// only when both nodes cover the same range.
bool same_expression(const LintNode& a, const LintNode& b);

}  // namespace prefer_string_starts_ends_with
}  // namespace fenro::lint
