/*
 * Sorts the text of a TypeScript type into a kind and tests it for shapes such as promise, array
 * or error, reading characters only and resolving no types. A whole text loses its outer
 * parentheses, is tried as one atom, and only then is walked part by part at its top-level "|" and
 * "&". The walks come from the split helpers: a callback returns false to stop, and the negated
 * result of the walk means "found". The list tests apply a single-text test or comparison to each
 * entry and stop at the first hit. No state is kept between calls.
 */
#include "fenro_core/utils/type_text.h"

#include <algorithm>

namespace fenro::type_text {

namespace {

constexpr bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }
constexpr char lower(char c) noexcept { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Folds `text` only, so `lower_word` must already be lower case: "NaN" matches "nan", but nothing
// would match "NaN" given as the word.
bool equals_ignoring_case(std::string_view text, std::string_view lower_word) noexcept {
  if (text.size() != lower_word.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (lower(text[i]) != lower_word[i]) return false;
  }
  return true;
}

// Skips the ASCII digits from `i`; returns how many there were.
std::size_t skip_digits(std::string_view text, std::size_t& i) noexcept {
  std::size_t start = i;
  while (i < text.size() && is_digit(text[i])) ++i;
  return i - start;
}

bool is_quote(char c) noexcept { return c == '"' || c == '\'' || c == '`'; }

}  // namespace

// Walks the grammar with one index and never computes a value, so a huge exponent cannot overflow.
// For "-.5e+3" the sign moves `i` to 1, `whole` is 0, `fraction` is 1, the exponent has one digit,
// and `i` ends at 7, the size.
bool is_number_literal(std::string_view text) noexcept {
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  std::string_view rest = text.substr(i);
  if (equals_ignoring_case(rest, "inf") || equals_ignoring_case(rest, "infinity") || equals_ignoring_case(rest, "nan")) {
    return true;
  }
  std::size_t whole = skip_digits(text, i);
  std::size_t fraction = 0;
  if (i < text.size() && text[i] == '.') {
    ++i;
    fraction = skip_digits(text, i);
  }
  if (whole == 0 && fraction == 0) return false;  // neither D nor .D
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (skip_digits(text, i) == 0) return false;
  }
  // Leftover characters reject the text: "0x10" stops at "x" with `i` at 1 of 4, and "10n" stops
  // at "n", which leaves it to the bigint test.
  return i == text.size();
}

bool is_bigint_literal(std::string_view text) noexcept {
  // A bigint has no bound: however many digits, `<digits>n` is a bigint literal type.
  if (text.size() < 2 || text.back() != 'n') return false;
  std::string_view body = text.substr(0, text.size() - 1);
  // The size check above leaves at least one character here, so front() is valid.
  if (body.front() == '+' || body.front() == '-') body.remove_prefix(1);
  // Needed for "-n": all_of over no characters is true, so a lone sign would otherwise count as a
  // bigint.
  if (body.empty()) return false;
  return std::all_of(body.begin(), body.end(), is_digit);
}

// The length picks the few keywords worth comparing. A miss breaks out instead of returning,
// because a literal can have a keyword's length: "123" passes through case 3 and is then found to
// be a number.
std::optional<TypeTextKind> classify_atomic_type_text(std::string_view text) noexcept {
  switch (text.size()) {
    case 3:
      if (text == "any") return TypeTextKind::Any;
      break;
    case 4:
      if (text == "true") return TypeTextKind::Boolean;
      if (text == "null") return TypeTextKind::Nullish;
      break;
    case 5:
      if (text == "never") return TypeTextKind::Unknown;
      if (text == "false") return TypeTextKind::Boolean;
      break;
    case 6:
      if (text == "string") return TypeTextKind::String;
      if (text == "number") return TypeTextKind::Number;
      if (text == "bigint") return TypeTextKind::BigInt;
      if (text == "RegExp") return TypeTextKind::RegExp;
      break;
    case 7:
      if (text == "unknown") return TypeTextKind::Unknown;
      if (text == "boolean") return TypeTextKind::Boolean;
      break;
    case 9:
      if (text == "undefined") return TypeTextKind::Nullish;
      break;
    default: break;
  }
  if (!text.empty() && is_quote(text.front()) && text.back() == text.front()) return TypeTextKind::String;
  if (is_number_literal(text)) return TypeTextKind::Number;
  if (is_bigint_literal(text)) return TypeTextKind::BigInt;
  return std::nullopt;
}

