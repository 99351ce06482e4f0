#include "fenro_lsp/lsp/virtual_document.h"

#include <cstring>
#include <limits>
#include <utility>

#include "fenro_core/fast.h"
#include "fenro_core/utf8.h"

namespace fenro::lsp {

namespace {

// ---- URI references (RFC 3986, section 4.1), checked, never decoded ----

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool is_unreserved(char c) { return is_alpha(c) || is_digit(c) || c == '-' || c == '.' || c == '_' || c == '~'; }
bool is_sub_delim(char c) { return c != '\0' && std::strchr("!$&'()*+,;=", c) != nullptr; }
bool is_scheme_char(char c) { return is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.'; }

bool is_dec_octet(std::string_view s) {
  if (s.empty() || s.size() > 3) return false;
  for (char c : s) {
    if (!is_digit(c)) return false;
  }
  if (s.size() > 1 && s[0] == '0') return false;
  int v = 0;
  for (char c : s) v = v * 10 + (c - '0');
  return v <= 255;
}

bool is_ipv4(std::string_view s) {
  for (int i = 0; i < 4; ++i) {
    std::size_t dot = i < 3 ? s.find('.') : s.size();
    if (dot == std::string_view::npos || !is_dec_octet(s.substr(0, dot))) return false;
    s.remove_prefix(i < 3 ? dot + 1 : dot);
  }
  return s.empty();
}

bool is_h16(std::string_view s) {
  if (s.empty() || s.size() > 4) return false;
  for (char c : s) {
    if (!is_hex(c)) return false;
  }
  return true;
}

// Counts the groups of a ":"-separated run of h16 pieces, the last of which may be an IPv4
// address (two groups) when `ipv4_last` allows it; -1 when the run is malformed.
int ipv6_groups(std::string_view s, bool ipv4_last) {
  if (s.empty()) return 0;
  int groups = 0;
  while (true) {
    std::size_t colon = s.find(':');
    std::string_view piece = s.substr(0, colon);
    if (colon == std::string_view::npos) {
      if (is_h16(piece)) return groups + 1;
      if (ipv4_last && is_ipv4(piece)) return groups + 2;
      return -1;
    }
    if (!is_h16(piece)) return -1;
    ++groups;
    s.remove_prefix(colon + 1);
  }
}

bool is_ipv6(std::string_view s) {
  std::size_t gap = s.find("::");
  if (gap == std::string_view::npos) return ipv6_groups(s, true) == 8;
  if (s.find("::", gap + 1) != std::string_view::npos) return false;
  std::string_view left = s.substr(0, gap), right = s.substr(gap + 2);
  int l = ipv6_groups(left, false), r = ipv6_groups(right, true);
  return l >= 0 && r >= 0 && l + r <= 7;
}

bool is_ipvfuture(std::string_view s) {
  if (s.size() < 4 || (s[0] != 'v' && s[0] != 'V')) return false;
  std::size_t i = 1;
  while (i < s.size() && is_hex(s[i])) ++i;
  if (i == 1 || i >= s.size() || s[i] != '.') return false;
  if (++i >= s.size()) return false;
  for (; i < s.size(); ++i) {
    if (!is_unreserved(s[i]) && !is_sub_delim(s[i]) && s[i] != ':') return false;
  }
  return true;
}

class UriChecker {
 public:
  explicit UriChecker(std::string_view text) : s_(text) {}

  std::optional<std::string> check() {
    bool has_scheme = false;
    if (!s_.empty() && is_alpha(s_[0])) {
      std::size_t j = 1;
      while (j < s_.size() && is_scheme_char(s_[j])) ++j;
      if (j < s_.size() && s_[j] == ':') {
        has_scheme = true;
        i_ = j + 1;
      }
    }
    bool has_authority = false;
    if (s_.substr(i_, 2) == "//") {
      has_authority = true;
      i_ += 2;
      if (!authority()) return error_;
    }
    // Without a scheme or an authority the first segment may not hold ":" (it would read as
    // a scheme).
    bool colon_allowed = has_scheme || has_authority;
    while (i_ < s_.size() && s_[i_] != '?' && s_[i_] != '#') {
      char c = s_[i_];
      if (c == '/') {
        colon_allowed = true;
        ++i_;
      } else if (c == ':' && !colon_allowed) {
        return unexpected(i_);
      } else if (!pchar()) {
        return error_;
      }
    }
    if (i_ < s_.size() && s_[i_] == '?') {
      ++i_;
      while (i_ < s_.size() && s_[i_] != '#') {
        if (!query_char()) return error_;
      }
    }
    if (i_ < s_.size() && s_[i_] == '#') {
      ++i_;
      while (i_ < s_.size()) {
        if (!query_char()) return error_;
      }
    }
    return std::nullopt;
  }

 private:
  std::optional<std::string> unexpected(std::size_t at) { return "unexpected character at index " + std::to_string(at); }

  // Consumes one percent-encoded octet at i_, or records the refusal.
  bool pct() {
    if (i_ + 2 < s_.size() && is_hex(s_[i_ + 1]) && is_hex(s_[i_ + 2])) {
      i_ += 3;
      return true;
    }
    error_ = "invalid percent-encoded octet at index " + std::to_string(i_);
    return false;
  }

  // Consumes one pchar at i_ (unreserved, pct-encoded, sub-delims, ":" or "@").
  bool pchar() {
    char c = s_[i_];
    if (c == '%') return pct();
    if (is_unreserved(c) || is_sub_delim(c) || c == ':' || c == '@') {
      ++i_;
      return true;
    }
    error_ = unexpected(i_);
    return false;
  }

  bool query_char() {
    char c = s_[i_];
    if (c == '/' || c == '?') {
      ++i_;
      return true;
    }
    return pchar();
  }

  bool authority() {
    std::size_t start = i_;
    std::size_t end = s_.find_first_of("/?#", start);
    if (end == std::string_view::npos) end = s_.size();
    // userinfo "@", when the text up to an "@" is all userinfo characters.
    std::size_t j = start;
    bool userinfo = false;
    while (j < end) {
      char c = s_[j];
      if (c == '@') {
        userinfo = true;
        break;
      }
      if (c == '%') {
        i_ = j;
        if (!pct()) return false;
        j = i_;
      } else if (is_unreserved(c) || is_sub_delim(c) || c == ':') {
        ++j;
      } else {
        break;
      }
    }
    i_ = userinfo ? j + 1 : start;
    // host
    if (i_ < end && s_[i_] == '[') {
      std::size_t open = i_;
      std::size_t close = s_.find(']', open);
      if (close == std::string_view::npos || close >= end) {
        error_ = "invalid IP literal at index " + std::to_string(open);
        return false;
      }
      std::string_view literal = s_.substr(open + 1, close - open - 1);
      if (!is_ipv6(literal) && !is_ipvfuture(literal)) {
        error_ = "invalid IP literal at index " + std::to_string(open);
        return false;
      }
      i_ = close + 1;
    } else {
      while (i_ < end) {
        char c = s_[i_];
        if (c == '%') {
          if (!pct()) return false;
        } else if (is_unreserved(c) || is_sub_delim(c)) {
          ++i_;
        } else {
          break;
        }
      }
    }
    // port
    if (i_ < end && s_[i_] == ':') {
      ++i_;
      while (i_ < end && is_digit(s_[i_])) ++i_;
    }
    if (i_ != end) {
      error_ = unexpected(i_);
      return false;
    }
    return true;
  }

  std::string_view s_;
  std::size_t i_ = 0;
  std::optional<std::string> error_;
};

FenroError out_of_bounds() { return FenroError::protocol(fast::compact_format("virtual edit is out of bounds")); }

// The beginning of a line: its byte offset and its number.
struct LineStart {
  std::size_t offset = 0;
  std::uint32_t line = 0;
};

// Moves `at` forward, line by line, to the beginning of line `line`; false when the text ends
// first. Runs of 64 bytes that cannot hold that beginning (more than 64 lines are still to go)
// are only counted, which the compiler does many bytes at a time.
bool skip_to_line(std::string_view text, LineStart& at, std::uint32_t line) {
  const char* p = text.data();
  std::size_t n = text.size();
  std::size_t off = at.offset;
  std::uint32_t counter = at.line;
  while (counter < line) {
    while (line - counter > 64 && n - off >= 64) {
      unsigned k = 0;
      for (std::size_t i = 0; i < 64; ++i) k += p[off + i] == '\n';
      counter += k;
      off += 64;
    }
    const void* nl = off < n ? std::memchr(p + off, '\n', n - off) : nullptr;
    if (nl == nullptr) return false;
    off = static_cast<std::size_t>(static_cast<const char*>(nl) - p) + 1;
    ++counter;
  }
  at = {off, counter};
  return true;
}

using Point = VirtualDocument::Point;

// The point of (line, character) found by walking forward from `from`, a point on that line.
Result<Point> walk_forward(std::string_view text, Point from, std::uint32_t character) {
  std::size_t off = from.offset;
  std::uint64_t count = from.column;
  while (off < text.size()) {
    if (count == character) break;
    char c = text[off];
    if (c == '\n') return out_of_bounds();
    if (static_cast<unsigned char>(c) < 0x80) {
      ++count;
      ++off;
      continue;
    }
    utf8::Char ch = utf8::decode(text.substr(off));
    count += utf8::utf16_length(ch.code_point);
    if (count > character) return FenroError::protocol(fast::compact_format("virtual edit splits a code point"));
    off += ch.length;
  }
  if (count != character) return out_of_bounds();
  from.offset = off;
  from.column = count;
  return from;
}

// The same walking back from `from`, a point on that line past the column, in well-formed
// UTF-8: a character begins at every byte that does not continue one, and takes two UTF-16
// units when it takes four bytes.
Result<Point> walk_back(std::string_view text, Point from, std::uint32_t character) {
  std::size_t off = from.offset;
  std::uint64_t count = from.column;
  while (count > character) {
    do {
      --off;
    } while ((static_cast<unsigned char>(text[off]) & 0xC0) == 0x80);
    count -= static_cast<unsigned char>(text[off]) >= 0xF0 ? 2 : 1;
  }
  if (count != character) return FenroError::protocol(fast::compact_format("virtual edit splits a code point"));
  from.offset = off;
  from.column = count;
  return from;
}

// The point of (line, character), found from `near` when there is one (a point of the same
// text) and the walk from it is the shorter; walking back needs well-formed UTF-8. Every way
// gives what the walk from the text's start gives.
Result<Point> find(std::string_view text, const std::optional<Point>& near, bool utf8, std::uint32_t line,
                   std::uint32_t character) {
  Point from;
  if (near && near->line == line) {
    if (character >= near->column) return walk_forward(text, *near, character);
    if (utf8 && near->column - character < character) return walk_back(text, *near, character);
    from = Point{near->line_start, line, near->line_start, 0};
  } else {
    LineStart at;
    if (near && near->line < line) at = {near->line_start, near->line};
    if (!skip_to_line(text, at, line)) return out_of_bounds();
    from = Point{at.offset, line, at.offset, 0};
  }
  return walk_forward(text, from, character);
}

// Where a replacement of `inserted` at `start` ends: its line, line start and column.
Point end_of_insert(const Point& start, std::string_view inserted) {
  Point end = start;
  end.offset = start.offset + inserted.size();
  std::size_t tail = 0;
  if (std::size_t nl = inserted.rfind('\n'); nl != std::string_view::npos) {
    for (char c : inserted.substr(0, nl + 1)) end.line += c == '\n';
    end.line_start = start.offset + nl + 1;
    end.column = 0;
    tail = nl + 1;
  }
  for (char c : inserted.substr(tail)) {
    auto b = static_cast<unsigned char>(c);
    if ((b & 0xC0) != 0x80) end.column += b >= 0xF0 ? 2 : 1;
  }
  return end;
}

}  // namespace

namespace virtual_document {

std::string normalize_virtual_path(std::string_view path) {
  if (!path.empty() && path[0] == '/') return std::string(path);
  std::string out;
  out.reserve(path.size() + 1);
  out.push_back('/');
  out.append(path);
  return out;
}

std::optional<std::string> uri_reference_error(std::string_view text) { return UriChecker(text).check(); }

Result<std::size_t> byte_offset(std::string_view text, std::uint32_t line, std::uint32_t character) {
  FENRO_TRY(Point at, find(text, std::nullopt, false, line, character));
  return at.offset;
}

}  // namespace virtual_document

VirtualDocument::VirtualDocument(std::string uri, std::string language_id, std::string text)
    : uri_(std::move(uri)), language_id_(std::move(language_id)), text_(std::move(text)), utf8_(utf8::is_valid(text_)) {}

Result<VirtualDocument> VirtualDocument::parse_uri(std::string_view uri, std::string_view language_id,
                                                   std::string_view text) {
  if (auto error = virtual_document::uri_reference_error(uri)) {
    return FenroError::protocol(fast::compact_format("invalid virtual uri: {}", std::string_view(*error)));
  }
  return VirtualDocument(std::string(uri), std::string(language_id), std::string(text));
}

Result<std::vector<TextDocumentContentChangeEvent>> VirtualDocument::apply_changes(
    const std::vector<VirtualChange>& changes) {
  std::vector<TextDocumentContentChangeEvent> events;
  if (changes.empty()) return events;
  events.reserve(changes.size());
  for (const VirtualChange& c : changes) events.push_back(c.into_event());

  // What each applied change replaced, so that a failing list can be taken back. A list of one
  // change fails before touching the text and needs none.
  struct Undo {
    std::size_t pos;
    std::size_t inserted;
    std::string removed;
  };
  std::vector<Undo> undo;
  bool keep_undo = changes.size() > 1;
  bool utf8_before = utf8_;
  auto fail = [&](FenroError error) -> FenroError {
    for (auto u = undo.rbegin(); u != undo.rend(); ++u) text_.replace(u->pos, u->inserted, u->removed);
    utf8_ = utf8_before;
    cursor_.reset();
    return error;
  };

  for (const VirtualChange& c : changes) {
    if (!c.range) {
      if (keep_undo) undo.push_back({0, c.text.size(), std::move(text_)});
      text_ = c.text;
      utf8_ = utf8::is_valid(text_);
      cursor_.reset();
      continue;
    }
    // Near the last edit's end when the text is well-formed; the end is found from the start.
    std::optional<Point> near = utf8_ ? cursor_ : std::nullopt;
    Result<Point> start = find(text_, near, utf8_, c.range->start.line, c.range->start.character);
    if (!start.ok()) return fail(std::move(start).error());
    Result<Point> end = find(text_, *start, utf8_, c.range->end.line, c.range->end.character);
    if (!end.ok()) return fail(std::move(end).error());
    if (end->offset < start->offset) {
      return fail(FenroError::protocol(fast::compact_format("virtual edit has an inverted range")));
    }
    std::size_t from = start->offset;
    std::size_t length = end->offset - from;
    if (keep_undo) undo.push_back({from, c.text.size(), text_.substr(from, length)});
    text_.replace(from, length, c.text);
    utf8_ = utf8_ && utf8::is_valid(c.text);
    cursor_.reset();
    if (utf8_) cursor_ = end_of_insert(*start, c.text);
  }
  if (version_ < std::numeric_limits<std::int32_t>::max()) ++version_;
  return events;
}

}  // namespace fenro::lsp
