/*
 * Reads JSON text, either whole into a Json tree or token by token through Reader, and writes
 * trees back as text. Parser does the work on raw pointers: it starts at the reader's pos_ and
 * stores its own position there when destroyed, so a Parser must be gone before the reader moves
 * on. Nested values are parsed in a loop with an explicit stack, and the reader's depth_ counts
 * towards the same nesting limit. Line and column are worked out only when an error is made, by
 * scanning the text from its start.
 */
#include "fenro_core/json.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

namespace fenro::json {

namespace {

// One comparison covers both bounds: a character below '0' wraps to a large unsigned value, as '/'
// does to 255.
inline bool is_digit(char c) noexcept { return static_cast<unsigned char>(c - '0') < 10; }

// Length of the valid UTF-8 sequence starting at p (whose first byte is >= 0x80), or 0.
inline std::size_t utf8_sequence(const unsigned char* p, const unsigned char* end) noexcept {
  unsigned char c = p[0];
  std::size_t n;
  std::uint32_t cp;
  // C0, C1 and bytes from F5 up start no valid sequence, and 80 to BF are continuation bytes; they
  // all fall through to 0.
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
    cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    cp = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    cp = c & 0x07;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is invalid, and its missing bytes must not be read.
  if (static_cast<std::size_t>(end - p) < n) return 0;
  for (std::size_t i = 1; i < n; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (p[i] & 0x3F);
  }
  // Rejects overlong forms and surrogates: E0 80 80 decodes to 0, below 0x800, and ED A0 80 to
  // 0xD800. Two-byte forms need no such check, since C2 already starts at 0x80.
  if (n == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) return 0;
  if (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) return 0;
  return n;
}

// U+20AC, for example, becomes E2 82 AC. Surrogates are not checked here; escape() has rejected or
// combined them before the call.
inline void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

inline int hex_value(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// The parsing routines, over raw pointers into the reader's text.
class Parser {
 public:
  // p_ and end_ are computed from begin_, so begin_ must stay declared before them.
  explicit Parser(Reader& r) noexcept
      : r_(r), begin_(r.text_.data()), p_(begin_ + r.pos_), end_(begin_ + r.text_.size()) {}
  // Runs on success and on failure alike, so the reader always stands where parsing stopped.
  ~Parser() { r_.pos_ = static_cast<std::size_t>(p_ - begin_); }

  Status value(Json& out);
  Status string(std::string& out);
  // The string's bytes in the text when it holds no escape; otherwise decoded into `scratch`.
  Status string_view(std::string& scratch, std::string_view& out);

 private:
  void skip_ws() noexcept {
    while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
  }
  // An error for the byte at p_ (counted as read) or, at the end, the last byte.
  FenroError fail(const char* message) {
    // error_peeked reads the reader's pos_, which the destructor has not updated yet.
    r_.pos_ = static_cast<std::size_t>(p_ - begin_);
    return r_.error_peeked(message);
  }
  // An error after the bytes read so far.
  FenroError fail_here(const char* message) {
    return r_.error_at(message, static_cast<std::size_t>(p_ - begin_));
  }
  // Moves p_ over bytes that stand for themselves inside a string (ASCII other than a quote,
  // a backslash or a control character, and valid UTF-8 sequences); false at invalid UTF-8.
  bool scan_plain() noexcept;
  Status number(Json& out);
  Status literal(const char* word, std::size_t n, Json&& value, Json& out);
  Status escape(std::string& out);

  Reader& r_;
  const char* begin_;
  const char* p_;
  const char* end_;
};

// Looks no further than the word itself: "truex" succeeds with p_ at "x", which the enclosing
// container or finish() then rejects.
Status Parser::literal(const char* word, std::size_t n, Json&& value, Json& out) {
  // p_ is at the first letter, which matched already.
  for (std::size_t i = 1; i < n; ++i) {
    ++p_;
    if (p_ >= end_) return fail("EOF while parsing a value");
    if (*p_ != word[i]) return fail("expected ident");
  }
  ++p_;
  out = std::move(value);
  return {};
}

// Walks the number once to check JSON's grammar and collect the integer digits. Plain integers
// that fit are stored as such; only the others are read a second time, by from_chars, as a double.
Status Parser::number(Json& out) {
  const char* start = p_;
  bool negative = *p_ == '-';
  if (negative) {
    ++p_;
    if (p_ >= end_) return fail("EOF while parsing a value");
  }
  std::uint64_t mantissa = 0;
  bool overflow = false;
  if (*p_ == '0') {
    ++p_;
    // A leading zero must stand alone, so "01" is an error while "0" and "0.1" are not.
    if (p_ < end_ && is_digit(*p_)) return fail("invalid number");
  } else if (is_digit(*p_)) {
    while (p_ < end_ && is_digit(*p_)) {
      auto d = static_cast<std::uint64_t>(*p_ - '0');
      // Tests before multiplying. With mantissa 1844674407370955161, the digit 5 still gives the
      // 64-bit maximum, while 6 lowers the bound to 1844674407370955160 and sets overflow. The
      // wrapped mantissa is then never used, because overflow forces the floating-point path.
      if (mantissa > (std::numeric_limits<std::uint64_t>::max() - d) / 10) overflow = true;
      mantissa = mantissa * 10 + d;
      ++p_;
    }
  } else {
    return fail("invalid number");
  }
  bool is_float = overflow;
  if (p_ < end_ && *p_ == '.') {
    ++p_;
    if (p_ >= end_) return fail("EOF while parsing a value");
    if (!is_digit(*p_)) return fail("invalid number");
    while (p_ < end_ && is_digit(*p_)) ++p_;
    is_float = true;
  }
  if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
    ++p_;
    if (p_ < end_ && (*p_ == '+' || *p_ == '-')) ++p_;
    if (p_ >= end_) return fail("EOF while parsing a value");
    if (!is_digit(*p_)) return fail("invalid number");
    while (p_ < end_ && is_digit(*p_)) ++p_;
    is_float = true;
  }
  if (!is_float) {
    if (!negative) {
      out = Json(static_cast<Json::number_unsigned_t>(mantissa));
      return {};
    }
    constexpr std::uint64_t kMinMagnitude = std::uint64_t{1} << 63;
    if (mantissa != 0 && mantissa <= kMinMagnitude) {
      // Negates in unsigned arithmetic, where wrapping is defined: 5 becomes 2^64 - 5, which
      // converts to -5. A magnitude of 2^63 gives the smallest signed value, which has no positive
      // signed counterpart to negate.
      out = Json(static_cast<Json::number_integer_t>(0 - mantissa));
      return {};
    }
    // -0 and negative integers beyond 64 bits read as floating-point numbers.
  }
  double d = 0;
  auto [ptr, ec] = std::from_chars(start, p_, d);
  // from_chars reports both cases with this one code and leaves d unchanged. "1e400" has magnitude
  // 1 + 400 and is an error; "0.001e-400" has -2 - 400 and becomes zero.
  if (ec == std::errc::result_out_of_range) {
    // Tell overflow from underflow by the decimal magnitude of the number.
    const char* q = start + (negative ? 1 : 0);
    long long magnitude = 0;
    while (q < p_ && *q == '0') ++q;
    const char* int_start = q;
    while (q < p_ && is_digit(*q)) ++q;
    if (q > int_start) {
      magnitude = q - int_start;
    } else if (q < p_ && *q == '.') {
      ++q;
      long long zeros = 0;
      while (q < p_ && *q == '0') ++q, ++zeros;
      magnitude = -zeros;
    }
    const char* e = q;
    while (e < p_ && *e != 'e' && *e != 'E') ++e;
    if (e < p_) {
      ++e;
      bool neg_exp = *e == '-';
      if (*e == '+' || *e == '-') ++e;
      // The loop below stops once exp reaches a million, so an exponent of any length cannot
      // overflow it.
      long long exp = 0;
      while (e < p_ && exp < 1'000'000) exp = exp * 10 + (*e++ - '0');
      magnitude += neg_exp ? -exp : exp;
    }
    if (magnitude > 0) return fail_here("number out of range");
    // An underflowed number keeps its sign.
    d = negative ? -0.0 : 0.0;
  } else if (ec != std::errc() || ptr != p_) {
    return fail_here("invalid number");
  }
  out = Json(d);
  return {};
}

Status Parser::escape(std::string& out) {
  // p_ is at the backslash.
  ++p_;
  if (p_ >= end_) return fail("EOF while parsing a string");
  switch (*p_) {
    case '"': out.push_back('"'); break;
    case '\\': out.push_back('\\'); break;
    case '/': out.push_back('/'); break;
    case 'b': out.push_back('\b'); break;
    case 'f': out.push_back('\f'); break;
    case 'n': out.push_back('\n'); break;
    case 'r': out.push_back('\r'); break;
    case 't': out.push_back('\t'); break;
    case 'u': {
      // Steps before reading each digit, so p_ must stand on the "u" at entry and ends on the
      // fourth digit.
      auto hex4 = [&](std::uint32_t& cp) -> Status {
        cp = 0;
        for (int i = 0; i < 4; ++i) {
          ++p_;
          if (p_ >= end_) return fail("EOF while parsing a string");
          int h = hex_value(*p_);
          if (h < 0) return fail("invalid escape");
          cp = (cp << 4) | static_cast<std::uint32_t>(h);
        }
        return {};
      };
      std::uint32_t cp = 0;
      FENRO_TRY_STATUS(hex4(cp));
      if (cp >= 0xDC00 && cp <= 0xDFFF) return fail("lone leading surrogate in hex escape");
      if (cp >= 0xD800 && cp <= 0xDBFF) {
        // p_ is on the last hex digit, so the second escape needs its backslash at p_[1] and its
        // "u" at p_[2]. Fewer than two bytes left count as the end of the text.
        if (end_ - p_ < 3 || p_[1] != '\\' || p_[2] != 'u') {
          if (end_ - p_ < 3) {
            p_ = end_;
            return fail("EOF while parsing a string");
          }
          ++p_;
          return fail("unexpected end of hex escape");
        }
        // Lands on the second "u", where hex4 expects to start.
        p_ += 2;
        std::uint32_t low = 0;
        FENRO_TRY_STATUS(hex4(low));
        if (low < 0xDC00 || low > 0xDFFF) return fail("lone leading surrogate in hex escape");
        // Joins ten bits from each half: D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
      }
      append_utf8(out, cp);
      break;
    }
    default: return fail("invalid escape");
  }
  // Moves past the last character of the escape, which the cases above leave p_ on.
  ++p_;
  return {};
}

bool Parser::scan_plain() noexcept {
  // Plain ASCII eight bytes at a time; a byte that needs a look ends the step, and after a
  // valid UTF-8 sequence the fast scan resumes.
  for (;;) {
    while (end_ - p_ >= 8) {
      std::uint64_t w;
      // memcpy reads eight bytes at any alignment. A hit only ends the fast loop; the byte loop
      // below decides what the byte means.
      std::memcpy(&w, p_, 8);
      if (detail::has_special_byte(w)) break;
      p_ += 8;
    }
    bool resume = false;
    while (p_ < end_) {
      auto c = static_cast<unsigned char>(*p_);
      if (c == '"' || c == '\\' || c < 0x20) break;
      if (c >= 0x80) {
        std::size_t n =
            utf8_sequence(reinterpret_cast<const unsigned char*>(p_), reinterpret_cast<const unsigned char*>(end_));
        if (n == 0) return false;
        p_ += n;
        resume = true;
        break;
      }
      ++p_;
    }
    // Also true when the text has run out, so a caller must compare p_ with end_ before it reads
    // *p_.
    if (!resume) return true;
  }
}

Status Parser::string(std::string& out) {
  // p_ is at the opening quote.
  ++p_;
  // Clears the text but not necessarily the buffer, so a string used for many reads can avoid new
  // allocations.
  out.clear();
  for (;;) {
    const char* run = p_;
    if (!scan_plain()) return fail("invalid unicode code point");
    // Plain bytes are appended one run at a time, with decoded escapes between them: ab\ncd adds
    // "ab", a newline, then "cd".
    out.append(run, static_cast<std::size_t>(p_ - run));
    if (p_ >= end_) return fail("EOF while parsing a string");
    char c = *p_;
    if (c == '"') {
      ++p_;
      return {};
    }
    if (c == '\\') {
      FENRO_TRY_STATUS(escape(out));
      continue;
    }
    // scan_plain stops at a quote, a backslash, a control character or the end, so only a control
    // character is left here.
    return fail("control character (\\u0000-\\u001F) found while parsing a string");
  }
}

// The view points into the reader's text or into `scratch`, so it lasts only until either one
// changes or goes away.
Status Parser::string_view(std::string& scratch, std::string_view& out) {
  // p_ is at the opening quote.
  const char* quote = p_;
  const char* run = p_ + 1;
  p_ = run;
  if (scan_plain() && p_ < end_ && *p_ == '"') {
    out = std::string_view(run, static_cast<std::size_t>(p_ - run));
    ++p_;
    return {};
  }
  // An escape, or an error: read it again as a string is read, which says which.
  p_ = quote;
  FENRO_TRY_STATUS(string(scratch));
  out = scratch;
  return {};
}

// `dst` is the slot for the next value, and the stack holds the containers still open. For
// {"a":[1,2]} the root becomes an object, dst moves to the slot of "a", which becomes an array,
// then to each new element; every closing bracket pops one frame.
Status Parser::value(Json& root) {
  struct Frame {
    // Stays valid while the container is open: its parent gets no new element, and so moves none,
    // until this container is closed and popped.
    Json* container;
    bool object;
  };
  // Small documents never touch the heap for the stack of open containers.
  Frame inline_frames[16];
  std::vector<Frame> more_frames;
  std::size_t open = 0;
  auto push = [&](Frame f) {
    // The first 16 frames are inline and the 17th starts the vector. push tests `open` before
    // counting its frame, while top and pop see it counted, hence < 16 here and <= 16 or > 16
    // there.
    if (open < 16) {
      inline_frames[open] = f;
    } else {
      more_frames.push_back(f);
    }
    ++open;
  };
  auto top = [&]() -> Frame& { return open <= 16 ? inline_frames[open - 1] : more_frames.back(); };
  auto pop = [&] {
    if (open > 16) more_frames.pop_back();
    --open;
  };
  const std::size_t base_depth = r_.depth_;
  std::string key;
  Json* dst = &root;

  for (;;) {
    // Parse one value into *dst.
    skip_ws();
    if (p_ >= end_) return fail("EOF while parsing a value");
    switch (*p_) {
      case '{': {
        // Containers the reader has already entered count too, so mixing token reads with whole
        // values does not extend the limit. An empty container is also checked.
        if (base_depth + open >= kMaxDepth) return fail("recursion limit exceeded");
        ++p_;
        *dst = Json(Json::value_t::object);
        skip_ws();
        if (p_ < end_ && *p_ == '}') {
          ++p_;
          // An empty object is already complete, so it goes on to the closing loop below; a
          // non-empty one continues with its first value.
          break;
        }
        if (p_ >= end_) return fail("EOF while parsing an object");
        if (*p_ != '"') return fail("key must be a string");
        FENRO_TRY_STATUS(string(key));
        skip_ws();
        if (p_ >= end_) return fail("EOF while parsing an object");
        if (*p_ != ':') return fail("expected `:`");
        ++p_;
        auto& map = dst->get_ref<Json::object_t&>();
        push({dst, true});
        // Moving `key` out is fine for the next member, as string() clears it before filling it.
        dst = &map.emplace_hint(map.end(), std::move(key), nullptr)->second;
        continue;
      }
      case '[': {
        if (base_depth + open >= kMaxDepth) return fail("recursion limit exceeded");
        ++p_;
        *dst = Json(Json::value_t::array);
        skip_ws();
        if (p_ < end_ && *p_ == ']') {
          ++p_;
          break;
        }
        auto& arr = dst->get_ref<Json::array_t&>();
        push({dst, false});
        dst = &arr.emplace_back();
        continue;
      }
      case '"': {
        std::string s;
        FENRO_TRY_STATUS(string(s));
        *dst = Json(std::move(s));
        break;
      }
      case 't': FENRO_TRY_STATUS(literal("true", 4, Json(true), *dst)); break;
      case 'f': FENRO_TRY_STATUS(literal("false", 5, Json(false), *dst)); break;
      case 'n': FENRO_TRY_STATUS(literal("null", 4, Json(nullptr), *dst)); break;
      case '-':
      case '0':
      case '1':
      case '2':
      case '3':
      case '4':
      case '5':
      case '6':
      case '7':
      case '8':
      case '9': FENRO_TRY_STATUS(number(*dst)); break;
      default: return fail("expected value");
    }

    // A value is complete: close containers until one wants another element.
    for (;;) {
      // The root is complete. Text after it is left unread, for the caller to go on with or for
      // finish() to reject.
      if (open == 0) return {};
      Frame& f = top();
      skip_ws();
      if (p_ >= end_) return fail(f.object ? "EOF while parsing an object" : "EOF while parsing a list");
      char c = *p_;
      if (f.object) {
        if (c == ',') {
          ++p_;
          skip_ws();
          if (p_ >= end_) return fail("EOF while parsing a value");
          if (*p_ == '}') return fail("trailing comma");
          if (*p_ != '"') return fail("key must be a string");
          FENRO_TRY_STATUS(string(key));
          skip_ws();
          if (p_ >= end_) return fail("EOF while parsing an object");
          if (*p_ != ':') return fail("expected `:`");
          ++p_;
          auto& map = f.container->get_ref<Json::object_t&>();
          auto it = map.emplace_hint(map.end(), std::move(key), nullptr);
          it->second = nullptr;  // a repeated key keeps its last value
          dst = &it->second;
          break;
        }
        if (c == '}') {
          ++p_;
          // The closed container is itself a finished value, so the loop goes round again to look
          // at its parent.
          pop();
          continue;
        }
        return fail("expected `,` or `}`");
      }
      if (c == ',') {
        ++p_;
        skip_ws();
        // Only the bracket is tested here; if the text ends after the comma, the next round
        // reports it as a missing value.
        if (p_ < end_ && *p_ == ']') return fail("trailing comma");
        // May move the earlier elements, which are all complete by now, so no open frame points at
        // them.
        dst = &f.container->get_ref<Json::array_t&>().emplace_back();
        break;
      }
      if (c == ']') {
        ++p_;
        pop();
        continue;
      }
      return fail("expected `,` or `]`");
    }
  }
}

// ---- Reader ----

FenroError Reader::error_at(std::string message, std::size_t offset) const {
  std::uint64_t line = 1;
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < offset && i < text_.size(); ++i) {
    if (text_[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  return FenroError::json(std::move(message), line, offset - line_start);
}

FenroError Reader::error_peeked(const char* message) const {
  // Counts the byte at pos_ as read; at the end of the text there is none to count.
  return error_at(message, pos_ < text_.size() ? pos_ + 1 : pos_);
}

FenroError Reader::error(std::string message) const { return error_at(std::move(message), pos_); }

FenroError Reader::error_at_next(std::string message) {
  // Skips the whitespace first, so that the position names the next token and not the gap before
  // it.
  skip_ws();
  return error_at(std::move(message), pos_ < text_.size() ? pos_ + 1 : pos_);
}

FenroError Reader::locate(FenroError error) const {
  if (error.kind() != FenroError::Kind::Json || error.json_error().line != 0) return error;
  return this->error(error.json_error().message);
}

Result<Json> Reader::read_value() {
  Json out;
  {
    // The block ends the Parser, and so updates pos_, before the value is returned.
    Parser p(*this);
    FENRO_TRY_STATUS(p.value(out));
  }
  return out;
}

Status Reader::skip_value_slowly() {
  // Skipping parses in full, so malformed text fails here just as it would when read.
  Json ignored;
  Parser p(*this);
  return p.value(ignored);
}

Status Reader::read_string(std::string& out) {
  skip_ws();
  if (pos_ >= text_.size()) return error_peeked("EOF while parsing a value");
  if (text_[pos_] != '"') return error_peeked("expected value");
  Parser p(*this);
  return p.string(out);
}

Result<std::string_view> Reader::read_string_view_slowly(std::string& scratch) {
  skip_ws();
  if (pos_ >= text_.size()) return error_peeked("EOF while parsing a value");
  if (text_[pos_] != '"') return error_peeked("expected value");
  std::string_view out;
  Parser p(*this);
  FENRO_TRY_STATUS(p.string_view(scratch, out));
  return out;
}

Status Reader::read_null_slowly() {
  skip_ws();
  if (pos_ >= text_.size()) return error_peeked("EOF while parsing a value");
  // null is the only JSON value starting with "n", so this one byte is enough to choose, and the
  // parser checks the rest.
  if (text_[pos_] != 'n') return error_peeked("expected value");
  Json ignored;
  Parser p(*this);
  return p.value(ignored);
}

Status Reader::begin_array() {
  skip_ws();
  if (depth_ >= kMaxDepth) return error_peeked("recursion limit exceeded");
  // The bracket is not checked again. The depth added here is taken back when next_element_slowly
  // meets the "]".
  ++pos_;  // the caller peeked '['
  ++depth_;
  return {};
}

// Call with `first` true once, then false, reading exactly one value after each true. For [1,2]
// the first call stops at 1, the second takes the comma and stops at 2, and the third takes the
// bracket and returns false.
Result<bool> Reader::next_element_slowly(bool first) {
  skip_ws();
  if (pos_ >= text_.size()) return error_peeked("EOF while parsing a list");
  char c = text_[pos_];
  if (c == ']') {
    ++pos_;
    --depth_;
    return false;
  }
  if (first) return true;
  if (c != ',') return error_peeked("expected `,` or `]`");
  ++pos_;
  skip_ws();
  if (pos_ < text_.size() && text_[pos_] == ']') return error_peeked("trailing comma");
  return true;
}

Status Reader::begin_object() {
  skip_ws();
  if (depth_ >= kMaxDepth) return error_peeked("recursion limit exceeded");
  ++pos_;  // the caller peeked '{'
  ++depth_;
  return {};
}

Result<bool> Reader::next_key(bool first, std::string& key) {
  std::string_view view;
  FENRO_TRY(bool more, next_key(first, key, view));
  // `key` serves as the scratch buffer, so a key with escapes is already in it; only a view into
  // the text needs copying.
  if (more && view.data() != key.data()) key.assign(view);
  return more;
}

// Works like next_element_slowly, but also reads the key and its colon, so after true the reader
// stands before the member's value.
Result<bool> Reader::next_key_slowly(bool first, std::string& scratch, std::string_view& key) {
  skip_ws();
  if (pos_ >= text_.size()) return error_peeked("EOF while parsing an object");
  char c = text_[pos_];
  if (c == '}') {
    ++pos_;
    --depth_;
    return false;
  }
  if (!first) {
    if (c != ',') return error_peeked("expected `,` or `}`");
    ++pos_;
    skip_ws();
    if (pos_ >= text_.size()) return error_peeked("EOF while parsing a value");
    c = text_[pos_];
    if (c == '}') return error_peeked("trailing comma");
  }
  if (c != '"') return error_peeked("key must be a string");
  {
    // The Parser must be destroyed before the whitespace is skipped below, or pos_ would still be
    // at the key's opening quote.
    Parser p(*this);
    FENRO_TRY_STATUS(p.string_view(scratch, key));
  }
  skip_ws();
  if (pos_ >= text_.size()) return error_peeked("EOF while parsing an object");
  if (text_[pos_] != ':') return error_peeked("expected `:`");
  ++pos_;
  return true;
}

Status Reader::finish() {
  skip_ws();
  if (pos_ < text_.size()) return error_peeked("trailing characters");
  return {};
}

// Accepts exactly one value with whitespace around it: "1 2" fails with "trailing characters".
Result<Json> parse(std::string_view text) {
  Reader r(text);
  FENRO_TRY(Json value, r.read_value());
  FENRO_TRY_STATUS(r.finish());
  return value;
}

// Finds the offset just past the container starting at `from` without parsing it: {"a":[1]},2
// gives 9. It counts brackets without telling braces from square ones, so the answer is meaningful
// only for well-formed text.
std::optional<std::size_t> container_end(std::string_view text, std::size_t from) noexcept {
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  // A start beyond the text is clamped to its end, which yields no result.
  const char* p = begin + std::min(from, text.size());
  std::size_t depth = 0;
  while (p < end) {
    char c = *p++;
    if (c == '"') {
      // The closing quote is the first one after an even run of backslashes.
      const char* inside = p;
      for (;;) {
        const void* found = std::memchr(p, '"', static_cast<std::size_t>(end - p));
        if (found == nullptr) return std::nullopt;
        const char* quote = static_cast<const char*>(found);
        std::size_t slashes = 0;
        // One backslash, as in \", escapes the quote and the search goes on; two, as in \\", are
        // an escaped backslash, so the quote closes. Stopping at `inside` keeps the count within
        // this string.
        for (const char* b = quote; b > inside && b[-1] == '\\'; --b) ++slashes;
        p = quote + 1;
        if (slashes % 2 == 0) break;
      }
    } else if (c == '{' || c == '[') {
      ++depth;
    } else if (c == '}' || c == ']') {
      // Depth 1 means this bracket closes the outermost container; depth 0 means it was never
      // opened.
      if (depth <= 1) return depth == 1 ? std::optional<std::size_t>(static_cast<std::size_t>(p - begin)) : std::nullopt;
      --depth;
    } else if (depth == 0) {
      return std::nullopt;  // not at an object or array
    }
  }
  return std::nullopt;
}

// Writes compact text and leaves non-ASCII characters unescaped. Invalid UTF-8 is replaced by
// U+FFFD, where the library's default would throw.
std::string dump(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

Json from_js_number(double d) {
  // Whole numbers within the unsigned or signed 32-bit range become integers, so 3.0 is written as
  // 3, and -0.0 passes d >= 0 and becomes 0. 0.5, 4294967296.0 and infinities stay doubles, as
  // does NaN, which equals nothing.
  if (d == std::trunc(d)) {
    if (d >= 0 && d <= 4294967295.0) return Json(static_cast<Json::number_unsigned_t>(d));
    if (d >= -2147483648.0 && d <= -1) return Json(static_cast<Json::number_integer_t>(d));
  }
  return Json(d);
}

}  // namespace fenro::json
