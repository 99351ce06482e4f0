#pragma once
// Character tests on UTF-8 texts, counted in Unicode scalar values (not bytes, not UTF-16
// units).
//
// White space always means the Unicode White_Space property (split::is_white_space, the
// characters that trimming removes): tab, line feed, vertical tab, form feed, carriage return,
// space, U+0085, U+00A0, U+1680, U+2000 to U+200A, U+2028, U+2029, U+202F, U+205F and U+3000.
// Texts are decoded with fenro_core/utf8: an ill-formed sequence reads as one U+FFFD, so every
// function accepts any bytes; texts from the host are well-formed anyway.
//
//   unicode::is_uppercase(U'Ä')                  -> true (also U'Ⅻ', U'Ⓐ'; not U'ß', U'1')
//   unicode::scalar_count("a\U0001F600")          -> 2
//   unicode::has_non_white_space(" \u3000\t")     -> false
//   unicode::remove_white_space("Map< string,\u00A0number >") -> "Map<string,number>"
//   unicode::equal_without_white_space("A | B", "A|B")  -> true
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace fenro::lint::unicode {

// The Unicode Uppercase property (general category Lu plus Other_Uppercase), Unicode 15.0.
bool is_uppercase(char32_t c) noexcept;

// The first scalar value of the text; none for the empty text.
std::optional<char32_t> first_scalar(std::string_view text) noexcept;

std::size_t scalar_count(std::string_view text) noexcept;

// True when some character of the text is not white space.
bool has_non_white_space(std::string_view text) noexcept;

// The text without any white-space character; everything else stays, in order.
std::string remove_white_space(std::string_view text);

// remove_white_space(a) == remove_white_space(b), without building either text.
bool equal_without_white_space(std::string_view a, std::string_view b) noexcept;

}  // namespace fenro::lint::unicode
