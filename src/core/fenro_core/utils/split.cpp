#include "fenro_core/utils/split.h"

namespace fenro::split {

void PieceList::push_back(std::string_view piece) {
  if (size_ < kInlineCapacity) {
    inline_[size_++] = piece;
    return;
  }
  if (heap_.empty()) {
    heap_.reserve(2 * kInlineCapacity);
    heap_.assign(inline_, inline_ + kInlineCapacity);
  }
  heap_.push_back(piece);
  ++size_;
}

namespace detail {

namespace {

std::uint8_t byte_at(std::string_view s, std::size_t i) noexcept { return static_cast<std::uint8_t>(s[i]); }

// Byte length of the White_Space character that starts `s`, or 0.
std::size_t leading_space(std::string_view s) noexcept {
  if (s.empty()) return 0;
  std::uint8_t b0 = byte_at(s, 0);
  if (b0 < 0x80) return is_ascii_blank(b0) ? 1 : 0;
  if (s.size() >= 2 && b0 == 0xC2) {
    std::uint8_t b1 = byte_at(s, 1);
    return b1 == 0x85 || b1 == 0xA0 ? 2 : 0;
  }
  if (s.size() >= 3 && (b0 == 0xE1 || b0 == 0xE2 || b0 == 0xE3)) {
    std::size_t len = 0;
    char32_t c = decode_utf8(s, 0, len);
    return len == 3 && is_white_space(c) ? 3 : 0;
  }
  return 0;
}

// Byte length of the White_Space character that ends `s`, or 0.
std::size_t trailing_space(std::string_view s) noexcept {
  if (s.empty()) return 0;
  std::uint8_t last = byte_at(s, s.size() - 1);
  if (last < 0x80) return is_ascii_blank(last) ? 1 : 0;
  // Every non-ASCII White_Space character is two or three bytes long.
  for (std::size_t len = 2; len <= 3 && len <= s.size(); ++len) {
    std::size_t at = s.size() - len;
    std::size_t got = 0;
    char32_t c = decode_utf8(s, at, got);
    if (got == len) return is_white_space(c) ? len : 0;
  }
  return 0;
}

}  // namespace

std::string_view trim_slow(std::string_view text) noexcept {
  while (std::size_t n = leading_space(text)) text.remove_prefix(n);
  while (std::size_t n = trailing_space(text)) text.remove_suffix(n);
  return text;
}

char32_t decode_utf8(std::string_view text, std::size_t i, std::size_t& len) noexcept {
  constexpr char32_t kReplacement = 0xFFFD;
  std::uint8_t b0 = byte_at(text, i);
  len = 1;
  if (b0 < 0x80) return b0;
  std::size_t need = 0;
  char32_t c = 0;
  char32_t min = 0;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1, c = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2, c = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3, c = b0 & 0x07, min = 0x10000;
  } else {
    return kReplacement;
  }
  if (text.size() - i <= need) return kReplacement;
  for (std::size_t k = 1; k <= need; ++k) {
    std::uint8_t b = byte_at(text, i + k);
    if ((b & 0xC0) != 0x80) return kReplacement;
    c = (c << 6) | (b & 0x3F);
  }
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return kReplacement;
  len = need + 1;
  return c;
}

}  // namespace detail

PieceList split_refs(std::string_view text, char32_t first, char32_t second) {
  PieceList pieces;
  for_each_ref(text, first, second, [&](std::string_view piece) {
    pieces.push_back(piece);
    return true;
  });
  return pieces;
}

bool is_wrapped_by(std::string_view text, char32_t open, char32_t close) noexcept {
  if (text.empty()) return false;
  std::size_t len = 0;
  auto char_at = [&](std::size_t i) {
    auto b = static_cast<std::uint8_t>(text[i]);
    if (b < 0x80) {
      len = 1;
      return static_cast<char32_t>(b);
    }
    return detail::decode_utf8(text, i, len);
  };
  if (char_at(0) != open) return false;
  // The last character: step back over continuation bytes to its first byte.
  std::size_t last = text.size() - 1;
  for (std::size_t back = 0; back < 3 && last > 0 && (static_cast<std::uint8_t>(text[last]) & 0xC0) == 0x80; ++back) --last;
  if (char_at(last) != close || last + len != text.size()) return false;

  std::size_t depth = 0;
  char32_t quote = Nesting::kNoQuote;
  for (std::size_t i = 0; i < text.size(); i += len) {
    char32_t c = char_at(i);
    if (quote != Nesting::kNoQuote) {
      if (c == quote) quote = Nesting::kNoQuote;
    } else if (c == '"' || c == '\'' || c == '`') {
      quote = c;
    } else if (c == open) {
      ++depth;
    } else if (c == close) {
      if (depth == 0) return false;
      if (--depth == 0 && i + len != text.size()) return false;
    }
  }
  return depth == 0;
}

