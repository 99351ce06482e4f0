#pragma once
// Categories and shape tests of TypeScript type texts, as the checker prints them.
//
// Every test works on the text alone, by fixed texts compared byte for byte and case-sensitively
// ("RegExp" is a keyword, "regexp" is not). Texts are trimmed of Unicode White_Space first. All
// functions are pure, never fail and allocate nothing, except split_top_level_type_text, whose
// result owns its texts.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fenro_core/utils/split.h"
#include "fenro_core/utils/text_list.h"

namespace fenro {

// The category of a type text. The numbering is fixed: it is the position in this list.
enum class TypeTextKind : std::uint8_t {
  Any,      // "any"
  BigInt,   // "bigint" and bigint literals such as `10n`
  Boolean,  // "boolean", "true", "false"
  Nullish,  // "null", "undefined"; a whole text also when a top-level union or intersection part is one
  Number,   // "number" and numeric literals
  RegExp,   // "RegExp"; a whole text also when a top-level union or intersection part is one
  String,   // "string" and quoted texts (string literal and template literal types)
  Unknown,  // "unknown" and "never"
  Other,    // everything else, also an absent or blank text
};

namespace type_text {

// The JavaScript names of the kinds, indexed by their number.
inline constexpr std::array<std::string_view, 9> kTypeTextKindNames = {
    "any", "bigint", "boolean", "nullish", "number", "regexp", "string", "unknown", "other"};

constexpr std::string_view kind_name(TypeTextKind kind) noexcept {
  return kTypeTextKindNames[static_cast<std::size_t>(kind)];
}

// The category of a whole type text: Other when absent or blank; otherwise, after stripping
// wrapping parentheses, the atomic category, else Nullish when a top-level part is nullish, else
// RegExp when one is "RegExp", else Other. A union of other kinds (`string | number`) is Other.
TypeTextKind classify_type_text(std::optional<std::string_view> text) noexcept;

// The category of one atomic text (already trimmed by the caller): a keyword, a quoted text
// (same quote byte first and last), a number by the decimal floating-point grammar, or a bigint
// literal. None otherwise; never Other.
std::optional<TypeTextKind> classify_atomic_type_text(std::string_view text) noexcept;

// The decimal floating-point grammar of numeric literal types, whatever the magnitude: optional
// sign, then "inf", "infinity" or "nan" in any letter case, or D, D., D.D or .D (D: ASCII digits)
// with an optional exponent "e"/"E", optional sign, digits. `1e400` and `NaN` are numbers;
// `0x10`, `1_000`, `1e` and `.` are not.
bool is_number_literal(std::string_view text) noexcept;

// `<integer>n`: an optional sign, one or more ASCII digits (any number of them), then "n".
bool is_bigint_literal(std::string_view text) noexcept;

// `kind` when a top-level part of `text` (split on "|" and "&") has that atomic category, else
// none. Parts are trimmed, not stripped of parentheses: `(null) | string` has no nullish part.
std::optional<TypeTextKind> contains_top_level_kind(std::string_view text, TypeTextKind kind) noexcept;

// True when a top-level part of the text, after stripping wrapping parentheses, is "Promise",
// "PromiseLike" or "Thenable" or begins with one of them followed by "<".
bool is_promise_like_type_text(std::string_view text) noexcept;

// The word the checker writes before a readonly array or tuple type: `readonly string[]`.
inline constexpr std::string_view kReadonlyPrefix = "readonly ";

// True when the text, trimmed and stripped of a leading "readonly ", is not blank and ends with
// "[]", begins with "Array<" or "ReadonlyArray<", or is a tuple ("[" ... "]"). Unions are not
// split: `readonly [A, B]` is array-like, `string[] | undefined` is not.
bool is_array_like_type_text(std::string_view text) noexcept;

// True when some text of the list is array-like (is_array_like_type_text).
bool is_array_like_type_texts(TextList texts) noexcept;

// True when some text, trimmed, is "string[]" or "readonly string[]", or begins with
// "Array<string>" or "ReadonlyArray<string>". Unions are not split.
bool is_string_array_like_type_texts(TextList texts) noexcept;

// True when some text's classify_type_text is `kind`; false for an empty list. The like-tests
// for any, bigint, number, string and unknown (which takes "never" too).
bool is_kind_like_type_texts(TextList texts, TypeTextKind kind) noexcept;

// True when some text, trimmed, ends with "Error" (`TypeError`, `Error`), or when the property
// names hold both "name" and "message", compared exactly.
bool is_error_like_type_texts(TextList texts, TextList property_names) noexcept;

// True when some text is promise-like, or when a property name is exactly "then".
bool is_promise_like_type_texts(TextList texts, TextList property_names) noexcept;

// split::split_refs with one separator character, every piece copied into an owned text.
std::vector<std::string> split_top_level_type_text(std::string_view text, char32_t separator);

}  // namespace type_text
}  // namespace fenro