std::optional<TypeTextKind> contains_top_level_kind(std::string_view text, TypeTextKind kind) noexcept {
  bool found = !split::for_each_ref(text, '|', '&', [kind](std::string_view piece) {
    // A piece with no atomic category yields an empty optional, which differs from every kind, so
    // the walk goes on.
    return classify_atomic_type_text(piece) != kind;
  });
  if (found) return kind;
  return std::nullopt;
}

TypeTextKind classify_type_text(std::optional<std::string_view> text) noexcept {
  if (!text) return TypeTextKind::Other;
  std::string_view t = split::strip_wrapping_parens(*text);
  if (t.empty()) return TypeTextKind::Other;
  if (auto kind = classify_atomic_type_text(t)) return *kind;
  // One walk over the parts answers both searches: nullish wins over RegExp wherever it stands.
  bool regexp = false;
  // Stops at the first nullish part but only notes a RegExp, since a nullish part may still
  // follow: `RegExp | null` sets `regexp`, then ends as Nullish.
  bool nullish = !split::for_each_ref(t, '|', '&', [&regexp](std::string_view piece) {
    auto kind = classify_atomic_type_text(piece);
    if (kind == TypeTextKind::RegExp) regexp = true;
    return kind != TypeTextKind::Nullish;
  });
  if (nullish) return TypeTextKind::Nullish;
  if (regexp) return TypeTextKind::RegExp;
  return TypeTextKind::Other;
}

bool is_promise_like_type_text(std::string_view text) noexcept {
  std::string_view t = split::strip_wrapping_parens(text);
  return !split::for_each_ref(t, '|', '&', [](std::string_view piece) {
    for (std::string_view name : {std::string_view("Promise"), std::string_view("PromiseLike"), std::string_view("Thenable")}) {
      // The name must end the piece or be followed by "<", so `PromiseFoo` does not match.
      // `PromiseLike<T>` fails against "Promise" at the "L" and matches on the next name. The size
      // comparison comes first and keeps the index in range.
      if (piece.starts_with(name) && (piece.size() == name.size() || piece[name.size()] == '<')) return false;
    }
    return true;
  });
}

bool is_array_like_type_text(std::string_view text) noexcept {
  std::string_view t = split::trim(text);
  // The checker prints ReadonlyArray<T> as `readonly T[]` and a readonly tuple as
  // `readonly [A, B]`: the word leaves the shape as it is.
  if (t.starts_with(kReadonlyPrefix)) t = split::trim(t.substr(kReadonlyPrefix.size()));
  // front() and back() below need at least one character.
  if (t.empty()) return false;
  return t.ends_with("[]") || t.starts_with("Array<") || t.starts_with("ReadonlyArray<") ||
         (t.front() == '[' && t.back() == ']');
}

bool is_array_like_type_texts(TextList texts) noexcept {
  for (std::string_view text : texts) {
    if (is_array_like_type_text(text)) return true;
  }
  return false;
}

bool is_string_array_like_type_texts(TextList texts) noexcept {
  for (std::string_view text : texts) {
    std::string_view t = split::trim(text);
    // The bracket forms must match in full, the generic forms only at the start. The closing ">"
    // is part of that start, so `Array<string | null>` does not match.
    if (t == "string[]" || t == "readonly string[]" || t.starts_with("Array<string>") ||
        t.starts_with("ReadonlyArray<string>")) {
      return true;
    }
  }
  return false;
}

bool is_kind_like_type_texts(TextList texts, TypeTextKind kind) noexcept {
  for (std::string_view text : texts) {
    // Blank entries classify as Other, so asking for Other also matches them.
    if (classify_type_text(text) == kind) return true;
  }
  return false;
}

bool is_error_like_type_texts(TextList texts, TextList property_names) noexcept {
  for (std::string_view text : texts) {
    if (split::trim(text).ends_with("Error")) return true;
  }
  // The two names may stand anywhere in the list and in either order, so each is remembered until
  // the end; one alone is not enough.
  bool name = false;
  bool message = false;
  for (std::string_view property : property_names) {
    name = name || property == "name";
    message = message || property == "message";
  }
  return name && message;
}

bool is_promise_like_type_texts(TextList texts, TextList property_names) noexcept {
  for (std::string_view text : texts) {
    if (is_promise_like_type_text(text)) return true;
  }
  for (std::string_view property : property_names) {
    if (property == "then") return true;
  }
  return false;
}

std::vector<std::string> split_top_level_type_text(std::string_view text, char32_t separator) {
  std::vector<std::string> out;
  split::for_each_ref(text, separator, split::kNoSeparator, [&out](std::string_view piece) {
    // Copies the piece, so the result stays valid after the storage behind `text` is gone.
    out.emplace_back(piece);
    return true;
  });
  return out;
}

}  // namespace fenro::type_text
