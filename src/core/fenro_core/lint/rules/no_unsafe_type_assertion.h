#pragma once
// "no-unsafe-type-assertion": a type assertion (`x as T`, `<T>x`) that the type texts show to be
// unsafe: to a type containing any from a value without any, from a value containing any to a
// specific type, to a type parameter, or to a type narrower than the value's.
//
// What it reads: the asserted type as written, "__typeAnnotationText" (string) on the
// assertion (and on an inner assertion, whose asserted type is then the value's); the value's
// type texts on "expression"; and two optional host facts on the assertion:
//   "__assertedTypeIsTypeParameter"  boolean: the asserted type is a type parameter
//   "__assertedTypeConstraintText"   string: that type parameter's constraint as the checker
//                                    prints it; absent, blank or "unknown" when it has none
// An unconstrained type parameter gives "unsafeToUnconstrainedTypeAssertion"; a constrained one
// "unsafeTypeAssertion" when asserting the value to the constraint would narrow it
// (is_likely_narrowing_assertion), else "unsafeTypeAssertionAssignableToConstraint". Without
// the first fact no assertion is taken for one to a type parameter, whatever its spelling.
//
// The comparisons work on texts only, after removing white space, with a few structural
// heuristics (union parts, generic arguments, array elements, readonly arrays). The text
// functions below are pure; normalize_type_text is shared with other rules that compare type
// texts regardless of spacing.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fenro_core/lint/context.h"
#include "fenro_core/lint/types.h"
#include "fenro_core/utils/split.h"

namespace fenro::lint {

class NoUnsafeTypeAssertionRule final : public RuleBase<NoUnsafeTypeAssertionRule> {
 public:
  static constexpr std::string_view kName = "no-unsafe-type-assertion";
  static constexpr std::string_view kDescription = "Disallow unsafe type assertions.";
  static constexpr MessageEntry kMessages[] = {
      {"unsafeOfAnyTypeAssertion",
       "Unsafe assertion from any detected: consider using type guards or a safer assertion."},
      {"unsafeToAnyTypeAssertion",
       "Unsafe assertion to any detected: consider using a more specific type to ensure safety."},
      {"unsafeToUnconstrainedTypeAssertion", "Unsafe type assertion to an unconstrained type parameter."},
      {"unsafeTypeAssertion", "Unsafe type assertion: the asserted type is more narrow than the original type."},
      {"unsafeTypeAssertionAssignableToConstraint",
       "Unsafe type assertion to a type parameter that may be instantiated with a narrower subtype."},
  };
  static constexpr std::string_view kListeners[] = {"TSAsExpression", "TSTypeAssertion"};

  void check(RuleContext& ctx, const LintNode& node) const override;
};

namespace no_unsafe_type_assertion {

// The text with every White_Space character removed; all other characters stay, in order.
// `Map< string , number >` and `Map<string,number>` normalise alike.
std::string normalize_type_text(std::string_view text);

// The two texts are equal once normalised.
bool same_type_text(std::string_view a, std::string_view b);

// The top-level "|" parts of the text (split::split_refs: trimmed, empty ones dropped), each
// normalised.
std::vector<std::string> normalized_union_parts(std::string_view text);

// A generic application found by its first "<" anywhere in the trimmed text, which must end
// with ">": the trimmed name before that "<" (possibly empty) and the top-level comma-separated
// arguments between it and the final ">" (trimmed, empty ones dropped). None otherwise.
//   generic_parts("Map<K, V>") -> {"Map", ["K", "V"]};  generic_parts("<>") -> {"", []}
std::optional<std::pair<std::string_view, split::PieceList>> generic_parts(std::string_view text);

// Whether asserting a value typed `source` to `target` likely narrows it: to never, from
// unknown, from a readonly array to a mutable one, to a proper subset of the union parts, through
// the arguments of compatible generics (Array and ReadonlyArray, Promise and PromiseLike, or the
// same name), through array elements, or from Function to a function type. Texts nested deeper
// than walk::kMaxDepth levels give false.
bool is_likely_narrowing_assertion(std::string_view source, std::string_view target);

}  // namespace no_unsafe_type_assertion
}  // namespace fenro::lint
