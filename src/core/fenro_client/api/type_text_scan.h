#pragma once
// Type texts read by the client when the server has no structural answer.
#include <string_view>

namespace fenro::methods_relations {

// The argument list of a generic type text "Name<A, B>": the text between its first top-level
// "<" and the final ">", when that "<" is closed exactly by the final ">" (so "A<B> | C<D>"
// has none, rather than the broken "B> | C<D"). Empty view when there is none. `text` is
// trimmed first; quotes (", ', `) are skipped without escapes; the ">" of an arrow "=>"
// closes no bracket (so "Promise<() => void>" has "() => void").
std::string_view generic_argument_text(std::string_view text) noexcept;

}  // namespace fenro::methods_relations
