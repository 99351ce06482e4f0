#pragma once
// Text documents that live only in memory: named by a URI, with a language id and a version,
// edited by LSP-style content changes whose positions are lines and UTF-16 columns.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fenro_core/error.h"
#include "fenro_core/record.h"

namespace fenro::lsp {

// A position in a text: the 0-based line (lines end at "\n" only) and the 0-based UTF-16 code
// unit offset within it.
struct Position {
  std::uint32_t line = 0;
  std::uint32_t character = 0;
  friend bool operator==(const Position&, const Position&) = default;

  static constexpr std::string_view kName = "Position";
  static constexpr auto kFields =
      std::make_tuple(record::required("line", &Position::line), record::required("character", &Position::character));
};

struct Range {
  Position start;
  Position end;
  friend bool operator==(const Range&, const Range&) = default;

  static constexpr std::string_view kName = "Range";
  static constexpr auto kFields =
      std::make_tuple(record::required("start", &Range::start), record::required("end", &Range::end));
};

// The content change event of the protocol: an edit as it was applied.
struct TextDocumentContentChangeEvent {
  std::optional<Range> range;                // absent: the whole text was replaced
  std::optional<std::uint32_t> range_length;  // carried, never read
  std::string text;
  friend bool operator==(const TextDocumentContentChangeEvent&, const TextDocumentContentChangeEvent&) = default;

  static constexpr std::string_view kName = "TextDocumentContentChangeEvent";
  static constexpr auto kFields = std::make_tuple(record::optional("range", &TextDocumentContentChangeEvent::range),
                                                  record::optional("rangeLength", &TextDocumentContentChangeEvent::range_length),
                                                  record::required("text", &TextDocumentContentChangeEvent::text));
};

// One requested edit: an object by key, or exactly the array [range, rangeLength, text].
struct VirtualChange {
  std::optional<Range> range;
  std::optional<std::uint32_t> range_length;
  std::string text;

  static constexpr std::string_view kName = "VirtualChange";
  static constexpr auto kFields = std::make_tuple(record::optional("range", &VirtualChange::range),
                                                  record::optional("rangeLength", &VirtualChange::range_length),
                                                  record::required("text", &VirtualChange::text));

  TextDocumentContentChangeEvent into_event() const { return {range, range_length, text}; }
};

class VirtualDocument {
 public:
  // Checks `uri` as a URI reference (the text is kept exactly as given, never normalised) and
  // makes a document at version 1.
  static Result<VirtualDocument> parse_uri(std::string_view uri, std::string_view language_id, std::string_view text);

  const std::string& uri() const noexcept { return uri_; }
  const std::string& language_id() const noexcept { return language_id_; }
  const std::string& text() const noexcept { return text_; }
  std::int32_t version() const noexcept { return version_; }

  // Applies the changes in order, each to the text the ones before it left. On success the
  // version rises by 1 (once per non-empty list; it stays at its maximum rather than
  // overflowing) and the changes come back as events. When one change fails, the document is
  // left exactly as it was before the call: text and version. An edit costs its replacement
  // and the bytes behind it, plus the walk to its position from where the edit before it ended
  // (on that line, forward or back, or the start of the line when that is nearer; on a later
  // line, from the start of the line it ended on), not the walk from its line's start.
  Result<std::vector<TextDocumentContentChangeEvent>> apply_changes(const std::vector<VirtualChange>& changes);

  // A character boundary of the text with its place: the line, where that line begins, and
  // the UTF-16 column.
  struct Point {
    std::size_t line_start = 0;
    std::uint32_t line = 0;
    std::size_t offset = 0;
    std::uint64_t column = 0;
  };

 private:
  friend struct VirtualDocumentTestPeer;  // lets tests start from any version
  VirtualDocument(std::string uri, std::string language_id, std::string text);

  std::string uri_;
  std::string language_id_;
  std::string text_;
  std::int32_t version_ = 1;
  // Whether the text is well-formed UTF-8 (as JavaScript strings always arrive). Only then are
  // the boundaries of its characters simply the bytes that do not continue one, so that a
  // position can be found by walking back as well as forward, and from a point that an
  // earlier edit left.
  bool utf8_ = true;
  // Where the last edit's replacement ended, while the text is well-formed.
  std::optional<Point> cursor_;
};

namespace virtual_document {

// The path with a leading "/" guaranteed; nothing else is changed.
std::string normalize_virtual_path(std::string_view path);

// The byte offset in UTF-8 `text` of a line and UTF-16 column, never clamped: a position past
// the end of its line or of the text is "virtual edit is out of bounds", a column between the
// two code units of one character "virtual edit splits a code point".
Result<std::size_t> byte_offset(std::string_view text, std::uint32_t line, std::uint32_t character);

// Checks `text` against the generic syntax of a URI reference (RFC 3986; the scheme is
// optional). Returns the refusal, "invalid percent-encoded octet at index {}", "unexpected
// character at index {}" or "invalid IP literal at index {}" with the byte index, or nothing.
std::optional<std::string> uri_reference_error(std::string_view text);

}  // namespace virtual_document

}  // namespace fenro::lsp
