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
#include <cstddef>
#include <cstdint>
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

// A pull reader over one JSON text, for readers that consume text piece by piece (the record
// readers of record.h). Every error it makes is a FenroError::Json with the line and column
// of the position where the failure was found.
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
  Status skip_value();
  // Reads a string (the next token must be one) into `out`.
  Status read_string(std::string& out);
  // Reads the literal null (the next token must be one).
  Status read_null();
  // A non-negative integer of at most 19 digits (no fraction, no exponent) at the current
  // position: consumed, and its value, which read_value would read as the same unsigned
  // number. Anything else is left unread.
  std::optional<std::uint64_t> read_small_unsigned() noexcept;

  // Containers read piece by piece: begin_* consumes the opening bracket and counts a level;
  // next_* moves to the next element or key (consuming the comma before it) and returns false
  // once the closing bracket has been consumed, which also ends the level.
  Status begin_array();
  Result<bool> next_element(bool first);
  Status begin_object();
  // On true, `key` holds the key and the colon after it has been consumed.
  Result<bool> next_key(bool first, std::string& key);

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
  std::size_t depth() const noexcept { return depth_; }
  // Moves on to `offset`, past a value that needs no reading again: the same bytes were read
  // as a whole value before, at this depth (see container_end).
  void advance_to(std::size_t offset) noexcept { pos_ = offset < text_.size() ? offset : text_.size(); }

 private:
  friend class Parser;
  void skip_ws() noexcept {
    while (pos_ < text_.size()) {
      char c = text_[pos_];
      if (c != ' ' && c != '\n' && c != '\t' && c != '\r') break;
      ++pos_;
    }
  }
  FenroError error_at(std::string message, std::size_t offset) const;
  // The error for the byte at pos_ (consumed), or the end of the text.
  FenroError error_peeked(const char* message) const;

  std::string_view text_;
  std::size_t pos_ = 0;
  std::size_t depth_ = 0;
};

}  // namespace fenro::json
