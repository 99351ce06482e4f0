#pragma once
// UTF-8 reading shared by the decoders and the text documents: validation with a fast path for
// ASCII, lossy conversion (every ill-formed sequence becomes U+FFFD) and one-character decoding
// with the character's UTF-16 length.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace fenro::utf8 {

inline constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// The length of the longest prefix of `bytes` that is well-formed UTF-8.
std::size_t valid_prefix(std::string_view bytes) noexcept;
inline bool is_valid(std::string_view bytes) noexcept { return valid_prefix(bytes) == bytes.size(); }

// Appends `bytes` to `out`, each maximal ill-formed subsequence replaced by one U+FFFD (the
// replacement practice of the Unicode standard, chapter 3).
void append_lossy(std::string& out, std::string_view bytes);
std::string lossy(std::string_view bytes);

// One character at the start of a non-empty text: its code point and how many bytes it takes.
// An ill-formed sequence reads as U+FFFD over its maximal ill-formed prefix (at least 1 byte).
struct Char {
  char32_t code_point;
  std::uint8_t length;
  bool valid;
};
Char decode(std::string_view text) noexcept;

// The number of UTF-16 code units of a code point.
inline constexpr unsigned utf16_length(char32_t code_point) noexcept { return code_point >= 0x10000 ? 2 : 1; }

}  // namespace fenro::utf8
