#include "fenro_core/lint/walk.h"

namespace fenro::lint::walk {

bool nests_deeper_than(std::string_view text, std::size_t levels) noexcept {
  Nesting nesting;
  std::size_t suffixes = 0;  // "[]" pairs in a row, white space between them allowed
  char previous = 0;         // the last byte that is not white space
  for (char c : text) {
    if (split::detail::is_ascii_blank(static_cast<unsigned char>(c))) continue;
    const bool quoted = nesting.quote != Nesting::kNoQuote;
    // Only ASCII bytes open or close anything; bytes of multi-byte characters never equal them.
    nesting.step(static_cast<unsigned char>(c));
    if (!quoted && c == ']' && previous == '[') {
      ++suffixes;
    } else if (c != '[') {
      suffixes = 0;
    }
    previous = c;
    if (nesting.angle + nesting.square + nesting.paren + nesting.brace + suffixes > levels) return true;
  }
  return false;
}

std::vector<std::string_view> texts_within_bound(TextList texts) {
  std::vector<std::string_view> out;
  out.reserve(texts.size());
  for (std::string_view t : texts) {
    if (!nests_deeper_than(t, kMaxDepth)) out.push_back(t);
  }
  return out;
}

bool some_text_beyond_bound(TextList texts) noexcept {
  for (std::string_view t : texts) {
    if (nests_deeper_than(t, kMaxDepth)) return true;
  }
  return false;
}

}  // namespace fenro::lint::walk
