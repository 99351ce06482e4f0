#pragma once
// JSON text to fenro::Json values and back.
//
//   FENRO_TRY(Json reply, json::parse(payload));   // syntax errors carry " at line L column C"
//   std::string wire = json::dump(value);           // compact text, keys in ascending byte order
//
// The reader is our own: it gives the system's fixed syntax messages with positions, refuses
// nesting deeper than kMaxDepth, checks UTF-8, and is iterative, so no input can exhaust the
// stack. Non-negative integers become unsigned JSON numbers, negative ones signed numbers, and
// integers beyond 64 bits floating-point numbers. In a parsed value a repeated object key keeps
// its last value; readers of records that must refuse repeats read the text themselves through
// json::Reader (see record.h).
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "fenro_core/error.h"
#include "fenro_core/rpc.h"

namespace fenro::json {

// Arrays and objects nest at most this many levels, in text and in converted values.
inline constexpr std::size_t kMaxDepth = 128;

// Parses exactly one JSON value, optionally surrounded by whitespace.
Result<Json> parse(std::string_view text);

// A finite JavaScript number as a JSON value: whole numbers from 0 to 4294967295 as unsigned
// integers, from -2147483648 to -1 as signed ones, every other number as a float.
Json from_js_number(double d);

// Compact JSON text. Invalid UTF-8 inside strings (which only a hand-built value can hold)
// is replaced instead of failing.
std::string dump(const Json& value);

// One past the bracket that closes the object or array opening at `from`, found by matching
// brackets outside strings and checking nothing else; none when the text ends first. For a
// well-formed value this is where a reader ends it, having read no byte beyond.
std::optional<std::size_t> container_end(std::string_view text, std::size_t from) noexcept;

namespace detail {
// True when some byte of the word is '"', '\\', below 0x20 or at least 0x80.
inline bool has_special_byte(std::uint64_t w) noexcept {
  constexpr std::uint64_t ones = 0x0101010101010101ull;
  constexpr std::uint64_t high = 0x8080808080808080ull;
  std::uint64_t quote = w ^ (ones * '"');
  std::uint64_t slash = w ^ (ones * '\\');
  std::uint64_t has_quote = (quote - ones) & ~quote;
  std::uint64_t has_slash = (slash - ones) & ~slash;
  std::uint64_t has_control = w - ones * 0x20;  // borrows into the high bit for bytes < 0x20
  return ((has_quote | has_slash | has_control | w) & high) != 0;
}
}  // namespace detail

// A pull reader over one JSON text, for readers that consume text piece by piece (the record
// readers of record.h). Every error it makes is a FenroError::Json with the line and column
// of the position where the failure was found. The forms that lists of records are made of
// (keys and strings of plain ASCII, small integers, literals, no whitespace between tokens)
// are read inline; everything else, and every error, by the general routines.
class Reader {
 public:
  explicit Reader(std::string_view text) noexcept : text_(text) {}

  // The next byte after whitespace, without consuming it; -1 at the end of the text.
  int peek() noexcept {
    skip_ws();
    return pos_ < text_.size() ? static_cast<unsigned char>(text_[pos_]) : -1;
  }
  // Consumes the byte that peek() returned.
  void bump() noexcept { ++pos_; }

  // Reads one whole value at the current position (nesting counts from the current depth).
  Result<Json> read_value();
  // Reads one value and drops it; the value must still be well-formed.
  Status skip_value() {
    if (pos_ < text_.size()) {
      char c = text_[pos_];
      if (c == '"') {
        std::size_t close = plain_string_close(pos_);
        if (close != kNone) {
          pos_ = close + 1;
          return {};
        }
      } else if (c >= '0' && c <= '9') {
        if (read_small_unsigned()) return {};
      } else if ((c == 't' && literal("true")) || (c == 'f' && literal("false")) || (c == 'n' && literal("null"))) {
        return {};
      }
    }
    return skip_value_slowly();
  }
  // Reads a string (the next token must be one) into `out`.
  Status read_string(std::string& out);
  // The same without a copy where the string holds no escape: a view of its bytes in the text;
  // otherwise of the decoded string in `scratch`.
  Result<std::string_view> read_string_view(std::string& scratch) {
    if (pos_ < text_.size() && text_[pos_] == '"') {
      std::size_t close = plain_string_close(pos_);
      if (close != kNone) {
        std::string_view s = text_.substr(pos_ + 1, close - pos_ - 1);
        pos_ = close + 1;
        return s;
      }
    }
    return read_string_view_slowly(scratch);
  }
  // Reads the literal null (the next token must be one).
  Status read_null() {
    if (literal("null")) return {};
    return read_null_slowly();
  }
  // A non-negative integer of at most 19 digits (no fraction, no exponent) at the current
  // position: consumed, and its value, which read_value would read as the same unsigned
  // number. Anything else is left unread.
  std::optional<std::uint64_t> read_small_unsigned() noexcept {
    skip_ws();
    const char* const start = text_.data() + pos_;
    const char* const end = text_.data() + text_.size();
    if (end - start >= 8) {
      // Up to seven digits and the byte after them, eight bytes at a time.
      std::uint64_t w;
      std::memcpy(&w, start, 8);
      std::uint64_t n = digits_in(w);
      if (n < 8) {
        if (n == 0 || (n > 1 && *start == '0')) return std::nullopt;
        char after = start[n];
        if (after == '.' || after == 'e' || after == 'E') return std::nullopt;
        pos_ += n;
        return eight_digits((w - 0x3030303030303030ull) << (8 * (8 - n)));
      }
    }
    const char* const stop = end - start > 20 ? start + 20 : end;
    const char* p = start;
    std::uint64_t value = 0;
    while (p < stop && static_cast<unsigned char>(*p - '0') < 10) {
      value = value * 10 + static_cast<std::uint64_t>(*p - '0');
      ++p;
    }
    auto n = static_cast<std::size_t>(p - start);
    if (n == 0 || n > 19 || (n > 1 && *start == '0')) return std::nullopt;
    if (p < end && (*p == '.' || *p == 'e' || *p == 'E')) return std::nullopt;
    pos_ += n;
    return value;
  }

