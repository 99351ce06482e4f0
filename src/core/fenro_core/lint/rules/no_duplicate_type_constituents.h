#pragma once
// "no-duplicate-type-constituents": a member of a union or intersection type that repeats an
// earlier member (`string | number | string`), looking through parentheses and into nested
// unions of a union and nested intersections of an intersection; and an explicit `undefined` in
// the union type of an optional parameter. Members are the same when the host gives them the
// same "__resolvedTypeId", or else when their syntax gives the same key.
//
// Each suggestion deletes the member with one separator next to it and the blanks around that
// separator, so that what remains still parses: `string | number | string` becomes
// `string | number`, `undefined | string` becomes `string`, `(A | B) | A` becomes `(A | B)`. A
// member alone in its list gets no suggestion: deleting it would leave nothing (`x?: `).
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include "fenro_core/lint/context.h"
#include "fenro_core/lint/types.h"

namespace fenro::lint {

class NoDuplicateTypeConstituentsRule final : public RuleBase<NoDuplicateTypeConstituentsRule> {
 public:
  static constexpr std::string_view kName = "no-duplicate-type-constituents";
  static constexpr std::string_view kDescription = "Disallow duplicate union or intersection constituents.";
  static constexpr MessageEntry kMessages[] = {
      {"duplicate", "Union type constituent is duplicated with a previous constituent."},
      {"unnecessary", "Explicit undefined is unnecessary on an optional parameter."},
  };
  static constexpr std::string_view kListeners[] = {"TSUnionType", "TSIntersectionType"};
  static constexpr bool kHasSuggestions = true;

  void check(RuleContext& ctx, const LintNode& node) const override;
};

namespace no_duplicate_type_constituents {

inline constexpr std::string_view kRemoveDuplicate = "Remove the duplicated type constituent.";
inline constexpr std::string_view kRemoveUndefined = "Remove the unnecessary undefined constituent.";

// The identity of a member: its non-empty "__resolvedTypeId", else a key from its syntax
// ("keyword:string", "literal:string:a", "template:`x${string}`", ...), else none.
std::optional<std::string> constituent_key(const LintNode& constituent);

// What one check walks with: the visited node (whose source text, when the host sends it, holds
// every nested member too), the kind checked, the optional-parameter flag and the keys seen so
// far (shared by the visited node's members and every nested member of the same kind).
struct Walk {
  const LintNode* visited = nullptr;
  bool intersection = false;
  bool optional_parameter = false;
  std::set<std::string, std::less<>> seen;
};

// What a suggestion deletes for the member at `index` of `members`: the member with the
// separator after the member before it (for the first member, the separator before the next
// one) and the blanks around that separator, found in the visited node's source text, with the
// parentheses that wrap the member there. The host's tree may drop parentheses (`(A | B) | A`
// gives the first member the range of `A | B`), so only the text tells where a neighbour ends.
// Without that text the ranges of the neighbours are trusted: from the end of the member before,
// or from the first member's start to the next one's. None for a member alone in its list, and
// none when the text between the neighbours is not one separator among blanks, comments and
// parentheses.
std::optional<TextRange> removal_range(const Walk& walk, std::span<const LintNode> members, std::size_t index);

// Checks the member at `index` of `members` and, for a nested member of the kind checked, its
// own members, in order; nesting deeper than walk::kMaxDepth is not entered.
void check_duplicate_recursively(RuleContext& ctx, Walk& walk, std::span<const LintNode> members, std::size_t index,
                                 std::size_t depth = 0);

}  // namespace no_duplicate_type_constituents
}  // namespace fenro::lint
