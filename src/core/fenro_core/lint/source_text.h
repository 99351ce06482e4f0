#pragma once
// The host's source text around the tokens that ranges point at, where a node carries it.
//
// Ranges name nodes, not the characters between them: the separator between two members of a
// union, the parentheses that the host's tree drops (`(a)["b"]` gives the object the range of
// `a` alone), blanks and comments. A fix that deletes or rewrites across such a stretch must read
// it, or it may cut into a neighbour. A node's `text` is the source of its range, so it holds
// every stretch inside that range; a text of another length than the range does not match the
// offsets and is not used.
//
//   if (auto gap = source_text::slice(node, prev.range.end, member.range.start)) {
//     std::size_t at = source_text::skip_trivia(*gap, 0);   // the first character of a token
//   }
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "fenro_core/lint/types.h"

namespace fenro::lint::source_text {

// The source of [start, end) from `node`'s text: none when the node has no text, when its text
// is not exactly as long as its range, or when [start, end) does not lie inside the range.
std::optional<std::string_view> slice(const LintNode& node, std::uint32_t start, std::uint32_t end) noexcept;

// True for a white-space character that starts at byte `at` of `text` (Unicode White_Space and
// the byte order mark), with its length in bytes.
bool white_space_at(std::string_view text, std::size_t at, std::size_t& length) noexcept;

// The offset of the first byte at or after `at` that is neither white space nor part of a
// comment (`/* ... */`, `// ...` up to the line end); text.size() when there is none. An
// unterminated block comment runs to the end.
std::size_t skip_trivia(std::string_view text, std::size_t at) noexcept;

// A run of one character among blanks and comments, as skip_run reads it: where the next
// token after the run starts, and how many times the character stood in it.
struct Run {
  std::size_t end = 0;
  std::size_t count = 0;
};

// From `at`, past blanks and comments and every `c` that follows with blanks and comments
// after it: the closing parentheses `) /* x */ )` before a separator, the opening ones after it.
//   skip_run(" ) ) | (", 0, ')')  -> {end 5 (the "|"), count 2}
Run skip_run(std::string_view text, std::size_t at, char c) noexcept;

// The offset just after the last byte before `at` that is not white space (comments count as
// text here): where a run of blanks ending at `at` starts.
std::size_t white_space_start(std::string_view text, std::size_t at) noexcept;

}  // namespace fenro::lint::source_text