std::string_view strip_wrapping_parens(std::string_view text) noexcept {
  text = trim(text);
  if (text.size() < 2 || text.front() != '(' || text.back() != ')') return text;

  // Layer j (0 = the whole text) is wrapped when its opening parenthesis, the j-th of the
  // leading run of "(" and blanks, closes at the j-th ")" from the end of the trailing run of ")"
  // and blanks. One scan finds where each leading parenthesis closes: the depth first falls to j
  // exactly where the j-th one closes. The layers stripped are those before the first that is not
  // wrapped, which is what stripping one layer at a time would give, in linear time.
  std::size_t run_end = 0;  // end of the trailing run, counted from the back
  std::size_t trailing = 0;
  for (std::size_t i = text.size(); i > 0;) {
    std::string_view head = text.substr(0, i);
    if (head.back() == ')') {
      ++trailing;
      --i;
    } else if (std::size_t n = detail::trailing_space(head)) {
      i -= n;
    } else {
      run_end = i;
      break;
    }
  }

  std::size_t depth = 0;
  std::size_t leading = 0;
  bool in_leading_run = true;
  std::size_t min_depth = 0;
  std::size_t stripped = 0;      // layers wrapped so far, valid once the scan is done
  std::size_t first_bad = SIZE_MAX;
  std::size_t run_closers_seen = 0;
  char32_t quote = Nesting::kNoQuote;
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<char32_t>(static_cast<std::uint8_t>(text[i]));
    if (in_leading_run) {
      if (c == '(') {
        ++depth;
        ++leading;
        continue;
      }
      if (std::size_t n = detail::leading_space(text.substr(i))) {
        i += n - 1;
        continue;
      }
      in_leading_run = false;
      min_depth = depth;
    }
    bool in_trailing_run = i >= run_end;
    if (quote != Nesting::kNoQuote) {
      if (c == quote) quote = Nesting::kNoQuote;
    } else if (c == '"' || c == '\'' || c == '`') {
      quote = c;
    } else if (c == '(') {
      ++depth;
    } else if (c == ')' && depth > 0) {
      --depth;
      if (depth < min_depth) {
        min_depth = depth;
        // The closer of layer `depth`; it must be the depth-th ")" from the end of the text.
        bool at_its_end = in_trailing_run && trailing - 1 - run_closers_seen == depth;
        if (!at_its_end) first_bad = depth;
        if (depth == 0) break;
      }
    }
    if (in_trailing_run && c == ')') ++run_closers_seen;
  }
  if (in_leading_run || min_depth != 0) return text;  // the outer parenthesis never closes
  stripped = first_bad < leading ? first_bad : leading;
  if (stripped > trailing) stripped = trailing;

  for (std::size_t k = 0; k < stripped && !text.empty(); ++k) text = trim(text.substr(1, text.size() - 2));
  return text;
}

std::optional<std::pair<std::string_view, std::string_view>> split_generic(std::string_view text) noexcept {
  Nesting nesting;
  std::size_t open = std::string_view::npos;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = static_cast<std::uint8_t>(text[i]);
    if (c == '<' && open == std::string_view::npos && nesting.at_top_level()) open = i;
    nesting.step(c);
    // The "<" at `open` closes where the angle count falls back to zero, the ">" of an arrow
    // included; only the final ">" may close it: `A<B>.C<D>` and `T extends M<A> ? 1 : S<T>`
    // are no generic applications.
    if (c == '>' && nesting.angle == 0 && open != std::string_view::npos) {
      if (i + 1 != text.size()) return std::nullopt;
      break;
    }
  }
  if (open == std::string_view::npos || open == 0 || nesting.angle != 0 || text.back() != '>') return std::nullopt;
  std::string_view name = trim(text.substr(0, open));
  // A name with an arrow in it is a function type whose return type is generic:
  // `(x: A) => Promise<B>`.
  if (name.empty() || name.find("=>") != std::string_view::npos) return std::nullopt;
  return std::pair{name, text.substr(open + 1, text.size() - open - 2)};
}

}  // namespace fenro::split
