/*
 * Cuts stretches out of a node's source text by host offsets and scans them for the tokens between
 * blanks and comments. The scanners take and return byte offsets into the text they are given, so
 * a caller working on a slice must add the slice's start to get back to host offsets.
 */
#include "fenro_core/lint/source_text.h"

#include "fenro_core/utils/split.h"

namespace fenro::lint::source_text {

std::optional<std::string_view> slice(const LintNode& node, std::uint32_t start, std::uint32_t end) noexcept {
  if (!node.text || node.range.end < node.range.start) return std::nullopt;
  if (node.text->size() != static_cast<std::size_t>(node.range.end - node.range.start)) return std::nullopt;
  if (start < node.range.start || end > node.range.end || start > end) return std::nullopt;
  // Host offsets become text offsets: with a node at 10..20, the slice 12..15 is substr(2, 3).
  return std::string_view(*node.text).substr(start - node.range.start, end - start);
}

bool white_space_at(std::string_view text, std::size_t at, std::size_t& length) noexcept {
  if (at >= text.size()) return false;
  const auto b = static_cast<unsigned char>(text[at]);
  if (b < 0x80) {
    length = 1;
    return split::is_white_space(b);
  }
  const char32_t c = split::detail::decode_utf8(text, at, length);
  // U+FEFF lacks the White_Space property, so it is tested apart.
  return c == 0xFEFF || split::is_white_space(c);
}

std::size_t skip_trivia(std::string_view text, std::size_t at) noexcept {
  while (at < text.size()) {
    std::size_t length = 0;
    if (white_space_at(text, at, length)) {
      at += length;
      continue;
    }
    if (text.substr(at, 2) == "/*") {
      const std::size_t close = text.find("*/", at + 2);
      at = close == std::string_view::npos ? text.size() : close + 2;
      continue;
    }
    if (text.substr(at, 2) == "//") {
      const std::size_t line_end = text.find_first_of("\n\r", at + 2);
      // Stops on the line end itself, which the next pass skips as white space.
      at = line_end == std::string_view::npos ? text.size() : line_end;
      continue;
    }
    break;
  }
  return at;
}

Run skip_run(std::string_view text, std::size_t at, char c) noexcept {
  Run out;
  out.end = skip_trivia(text, at);
  while (out.end < text.size() && text[out.end] == c) {
    ++out.count;
    out.end = skip_trivia(text, out.end + 1);
  }
  return out;
}

std::size_t white_space_start(std::string_view text, std::size_t at) noexcept {
  if (at > text.size()) at = text.size();
  while (at > 0) {
    // The start of the character that ends at `at`: step back over continuation bytes.
    std::size_t start = at - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    std::size_t length = 0;
    // The length test stops at malformed UTF-8: for a blank followed by a stray continuation byte,
    // start is 0 and length 1, but `at` is 2.
    if (!white_space_at(text, start, length) || start + length != at) break;
    at = start;
  }
  return at;
}

}  // namespace fenro::lint::source_text
