#pragma once
// Small scanners over TypeScript source text, for the lookups that read declarations and type
// arguments out of the text the caller or the disk holds: code versus string literals and
// comments, bracket nesting, identifiers, keywords and class member names, and the conversion
// between byte offsets and the UTF-16 offsets in which JavaScript and the API server count.
//
// Text is UTF-8; positions are byte offsets from 0 to the text's length, valid on a character
// boundary. No scanner fails or allocates beyond its result: a position out of range or inside a
// character makes a scan stop or answer none. Each scan is one forward pass.
//
// Angle brackets: the ">" of an arrow "=>" never closes an angle bracket here, so the type
// parameter list of `f<T = () => void>(x: T)` closes at its last ">". (split::split_refs, over
// printed type texts, keeps its own rule.)
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fenro::api_client {

// A byte range [start, end) of a text.
struct ByteRange {
  std::size_t start = 0;
  std::size_t end = 0;
  std::size_t size() const noexcept { return end - start; }
  bool empty() const noexcept { return end == start; }
  friend bool operator==(const ByteRange&, const ByteRange&) = default;
};

// The state of one left-to-right pass that tells code from string literals and comments.
// A fresh scanner is in code.
struct SourceScanner {
  char32_t quote = 0;  // the quote character of the open string literal, or 0
  bool escape_pending = false;
  bool in_line_comment = false;
  bool in_block_comment = false;

  bool in_code() const noexcept { return quote == 0 && !in_line_comment && !in_block_comment; }

  // Consumes what at `pos` belongs to a string literal or a comment (delimiters included) and
  // returns the position after it; returns `pos` itself when the character there is code, or
  // when `pos` is at the end or not on a character boundary. A line comment ends with (and
  // consumes) its line break; block comments do not nest; a template literal ends at the next
  // unescaped backtick whatever "${" holds; a "/" of a division or regular expression is code.
  std::size_t skip(std::string_view text, std::size_t pos) noexcept;
};

// ---- Characters ----

// True at 0, at the end, and at an offset whose byte is not a UTF-8 continuation byte.
bool is_char_boundary(std::string_view text, std::size_t pos) noexcept;
// "$", "_", ASCII letters and non-ASCII XID_Start characters.
bool is_identifier_start(char32_t c) noexcept;
// Identifier starts, ASCII digits, non-ASCII XID_Continue characters, U+200C and U+200D.
bool is_identifier_part(char32_t c) noexcept;

// ---- Code-aware scanning ----

// The ">" that closes the "<" at `pos`: angle brackets only are counted ("<" up, ">" down, the
// ">" of "=>" not at all); none when a ">" comes at depth 0 or the text ends first.
std::optional<std::size_t> matching_angle_close(std::string_view text, std::size_t pos) noexcept;
// The pieces between the top-level commas (outside strings, comments, (), [], {} and <>), untrimmed,
// possibly empty; always at least one.
std::vector<ByteRange> split_top_level_ranges(std::string_view text);
// The first top-level code character (outside (), [], {} and <>) that is one of the ASCII
// characters of `targets`.
std::optional<std::size_t> first_top_level_index_of_any(std::string_view text, std::string_view targets) noexcept;
// The first code "<" outside (), [] and {}.
std::optional<std::size_t> first_top_level_opening_angle(std::string_view text) noexcept;
// The first code "(" outside <>, [] and {}: the parameter list of a declaration.
std::optional<std::size_t> first_top_level_opening_paren(std::string_view text) noexcept;
// The name of the class whose declaration last began before `pos`: the identifier after the
// last code keyword "class" of text[0, pos).
std::optional<std::size_t> class_name_before(std::string_view text, std::size_t pos) noexcept;
// The last code "." of the text.
std::optional<std::size_t> last_code_dot(std::string_view text) noexcept;
// The first code occurrence of `keyword` as a whole word.
std::optional<std::size_t> first_code_keyword(std::string_view text, std::string_view keyword) noexcept;

// ---- Identifiers and keywords ----

// The first position at or after `pos` whose character is not White_Space (unchanged when
// `pos` is inside a character).
std::size_t skip_whitespace(std::string_view text, std::size_t pos) noexcept;
// The nearest character before `pos` that is not White_Space; none when only white space
// precedes it.
std::optional<char32_t> last_non_whitespace_before(std::string_view text, std::size_t pos) noexcept;
// The identifier that starts exactly at `pos`.
std::optional<ByteRange> read_identifier(std::string_view text, std::size_t pos) noexcept;
// `keyword` (ASCII) stands at `pos` as a whole word: no identifier character just before or
// just after it.
bool matches_keyword(std::string_view text, std::string_view keyword, std::size_t pos) noexcept;
// The start of the first identifier at or after `pos`; any character that starts none is
// passed over (strings and comments included).
std::optional<std::size_t> first_identifier_after(std::string_view text, std::size_t pos) noexcept;
// The name of the class member whose source text this is, after its modifiers and a "#".
std::optional<ByteRange> first_member_name_range(std::string_view text) noexcept;

// ---- Texts and UTF-16 positions ----

// The text with every White_Space character left out ("a b" becomes "ab").
std::string normalize_type_text(std::string_view text);
// Appends the trimmed text unless it is empty or already in the list.
void push_unique_text(std::vector<std::string>& list, std::string_view text);
// The byte range of the UTF-16 range [start, end): none when start > end, an offset lies past
// the text or between the two units of a character beyond U+FFFF.
std::optional<ByteRange> utf16_byte_range(std::string_view text, std::uint32_t start, std::uint32_t end) noexcept;
// Appends the UTF-16 offset of byte position `pos`, unless it is absent, past the end, not on a
// character boundary, beyond 32 bits, or already in the list.
void push_utf16_position(std::vector<std::uint32_t>& list, std::string_view text, std::optional<std::size_t> pos);

}  // namespace fenro::api_client
