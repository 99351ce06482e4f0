#include "fenro_client/api/type_text_scan.h"

#include <cstddef>

#include "fenro_core/utils/split.h"

namespace fenro::methods_relations {

std::string_view generic_argument_text(std::string_view text) noexcept {
  std::string_view t = split::trim(text);
  constexpr std::size_t npos = std::string_view::npos;
  std::size_t paren = 0, square = 0, brace = 0, angle = 0;
  std::size_t first_open = npos, first_close = npos;
  char quote = 0, previous = 0;
  // Every character that matters is ASCII, and ASCII bytes never occur inside a multi-byte
  // sequence, so the scan can go byte by byte.
  for (std::size_t i = 0; i < t.size(); ++i) {
    char c = t[i];
    if (quote != 0) {
      if (c == quote) quote = 0;
      previous = c;
      continue;
    }
    switch (c) {
      case '"':
      case '\'':
      case '`': quote = c; break;
      case '(': ++paren; break;
      case ')': paren -= paren != 0; break;
      case '[': ++square; break;
      case ']': square -= square != 0; break;
      case '{': ++brace; break;
      case '}': brace -= brace != 0; break;
      case '<':
        if ((paren | square | brace | angle) == 0 && first_open == npos) first_open = i;
        ++angle;
        break;
      case '>':
        // The ">" of an arrow "=>" closes no bracket.
        if (previous == '=') break;
        if (angle > 0 && --angle == 0 && first_open != npos && first_close == npos) first_close = i;
        break;
      default: break;
    }
    previous = c;
  }
  if (first_open == npos || first_close != t.size() - 1) return {};
  return t.substr(first_open + 1, first_close - first_open - 1);
}

}  // namespace fenro::methods_relations
