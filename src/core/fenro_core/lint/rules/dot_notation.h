#pragma once
// "dot-notation": a computed member access whose key is a literal that is a valid identifier
// (`a["b"]`, `a[`b`]`, `a[true]`) is better written with a dot (`a.b`); with "allowKeywords"
// false, a dot access to a reserved word (`a.class`) is reported instead, with the bracket form
// as the suggestion. Options exempt private, protected and index-signature members; the host
// marks keys that match the user's allow pattern.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fenro_core/lint/context.h"
#include "fenro_core/lint/types.h"

namespace fenro::lint {

class DotNotationRule final : public RuleBase<DotNotationRule> {
 public:
  static constexpr std::string_view kName = "dot-notation";
  static constexpr std::string_view kDescription = "Enforce dot notation whenever possible.";
  // A report and its suggestion both fill "{{key}}": with the key as the access shows it for
  // "useDot" (`"b"`, `` `b` ``, `true`), with the name for "useBrackets".
  static constexpr MessageEntry kMessages[] = {
      {"useDot", "[{{key}}] is better written in dot notation."},
      {"useBrackets", ".{{key}} is a syntax error."},
  };
  static constexpr std::string_view kListeners[] = {"MemberExpression"};
  static constexpr bool kHasSuggestions = true;

  void check(RuleContext& ctx, const LintNode& node) const override;
};

namespace dot_notation {

// The 59 words that "allowKeywords": false keeps out of dot accesses ("let" is not one).
bool is_reserved_word(std::string_view word) noexcept;

// A non-empty ASCII identifier: a letter, "$" or "_", then letters, digits, "$" or "_".
bool is_ascii_identifier(std::string_view text) noexcept;

// The fixes that turn `object.name` into `object["name"]`: for an optional access the name
// alone is replaced; none without an object, when the object is `let` (`let["x"]` would start
// a declaration), when the dot comes after the property's start, or when the dot cannot be told
// (an object in parentheses without the dot's offset or the access's text).
std::optional<std::vector<LintFix>> bracket_fix(const LintNode& member, std::uint32_t property_start,
                                                std::uint32_t property_end, std::string_view name);

}  // namespace dot_notation
}  // namespace fenro::lint
