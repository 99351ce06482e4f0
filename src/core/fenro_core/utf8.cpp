/*
 * Checks and repairs UTF-8 on top of a single-character decoder. valid_prefix() skips ASCII runs
 * quickly and decodes the rest until a sequence fails. The lossy conversions copy each valid
 * stretch, then let decode() say how many bytes one replacement covers.
 */
#include "fenro_core/utf8.h"

#include <cstring>

namespace fenro::utf8 {

namespace {

constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

// The number of ASCII bytes at the start of [p, p + n), eight at a time.
std::size_t ascii_run(const unsigned char* p, std::size_t n) noexcept {
  std::size_t i = 0;
  while (i + 8 <= n) {
    std::uint64_t w;
    std::memcpy(&w, p + i, 8);
    // A set high bit means a non-ASCII byte among these eight; the byte loop below then finds its
    // exact position.
    if (w & kHighBits) break;
    i += 8;
  }
  while (i < n && p[i] < 0x80) ++i;
  return i;
}

}  // namespace

Char decode(std::string_view text) noexcept {
  auto b = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = b(0);
  if (lead < 0x80) return {lead, 1, true};
  std::size_t len;
  char32_t cp;
  unsigned char lo = 0x80, hi = 0xBF;  // the allowed range of the second byte
  // 0xC0 and 0xC1 are excluded because they could only start overlong forms of ASCII.
  if (lead >= 0xC2 && lead <= 0xDF) {
    len = 2;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    len = 3;
    cp = lead & 0x0F;
    // A smaller second byte would encode a value below U+0800, which fits in two bytes.
    if (lead == 0xE0) lo = 0xA0;
    if (lead == 0xED) hi = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    len = 4;
    cp = lead & 0x07;
    if (lead == 0xF0) lo = 0x90;
    if (lead == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
  } else {
    return {0xFFFD, 1, false};
  }
  std::size_t i = 1;
  for (; i < len && i < text.size(); ++i) {
    unsigned char c = b(i);
    unsigned char min = i == 1 ? lo : 0x80, max = i == 1 ? hi : 0xBF;
    if (c < min || c > max) break;
    cp = (cp << 6) | (c & 0x3F);
  }
  // Here i counts the bytes accepted so far. E2 82 41 stops at i = 2, so the 41 is left to be read
  // as a character of its own.
  if (i != len) return {0xFFFD, static_cast<std::uint8_t>(i), false};
  return {cp, static_cast<std::uint8_t>(len), true};
}

std::size_t valid_prefix(std::string_view bytes) noexcept {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
    i += ascii_run(p + i, n - i);
    if (i >= n) break;
    Char c = decode(bytes.substr(i));
    if (!c.valid) return i;
    i += c.length;
  }
  return n;
}

void append_lossy(std::string& out, std::string_view bytes) {
  while (!bytes.empty()) {
    std::size_t good = valid_prefix(bytes);
    out.append(bytes.data(), good);
    bytes.remove_prefix(good);
    if (bytes.empty()) break;
    // Decoding restarts at the failing sequence, whose length is at least 1, so the loop always
    // advances.
    Char c = decode(bytes);
    out.append(kReplacement);
    bytes.remove_prefix(c.length);
  }
}

std::string lossy(std::string_view bytes) {
  std::size_t good = valid_prefix(bytes);
  if (good == bytes.size()) return std::string(bytes);
  std::string out;
  // Replacing one bad byte adds two, so the spare 8 bytes cover four such replacements before the
  // string must grow.
  out.reserve(bytes.size() + 8);
  out.append(bytes.data(), good);
  append_lossy(out, bytes.substr(good));
  return out;
}

}  // namespace fenro::utf8
