#pragma once
// The top-level pieces of a type text and the category of one piece, as the rules that judge
// union and intersection members use them.
//
//   for (std::string_view piece : type_pieces("string | (number & {})"))   // "string", "(number & {})"
//     if (piece_category(piece) == TypeTextKind::Nullish) ...
//
// type_pieces cuts at every top-level "|" and "&" (split::split_refs: outside brackets and
// quotes, pieces trimmed, empty ones dropped; a blank text has none). piece_category strips
// the parentheses that wrap the whole piece, then gives its atomic category
// (type_text::classify_atomic_type_text); failing that, Nullish when one of its own top-level
// pieces is nullish, then RegExp likewise; failing that, none. It is classify_type_text with
// none in place of Other, so `(string | null)` is Nullish and `Foo` has no category.
//
// some_piece_is(texts, word) asks whether some piece of some text is exactly `word`
// (`some_piece_is({"string | undefined"}, "undefined")`); pieces are compared as cut, so
// `(undefined)` is not `undefined`. It walks the texts without building piece lists.
//
// A rule that needs the atomic category alone (the unary minus test) calls
// classify_atomic_type_text(split::strip_wrapping_parens(piece)) itself.
#include <optional>
#include <string_view>

#include "fenro_core/utils/split.h"
#include "fenro_core/utils/text_list.h"
#include "fenro_core/utils/type_text.h"

namespace fenro::lint {

inline split::PieceList type_pieces(std::string_view text) { return split::split_refs(text, '|', '&'); }

std::optional<TypeTextKind> piece_category(std::string_view piece) noexcept;

bool some_piece_is(TextList texts, std::string_view word) noexcept;

}  // namespace fenro::lint
