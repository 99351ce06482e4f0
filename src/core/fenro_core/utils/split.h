#pragma once
// Top-level structure of TypeScript type texts, such as `Promise<string> | undefined`.
//
// Every analysis of a type text first needs its top-level parts: union and intersection members,
// tuple elements, generic arguments, without being misled by separators inside brackets or inside
// string literal types. Everything here is a pure function of its arguments, never fails, copies
// no text and, except for a piece list of more than four pieces, allocates nothing.
//
// Texts are UTF-8 and scanned by Unicode scalar value; every offset is a byte offset. "Trim"
// always means removing characters with the Unicode White_Space property, not only ASCII blanks.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace fenro {

// The bracket-and-quote state of a scan. Counters never go below zero: a closing character whose
// counter is already zero changes nothing. Inside a quote only the same quote character matters
// (it closes the quote); there is no escape character. Every ">" closes an angle bracket, also
// the one of an arrow "=>".
struct Nesting {
  std::size_t angle = 0;
  std::size_t square = 0;
  std::size_t paren = 0;
  std::size_t brace = 0;
  // The quote character ('"', '\'' or '`') while a string literal type is open, else kNoQuote.
  char32_t quote = kNoQuote;

  static constexpr char32_t kNoQuote = 0;

  // True when all four counters are zero and no quote is open.
  constexpr bool at_top_level() const noexcept { return (angle | square | paren | brace) == 0 && quote == kNoQuote; }

  // Advances the state by one character.
  constexpr void step(char32_t c) noexcept {
    if (quote != kNoQuote) {
      if (c == quote) quote = kNoQuote;
      return;
    }
    switch (c) {
      case '"':
      case '\'':
      case '`': quote = c; break;
      case '(': ++paren; break;
      case ')': paren -= paren != 0; break;
      case '[': ++square; break;
      case ']': square -= square != 0; break;
      case '<': ++angle; break;
      case '>': angle -= angle != 0; break;
      case '{': ++brace; break;
      case '}': brace -= brace != 0; break;
      default: break;
    }
  }
};

namespace split {

// The "no second separator" value of split_refs: no Unicode scalar value equals it.
inline constexpr char32_t kNoSeparator = 0xFFFFFFFF;

// The pieces of a split: views into the text that was split, in text order. Up to four pieces
// are kept inline; a fifth moves the list to the heap.
class PieceList {
 public:
  static constexpr std::size_t kInlineCapacity = 4;

  std::size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }
  const std::string_view* begin() const noexcept { return data(); }
  const std::string_view* end() const noexcept { return data() + size_; }
  std::string_view operator[](std::size_t i) const noexcept { return data()[i]; }
  std::string_view front() const noexcept { return data()[0]; }
  std::string_view back() const noexcept { return data()[size_ - 1]; }
  // True while no heap storage is in use.
  bool is_inline() const noexcept { return heap_.empty(); }

  void push_back(std::string_view piece);

 private:
  const std::string_view* data() const noexcept { return heap_.empty() ? inline_ : heap_.data(); }

  std::string_view inline_[kInlineCapacity];
  std::size_t size_ = 0;
  std::vector<std::string_view> heap_;
};

