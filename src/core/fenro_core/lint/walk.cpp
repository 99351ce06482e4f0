#include "fenro_core/lint/walk.h"

namespace fenro::lint::walk {

bool nests_deeper_than(std::string_view text, std::size_t levels) noexcept {
  Nesting nesting;
  for (char c : text) {
    // Only ASCII bytes open or close anything; bytes of multi-byte characters never equal them.
    nesting.step(static_cast<unsigned char>(c));
    if (nesting.angle + nesting.square + nesting.paren + nesting.brace > levels) return true;
  }
  return false;
}

}  // namespace fenro::lint::walk
