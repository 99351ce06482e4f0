#include "fenro_client/api/type_text_scan.h"

#include <cstddef>

#include "fenro_core/utils/split.h"

namespace fenro::methods_relations {

std::string_view generic_argument_text(std::string_view text) noexcept {
  std::string_view t = split::trim(text);
  constexpr std::size_t npos = std::string_view::npos;
  Nesting nesting;
  std::size_t first_open = npos, first_close = npos;
  char previous = 0;
  // Every character that matters is ASCII, and ASCII bytes never occur inside a multi-byte
  // sequence, so the scan can go byte by byte.
  for (std::size_t i = 0; i < t.size(); ++i) {
    char c = t[i];
    if (nesting.quote == Nesting::kNoQuote) {
      if (c == '<' && nesting.at_top_level() && first_open == npos) first_open = i;
      if (c == '>') {
        // Unlike Nesting's own rule, the ">" of an arrow "=>" closes no bracket here.
        if (previous == '=') {
          previous = c;
          continue;
        }
        if (nesting.angle == 1 && first_open != npos && first_close == npos) first_close = i;
      }
    }
    nesting.step(static_cast<unsigned char>(c));
    previous = c;
  }
  if (first_open == npos || first_close != t.size() - 1) return {};
  return t.substr(first_open + 1, first_close - first_open - 1);
}

}  // namespace fenro::methods_relations