  // Containers read piece by piece: begin_* consumes the opening bracket and counts a level;
  // next_* moves to the next element or key (consuming the comma before it) and returns false
  // once the closing bracket has been consumed, which also ends the level.
  Status begin_array();
  Result<bool> next_element(bool first) {
    if (pos_ < text_.size()) {
      char c = text_[pos_];
      if (c == ']') {
        ++pos_;
        --depth_;
        return false;
      }
      if (first ? !is_space(c) : c == ',' && pos_ + 1 < text_.size() && !is_space(text_[pos_ + 1]) &&
                                      text_[pos_ + 1] != ']') {
        pos_ += first ? 0 : 1;
        return true;
      }
    }
    return next_element_slowly(first);
  }
  Status begin_object();
  // On true, `key` holds the key and the colon after it has been consumed.
  Result<bool> next_key(bool first, std::string& key);
  // The same with the key as read_string_view gives it.
  Result<bool> next_key(bool first, std::string& scratch, std::string_view& key) {
    std::size_t at = pos_;
    if (at < text_.size()) {
      if (text_[at] == '}') {
        ++pos_;
        --depth_;
        return false;
      }
      if (!first && text_[at] == ',') ++at;
      if ((first || at != pos_) && at < text_.size() && text_[at] == '"') {
        std::size_t close = plain_string_close(at);
        if (close != kNone && close + 1 < text_.size() && text_[close + 1] == ':') {
          key = text_.substr(at + 1, close - at - 1);
          pos_ = close + 2;
          return true;
        }
      }
    }
    return next_key_slowly(first, scratch, key);
  }

  // Fails unless only whitespace is left.
  Status finish();

  // An error with the given message at the current position (after the last byte read).
  FenroError error(std::string message) const;
  // An error that points at the next byte after whitespace (or the end of the text).
  FenroError error_at_next(std::string message);
  // Adds the current position to a JSON error made without one (line 0), for instance by a
  // reader of values; other errors pass unchanged.
  FenroError locate(FenroError error) const;

  std::size_t offset() const noexcept { return pos_; }
  std::string_view text() const noexcept { return text_; }
  std::size_t depth() const noexcept { return depth_; }
  // Moves on to `offset`, past a value that needs no reading again: the same bytes were read
  // as a whole value before, at this depth (see container_end).
  void advance_to(std::size_t offset) noexcept { pos_ = offset < text_.size() ? offset : text_.size(); }

 private:
  friend class Parser;
  static constexpr std::size_t kNone = std::string_view::npos;
  static bool is_space(char c) noexcept { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }
  void skip_ws() noexcept {
    while (pos_ < text_.size() && is_space(text_[pos_])) ++pos_;
  }
  // Where the string that opens at `at` closes, when it holds only ASCII that stands for
  // itself (no escape, no control character); kNone otherwise.
  std::size_t plain_string_close(std::size_t at) const noexcept {
    std::size_t i = at + 1;
    for (; i + 8 <= text_.size(); i += 8) {
      std::uint64_t w;
      std::memcpy(&w, text_.data() + i, 8);
      if (detail::has_special_byte(w)) break;
    }
    for (; i < text_.size(); ++i) {
      auto c = static_cast<unsigned char>(text_[i]);
      if (c == '"') return i;
      if (c == '\\' || c < 0x20 || c >= 0x80) return kNone;
    }
    return kNone;
  }
  // How many of the eight bytes of `w` (the first in its lowest byte) are decimal digits
  // before the first that is not.
  static std::uint64_t digits_in(std::uint64_t w) noexcept {
    constexpr std::uint64_t nibbles = 0xF0F0F0F0F0F0F0F0ull;
    constexpr std::uint64_t threes = 0x3030303030303030ull;
    // A digit has 3 for its high nibble, before and after adding 6 (which carries out of no digit).
    std::uint64_t other = ((w & nibbles) ^ threes) | (((w + 0x0606060606060606ull) & nibbles) ^ threes);
    return other == 0 ? 8 : static_cast<std::uint64_t>(std::countr_zero(other)) / 8;
  }
  // The value of eight digit values, one per byte, the most significant in the lowest byte.
  static std::uint64_t eight_digits(std::uint64_t d) noexcept {
    d = d * 10 + (d >> 8);
    return (((d & 0x000000FF000000FFull) * (100 + (1000000ull << 32))) +
            (((d >> 16) & 0x000000FF000000FFull) * (1 + (10000ull << 32)))) >>
           32;
  }
  // Consumes `word` when the text goes on with it here.
  bool literal(std::string_view word) noexcept {
    if (text_.compare(pos_, word.size(), word) != 0) return false;
    pos_ += word.size();
    return true;
  }
  Status skip_value_slowly();
  Result<std::string_view> read_string_view_slowly(std::string& scratch);
  Status read_null_slowly();
  Result<bool> next_element_slowly(bool first);
  Result<bool> next_key_slowly(bool first, std::string& scratch, std::string_view& key);
  FenroError error_at(std::string message, std::size_t offset) const;
  // The error for the byte at pos_ (consumed), or the end of the text.
  FenroError error_peeked(const char* message) const;

  std::string_view text_;
  std::size_t pos_ = 0;
  std::size_t depth_ = 0;
};

}  // namespace fenro::json
