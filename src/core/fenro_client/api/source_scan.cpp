/*
 * Finds positions, ranges and names in UTF-8 source text without building a syntax tree. The
 * code-aware lookups share one driver, code_scan, which keeps a SourceScanner for strings and
 * comments and hands the remaining characters to a callback; the callback records what it finds
 * and answers with the next position or kStop. Lookups that depend on nesting also pass those
 * characters to Depths in order, because its arrow test looks back one character. The identifier
 * and whitespace helpers work on raw characters and do not know whether they stand in a comment.
 * The UTF-16 conversions walk from the start of the text on each call.
 */
#include "fenro_client/api/source_scan.h"

#include <cstring>
#include <limits>

#include "fenro_client/api/xid_tables.h"
#include "fenro_core/lint/unicode.h"
#include "fenro_core/utf8.h"
#include "fenro_core/utils/split.h"

namespace fenro::api_client {

namespace {

// A callback returns this to end the walk; no offset into a real text reaches it, so it cannot be
// mistaken for a position.
constexpr std::size_t kStop = std::numeric_limits<std::size_t>::max();

// Continuation bytes are 0x80 to 0xBF. In "é" (C3 A9) the byte A9 masks to 0x80 and is one, while
// the lead byte C3 masks to 0xC0 and is not.
bool is_continuation(unsigned char b) noexcept { return (b & 0xC0) == 0x80; }

// A decoded character with its length in bytes, which is what a walk adds to reach the next
// boundary.
struct Char {
  char32_t c;
  std::size_t len;
};

// The character at `pos` (a boundary before the end).
Char char_at(std::string_view text, std::size_t pos) noexcept {
  auto b = static_cast<unsigned char>(text[pos]);
  if (b < 0x80) return {b, 1};
  utf8::Char d = utf8::decode(text.substr(pos));
  return {d.code_point, d.length};
}

// The character that ends just before `pos` (a boundary after the start), or none when the
// bytes there do not form one.
std::optional<char32_t> char_before(std::string_view text, std::size_t pos) noexcept {
  // Steps back over continuation bytes to pos - 4 at the furthest, since a UTF-8 character has at
  // most four bytes.
  std::size_t start = pos - 1;
  while (start > 0 && pos - start < 4 && is_continuation(static_cast<unsigned char>(text[start]))) --start;
  Char c = char_at(text, start);
  if (start + c.len != pos) return std::nullopt;
  return c.c;
}

bool is_ascii_letter(char32_t c) noexcept { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The bytes that never begin a string literal or comment, so that in code they are code
// without asking the scanner.
bool opens_nothing(unsigned char b) noexcept { return b != '"' && b != '\'' && b != '`' && b != '/'; }

// The code scan: walks the text from `from`, consuming strings and comments, and calls
// `f(pos, character, length)` for every code character. `f` returns the position to go on
// from (usually pos + length) or kStop. The walk ends at the end of the text or inside a
// character.
template <class F>
void code_scan(std::string_view text, std::size_t from, F&& f) {
  // A fresh scanner assumes code, so `from` must not lie inside a string or comment: the next
  // quote would then open a literal instead of closing one.
  SourceScanner scanner;
  const std::size_t n = text.size();
  std::size_t p = from;
  while (p < n) {
    // Inside a comment or string, ASCII bytes that cannot end it are passed over at once;
    // everything else goes through the scanner.
    if (scanner.in_line_comment) {
      while (p < n && static_cast<unsigned char>(text[p]) < 0x80 && text[p] != '\n' && text[p] != '\r') ++p;
    } else if (scanner.in_block_comment) {
      while (p < n && static_cast<unsigned char>(text[p]) < 0x80 && text[p] != '*') ++p;
    } else if (scanner.quote != 0 && !scanner.escape_pending) {
      // The pass stops at a backslash so that the scanner can note the escape. While an escape is
      // pending this branch is not entered, otherwise the quote in \" would be taken for the
      // closing one.
      while (p < n && static_cast<unsigned char>(text[p]) < 0x80 && text[p] != '\\' &&
             static_cast<unsigned char>(text[p]) != scanner.quote) {
        ++p;
      }
    }
    if (p >= n) return;
    auto b = static_cast<unsigned char>(text[p]);
    // The in_code test is needed as well as the byte test, because the passes above can stop on
    // such a byte inside a comment, for example at "*" or a line break.
    if (b < 0x80 && opens_nothing(b) && scanner.in_code()) {
      // The callback must return a position beyond `p` or kStop; returning `p` itself would repeat
      // the same character forever.
      p = f(p, static_cast<char32_t>(b), std::size_t{1});
      if (p == kStop) return;
      continue;
    }
    // Reached in code for quotes, slashes and non-ASCII characters, and inside literals and
    // comments for whatever the passes stopped on.
    std::size_t q = scanner.skip(text, p);
    if (q > p) {
      p = q;
      continue;
    }
    // skip also returns `p` unchanged inside a character, so this check separates that case from a
    // code character such as the "/" of a division.
    if (!is_char_boundary(text, p)) return;
    Char c = char_at(text, p);
    p = f(p, c.c, c.len);
    if (p == kStop) return;
  }
}

// Bracket depths; a closer never takes its counter below zero. The ">" of "=>" is no closer.
struct Depths {
  // Unsigned counters, so each closer subtracts the result of a comparison with zero: 1 when
  // something is open, otherwise 0.
  std::size_t paren = 0, square = 0, brace = 0, angle = 0;
  char32_t previous = 0;   // the previous code character
  std::size_t after_previous = 0;  // the position just after it

  // Updates the depths for the code character `c` at `pos`; true when it is a bracket
  // character that the caller counts. `angles` says whether angle brackets are counted.
  bool step(char32_t c, std::size_t pos, std::size_t len, bool parens, bool angles) noexcept {
    bool arrow = c == '>' && previous == '=' && after_previous == pos;
    previous = c;
    after_previous = pos + len;
    switch (c) {
      case '(':
        // An uncounted bracket returns false like an ordinary character, but it has already been
        // stored as the previous one.
        if (!parens) return false;
        ++paren;
        return true;
      case ')':
        if (!parens) return false;
        paren -= paren != 0;
        return true;
      case '[': ++square; return true;
      case ']': square -= square != 0; return true;
      case '{': ++brace; return true;
      case '}': brace -= brace != 0; return true;
      case '<':
        if (!angles) return false;
        ++angle;
        return true;
      case '>':
        if (!angles || arrow) return false;
        angle -= angle != 0;
        return true;
      default: return false;
    }
  }
  // The bitwise or of the four counters is zero exactly when each of them is zero.
  bool top_level() const noexcept { return (paren | square | brace | angle) == 0; }
};

// The UTF-16 offset `target` as a byte offset: the walk of utf16_byte_range.
std::optional<std::size_t> byte_offset_of(std::string_view text, std::uint32_t target) noexcept {
  // Keeps `u` at or below `target` at the top of the loop, so the unsigned difference below cannot
  // wrap. For "a😀b", target 3 gives byte 5, while target 2 falls between the two units of the
  // emoji: the walk goes from 1 to 3 and answers none.
  const std::size_t n = text.size();
  std::uint64_t u = 0;
  std::size_t b = 0;
  for (;;) {
    // Eight ASCII bytes at a time while they cannot pass the target.
    while (target - u >= 8 && b + 8 <= n) {
      std::uint64_t w;
      // memcpy reads the eight bytes without needing an aligned address. The mask tests the top
      // bit of every byte, so the byte order of the machine does not matter.
      std::memcpy(&w, text.data() + b, 8);
      if (w & 0x8080808080808080ULL) break;
      b += 8;
      u += 8;
    }
    if (u == target) return b;
    if (b >= n) return std::nullopt;
    Char c = char_at(text, b);
    b += c.len;
    u += utf8::utf16_length(c.c);
    if (u > target) return std::nullopt;
  }
}

// The number of UTF-16 units of text[0, pos), pos a boundary.
std::uint64_t utf16_units_before(std::string_view text, std::size_t pos) noexcept {
  std::uint64_t u = 0;
  std::size_t b = 0;
  while (b < pos) {
    // The block must end at or before `pos`, so that units after it are not counted. A block
    // holding a non-ASCII byte falls through to a single character, and the next round tries a
    // block again.
    if (b + 8 <= pos) {
      std::uint64_t w;
      std::memcpy(&w, text.data() + b, 8);
      if ((w & 0x8080808080808080ULL) == 0) {
        b += 8;
        u += 8;
        continue;
      }
    }
    Char c = char_at(text, b);
    b += c.len;
    u += utf8::utf16_length(c.c);
  }
  return u;
}

}  // namespace

// ---- SourceScanner ----

std::size_t SourceScanner::skip(std::string_view text, std::size_t pos) noexcept {
  // The end of the text counts as a boundary, so it needs its own test before a character is read.
  if (pos >= text.size() || !is_char_boundary(text, pos)) return pos;
  Char c = char_at(text, pos);
  const bool next_slash = pos + 1 < text.size() && text[pos + 1] == '/';
  const bool next_star = pos + 1 < text.size() && text[pos + 1] == '*';
  if (in_line_comment) {
    if (c.c == '\n' || c.c == '\r') in_line_comment = false;
    return pos + c.len;
  }
  if (in_block_comment) {
    if (c.c == '*' && next_slash) {
      in_block_comment = false;
      return pos + 2;
    }
    return pos + c.len;
  }
  if (quote != 0) {
    // The escaped character is consumed whole, whatever its length and even if it is the quote.
    // The flag lives in the scanner because the backslash was consumed by the previous call.
    if (escape_pending) {
      escape_pending = false;
      return pos + c.len;
    }
    if (c.c == '\\') {
      escape_pending = true;
      return pos + 1;
    }
    // Only the quote character that opened the literal closes it, so the apostrophe in "it's" is
    // content.
    if (c.c == quote) quote = 0;
    return pos + c.len;
  }
  switch (c.c) {
    case '"':
    case '\'':
    case '`': quote = c.c; return pos + 1;
    case '/':
      if (next_star) {
        in_block_comment = true;
        return pos + 2;
      }
      if (next_slash) {
        in_line_comment = true;
        return pos + 2;
      }
      // A lone slash is code, and the unchanged position tells the caller so.
      return pos;
    default: return pos;
  }
}

// ---- Characters ----

bool is_char_boundary(std::string_view text, std::size_t pos) noexcept {
  // Handles the end first, since there is no byte to read at text.size().
  if (pos == 0 || pos == text.size()) return true;
  if (pos > text.size()) return false;
  return !is_continuation(static_cast<unsigned char>(text[pos]));
}

bool is_identifier_start(char32_t c) noexcept {
  if (c < 0x80) return c == '$' || c == '_' || is_ascii_letter(c);
  return is_xid_start(c);
}

bool is_identifier_part(char32_t c) noexcept {
  if (c < 0x80) return c == '$' || c == '_' || is_ascii_letter(c) || (c >= '0' && c <= '9');
  return c == 0x200C || c == 0x200D || is_xid_continue(c);
}

// ---- Code-aware scanning ----

std::optional<std::size_t> matching_angle_close(std::string_view text, std::size_t pos) noexcept {
  // The scan starts at the "<" itself, which raises the depth to 1; the ">" met at depth 1 is the
  // answer. In `f<T = () => void>(x: T)` with pos 1, the ">" at 10 follows the "=" at 9 and is
  // ignored, and the result is 16.
  std::optional<std::size_t> found;
  std::size_t depth = 0;
  char32_t previous = 0;
  std::size_t after_previous = kStop;
  code_scan(text, pos, [&](std::size_t p, char32_t c, std::size_t len) {
    bool arrow = c == '>' && previous == '=' && after_previous == p;
    previous = c;
    after_previous = p + len;
    if (c == '<') {
      ++depth;
    } else if (c == '>' && !arrow) {
      if (depth == 0) return kStop;
      if (depth == 1) {
        found = p;
        return kStop;
      }
      --depth;
    }
    return p + len;
  });
  return found;
}

std::vector<ByteRange> split_top_level_ranges(std::string_view text) {
  std::vector<ByteRange> out;
  Depths depths;
  std::size_t start = 0;
  code_scan(text, 0, [&](std::size_t p, char32_t c, std::size_t len) {
    // step has to run first in this condition, because it must see every code character to keep
    // the depths right. "A, B<C, D>" gives [0, 1) and [2, 10): the comma at 6 is met at angle
    // depth 1.
    if (!depths.step(c, p, len, true, true) && c == ',' && depths.top_level()) {
      out.push_back({start, p});
      start = p + 1;
    }
    return p + len;
  });
  // The last piece is added even when nothing follows the last comma, so an empty text yields the
  // single range [0, 0).
  out.push_back({start, text.size()});
  return out;
}

std::optional<std::size_t> first_top_level_index_of_any(std::string_view text, std::string_view targets) noexcept {
  std::optional<std::size_t> found;
  // A lookup table indexed by ASCII code; targets beyond ASCII are ignored, and the scan checks c
  // < 0x80 before indexing.
  bool target[128] = {};
  for (char t : targets) {
    if (static_cast<unsigned char>(t) < 0x80) target[static_cast<unsigned char>(t)] = true;
  }
  Depths depths;
  code_scan(text, 0, [&](std::size_t p, char32_t c, std::size_t len) {
    // Counted brackets are passed over here, so listing "(" or "<" among the targets finds
    // nothing.
    if (depths.step(c, p, len, true, true)) return p + len;
    if (c < 0x80 && target[c] && depths.top_level()) {
      found = p;
      return kStop;
    }
    return p + len;
  });
  return found;
}

std::optional<std::size_t> first_top_level_opening_angle(std::string_view text) noexcept {
  std::optional<std::size_t> found;
  Depths depths;
  code_scan(text, 0, [&](std::size_t p, char32_t c, std::size_t len) {
    // Tested before step. Angle brackets need no counting, since the first one at top level ends
    // the scan and nested ones sit inside a bracket that is counted.
    if (c == '<' && depths.top_level()) {
      found = p;
      return kStop;
    }
    depths.step(c, p, len, true, false);
    return p + len;
  });
  return found;
}

std::optional<std::size_t> first_top_level_opening_paren(std::string_view text) noexcept {
  std::optional<std::size_t> found;
  Depths depths;
  code_scan(text, 0, [&](std::size_t p, char32_t c, std::size_t len) {
    // The mirror image of the angle search: parentheses go uncounted, while angles are counted so
    // that the "(" in `f<T = () => void>(x: T)` at 6 is passed over and the one at 17 is found.
    if (c == '(' && depths.top_level()) {
      found = p;
      return kStop;
    }
    depths.step(c, p, len, false, true);
    return p + len;
  });
  return found;
}

std::optional<std::size_t> class_name_before(std::string_view text, std::size_t pos) noexcept {
  if (pos == 0 || pos > text.size() || !is_char_boundary(text, pos)) return std::nullopt;
  // Cutting the text at `pos` keeps both the keyword and the name before it. The scan still begins
  // at 0, because only a pass from the start knows which bytes are strings or comments.
  std::string_view prefix = text.substr(0, pos);
  std::optional<std::size_t> result;
  code_scan(prefix, 0, [&](std::size_t p, char32_t c, std::size_t len) {
    // The comparison with "c" is a cheap filter that spares most characters the full keyword
    // match.
    if (c == 'c' && matches_keyword(prefix, "class", p)) {
      // A later "class" without a name clears an earlier result.
      result = first_identifier_after(prefix, p + 5);
      return p + 5;
    }
    return p + len;
  });
  return result;
}

std::optional<std::size_t> last_code_dot(std::string_view text) noexcept {
  std::optional<std::size_t> found;
  code_scan(text, 0, [&](std::size_t p, char32_t c, std::size_t len) {
    // Never stops early, so the last assignment wins: "a.b.c" gives 3.
    if (c == '.') found = p;
    return p + len;
  });
  return found;
}

std::optional<std::size_t> first_code_keyword(std::string_view text, std::string_view keyword) noexcept {
  std::optional<std::size_t> found;
  code_scan(text, 0, [&](std::size_t p, char32_t c, std::size_t len) {
    // `keyword` must not be empty, since its first character is read here.
    if (c == static_cast<unsigned char>(keyword.front()) && matches_keyword(text, keyword, p)) {
      found = p;
      return kStop;
    }
    return p + len;
  });
  return found;
}

// ---- Identifiers and keywords ----

std::size_t skip_whitespace(std::string_view text, std::size_t pos) noexcept {
  // A position past the end comes back unchanged, so callers compare the result with the text's
  // size before reading.
  while (pos < text.size() && is_char_boundary(text, pos)) {
    Char c = char_at(text, pos);
    if (!split::is_white_space(c.c)) break;
    pos += c.len;
  }
  return pos;
}

std::optional<char32_t> last_non_whitespace_before(std::string_view text, std::size_t pos) noexcept {
  if (pos > text.size() || !is_char_boundary(text, pos)) return std::nullopt;
  while (pos > 0) {
    std::size_t start = pos - 1;
    while (start > 0 && pos - start < 4 && is_continuation(static_cast<unsigned char>(text[start]))) --start;
    Char c = char_at(text, start);
    // Bytes that do not form one character ending at `pos` also stop the walk, and the decoded
    // value is returned as non-whitespace.
    if (start + c.len != pos || !split::is_white_space(c.c)) return c.c;
    pos = start;
  }
  return std::nullopt;
}

std::optional<ByteRange> read_identifier(std::string_view text, std::size_t pos) noexcept {
  if (pos >= text.size() || !is_char_boundary(text, pos)) return std::nullopt;
  Char first = char_at(text, pos);
  if (!is_identifier_start(first.c)) return std::nullopt;
  std::size_t end = pos + first.len;
  // The first character passed the stricter start test; digits are accepted only from here on, so
  // "a1 b" at 0 gives [0, 2) and "1a" at 0 gives none.
  while (end < text.size()) {
    Char c = char_at(text, end);
    if (!is_identifier_part(c.c)) break;
    end += c.len;
  }
  return ByteRange{pos, end};
}

bool matches_keyword(std::string_view text, std::string_view keyword, std::size_t pos) noexcept {
  if (pos > text.size() || !is_char_boundary(text, pos)) return false;
  // The length is compared first; the subtraction cannot wrap because `pos` was checked above.
  if (text.size() - pos < keyword.size() || text.compare(pos, keyword.size(), keyword) != 0) return false;
  if (pos > 0) {
    std::optional<char32_t> before = char_before(text, pos);
    // "class" at 3 in "subclass" is rejected for the "b" before it, and at 0 in "classes" for the
    // "e" after it. Malformed bytes before the keyword count as no identifier character.
    if (before && is_identifier_part(*before)) return false;
  }
  std::size_t after = pos + keyword.size();
  if (after < text.size() && is_char_boundary(text, after) && is_identifier_part(char_at(text, after).c)) return false;
  return true;
}

std::optional<std::size_t> first_identifier_after(std::string_view text, std::size_t pos) noexcept {
  for (;;) {
    pos = skip_whitespace(text, pos);
    if (pos >= text.size()) return std::nullopt;
    if (read_identifier(text, pos)) return pos;
    // skip_whitespace returns at once inside a character, so without this exit the step below
    // would decode from the middle of one.
    if (!is_char_boundary(text, pos)) return std::nullopt;
    pos += char_at(text, pos).len;
  }
}

std::optional<ByteRange> first_member_name_range(std::string_view text) noexcept {
  static constexpr std::string_view kModifiers[] = {"async",    "export",   "public",   "static",
                                                    "declare",  "private",  "protected", "abstract",
                                                    "accessor", "override", "readonly"};
  std::size_t pos = 0;
  for (;;) {
    pos = skip_whitespace(text, pos);
    // The "#" is left out of the returned range: `private static #x` skips two modifiers and gives
    // [16, 17), the "x" alone.
    if (pos < text.size() && text[pos] == '#') ++pos;
    std::optional<ByteRange> name = read_identifier(text, pos);
    if (!name) return std::nullopt;
    std::string_view word = text.substr(name->start, name->size());
    bool modifier = false;
    // Whole identifiers are compared, so a name that merely begins with a modifier, such as
    // "staticValue", is returned as the name.
    for (std::string_view m : kModifiers) modifier = modifier || word == m;
    if (!modifier) return name;
    pos = name->end;
  }
}

// ---- Texts and UTF-16 positions ----

std::string normalize_type_text(std::string_view text) { return lint::unicode::remove_white_space(text); }

void push_unique_text(std::vector<std::string>& list, std::string_view text) {
  std::string_view trimmed = split::trim(text);
  if (trimmed.empty()) return;
  for (const std::string& kept : list) {
    // Entries added here are stored trimmed, so texts differing only in outer white space count as
    // one.
    if (kept == trimmed) return;
  }
  list.emplace_back(trimmed);
}

std::optional<ByteRange> utf16_byte_range(std::string_view text, std::uint32_t start, std::uint32_t end) noexcept {
  if (start > end) return std::nullopt;
  std::optional<std::size_t> from = byte_offset_of(text, start);
  if (!from) return std::nullopt;
  // A second walk from the start; since start <= end, it cannot land before `from`.
  std::optional<std::size_t> to = byte_offset_of(text, end);
  if (!to) return std::nullopt;
  return ByteRange{*from, *to};
}

void push_utf16_position(std::vector<std::uint32_t>& list, std::string_view text, std::optional<std::size_t> pos) {
  if (!pos || *pos > text.size() || !is_char_boundary(text, *pos)) return;
  std::uint64_t units = utf16_units_before(text, *pos);
  // Checked before the narrowing cast, which would otherwise wrap to a wrong but plausible offset.
  if (units > std::numeric_limits<std::uint32_t>::max()) return;
  auto u = static_cast<std::uint32_t>(units);
  for (std::uint32_t kept : list) {
    if (kept == u) return;
  }
  list.push_back(u);
}

}  // namespace fenro::api_client
