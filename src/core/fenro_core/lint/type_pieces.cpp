#include "fenro_core/lint/type_pieces.h"

namespace fenro::lint {

std::optional<TypeTextKind> piece_category(std::string_view piece) noexcept {
  // classify_type_text answers Other only when nothing else applies (atomic categories are
  // never Other), so Other is exactly "no category".
  TypeTextKind kind = type_text::classify_type_text(piece);
  if (kind == TypeTextKind::Other) return std::nullopt;
  return kind;
}

bool some_piece_is(TextList texts, std::string_view word) noexcept {
  for (std::string_view text : texts) {
    // for_each_ref answers false when the visitor stopped at the word: the same cut as
    // type_pieces, without the list.
    if (!split::for_each_ref(text, '|', '&', [word](std::string_view piece) { return piece != word; })) return true;
  }
  return false;
}

}  // namespace fenro::lint
