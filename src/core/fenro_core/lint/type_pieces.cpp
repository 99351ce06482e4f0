#include "fenro_core/lint/type_pieces.h"

namespace fenro::lint {

std::optional<TypeTextKind> piece_category(std::string_view piece) noexcept {
  // classify_type_text answers Other only when nothing else applies (atomic categories are
  // never Other), so Other is exactly "no category".
  TypeTextKind kind = type_text::classify_type_text(piece);
  if (kind == TypeTextKind::Other) return std::nullopt;
  return kind;
}

}  // namespace fenro::lint