// True for the characters with the Unicode White_Space property.
constexpr bool is_white_space(char32_t c) noexcept {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

namespace detail {
std::string_view trim_slow(std::string_view text) noexcept;
// Decodes the scalar value starting at byte `i` of `text` (not ASCII) and its byte length.
// A malformed sequence reads as U+FFFD of length 1, so a scan always advances.
char32_t decode_utf8(std::string_view text, std::size_t i, std::size_t& len) noexcept;
constexpr bool is_ascii_blank(unsigned char b) noexcept { return (b >= 0x09 && b <= 0x0D) || b == 0x20; }
}  // namespace detail

// Removes leading and trailing White_Space characters.
inline std::string_view trim(std::string_view text) noexcept {
  if (text.empty()) return text;
  auto first = static_cast<unsigned char>(text.front());
  auto last = static_cast<unsigned char>(text.back());
  if (first < 0x80 && last < 0x80 && !detail::is_ascii_blank(first) && !detail::is_ascii_blank(last)) return text;
  return detail::trim_slow(text);
}

namespace detail {

// The scan of for_each_ref over a trimmed text; `kArrows` is false when the text holds no "=>"
// at all, which spares the common case the test for one.
template <bool kArrows, class F>
bool scan_refs(std::string_view text, char32_t first, char32_t second, F& f) {
  // ASCII bytes never occur inside a multi-byte sequence, and Nesting only reacts to ASCII, so
  // with ASCII separators the bytes above 0x7F can be stepped over one by one.
  const bool ascii = first < 0x80 && (second < 0x80 || second == kNoSeparator);
  // A top-level arrow "=>" makes the rest of the piece a function type's return type:
  // `() => string | null` is one function type, not a union with null. Only a comma still ends
  // the piece there (a return type never reaches past a top-level comma of a list), so without
  // a comma separator the rest of the text is the last piece.
  const bool comma = first == ',' || second == ',';
  bool in_return_type = false;
  Nesting nesting;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size();) {
    auto b = static_cast<unsigned char>(text[i]);
    char32_t c = b;
    std::size_t len = 1;
    if (b >= 0x80) {
      if (ascii) {
        ++i;
        continue;
      }
      c = decode_utf8(text, i, len);
    }
    if ((c == first || c == second) && nesting.at_top_level() && (!kArrows || !in_return_type || c == ',')) {
      std::string_view piece = trim(text.substr(start, i - start));
      if (!piece.empty() && !f(piece)) return false;
      start = i + len;
      in_return_type = false;
    } else {
      if constexpr (kArrows) {
        if (c == '=' && i + 1 < text.size() && text[i + 1] == '>' && nesting.at_top_level()) {
          if (!comma) break;
          in_return_type = true;
        }
      }
      nesting.step(c);
    }
    i += len;
  }
  std::string_view rest = trim(text.substr(start));
  if (!rest.empty() && !f(rest)) return false;
  return true;
}

}  // namespace detail

// Calls `f(piece)` for every top-level piece of `text` between the separators `first` and
// `second` (kNoSeparator for none), in text order, each piece trimmed, empty pieces dropped, as
// split_refs lists them. `f` returns true to go on, false to stop; the result is false when `f`
// stopped the walk. Allocates nothing.
template <class F>
bool for_each_ref(std::string_view text, char32_t first, char32_t second, F&& f) {
  text = trim(text);
  if (text.find("=>") == std::string_view::npos) return detail::scan_refs<false>(text, first, second, f);
  return detail::scan_refs<true>(text, first, second, f);
}

// The top-level pieces of `text` between `first` and `second`: the text is trimmed; a separator
// counts only at top level (outside brackets and quotes, see Nesting) and not after a top-level
// arrow "=>" of the same piece, whose return type runs to the end of the piece (only a comma
// ends it); pieces are trimmed and empty ones dropped. The separators used are "|" with "&"
// (union and intersection parts at once), "|" alone, "&" alone and "," (tuple elements, type
// arguments).
//   split_refs("Foo<A | B> | C", '|')  -> "Foo<A | B>", "C"
//   split_refs("'a|b' | c", '|')       -> "'a|b'", "c"
//   split_refs("() => A | null", '|')  -> "() => A | null"
//   split_refs("() => A | B, C", ',')  -> "() => A | B", "C"
PieceList split_refs(std::string_view text, char32_t first, char32_t second = kNoSeparator);

// True when `text` begins with `open`, ends with `close`, and the opening character at the start
// is matched by the closing character at the very end; only `open` and `close` are counted,
// outside quotes. `(A | B)` is wrapped by parentheses, `(A) | (B)` and `(A)(B)` are not.
bool is_wrapped_by(std::string_view text, char32_t open, char32_t close) noexcept;

// Trims `text` and strips parentheses that wrap the whole of it, repeatedly, trimming again
// after each: `((A | B))` gives `A | B`, `()` the empty text, `(A) | (B)` itself. Linear in the
// length of the text, however deep the parentheses.
std::string_view strip_wrapping_parens(std::string_view text) noexcept;

// A generic application `Name<arguments>`: the trimmed name before the first top-level "<" and
// the untrimmed argument text up to the final ">". None when there is no such "<", it starts the
// text, it is not closed by the last character, a ">" (as Nesting counts: the ">" of an arrow
// inside closes it too), or the name holds an arrow "=>" (a function type). `text` is trimmed
// and not empty.
//   split_generic("Map<K, V>") -> {"Map", "K, V"};  split_generic("Foo<A>[]") -> none
//   split_generic("A<B>.C<D>") -> none;  split_generic("() => Foo<A>") -> none
std::optional<std::pair<std::string_view, std::string_view>> split_generic(std::string_view text) noexcept;

}  // namespace split
}  // namespace fenro
