/*
 * Decodes Base64 text four characters at a time, turning each character into six bits through a
 * lookup table built at compile time. Whole quanta are handled in the main loop and a padded last
 * one separately, because it yields only one or two bytes. The first fault ends the call with a
 * decode error, so bytes already collected are never returned.
 */
#include "fenro_client/api/base64.h"

#include <array>

#include "fenro_core/fast.h"

namespace fenro::base64 {

namespace {

// Real entries are 0 to 63, so this marker cannot be mistaken for one.
constexpr std::uint8_t kInvalid = 0xFF;

constexpr std::array<std::uint8_t, 256> make_table() {
  std::array<std::uint8_t, 256> t{};
  // Without this fill, characters outside the alphabet would keep the value 0 and decode as "A".
  // "=" stays invalid too, which is how misplaced padding is refused.
  for (auto& v : t) v = kInvalid;
  constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (std::size_t i = 0; i < alphabet.size(); ++i) {
    t[static_cast<unsigned char>(alphabet[i])] = static_cast<std::uint8_t>(i);
  }
  return t;
}
constexpr std::array<std::uint8_t, 256> kTable = make_table();

// "0x" and two hex digits.
SmallString hex_byte(std::uint8_t b) {
  constexpr char digits[] = "0123456789abcdef";
  const char text[4] = {'0', 'x', digits[b >> 4], digits[b & 0xF]};
  return SmallString(std::string_view(text, 4));
}

FenroError invalid_byte(std::string_view text, std::size_t at) {
  return FenroError::decode(fast::compact_format("invalid base64 byte {} at offset {}",
                                                 hex_byte(static_cast<std::uint8_t>(text[at])), at));
}

}  // namespace

Result<std::vector<std::uint8_t>> decode(std::string_view text) {
  if (text.size() % 4 != 0) {
    return FenroError::decode(fast::compact_format("invalid base64 length {}, not a multiple of 4", text.size()));
  }
  std::vector<std::uint8_t> out;
  if (text.empty()) return out;

  // Padding may only close the last quantum: "xx==" or "xxx=".
  std::size_t padding = 0;
  // The text holds at least four characters here, so both indexes are in range. "====" counts as
  // padding 2 and then fails at offset 0, where "=" is not a data character.
  if (text[text.size() - 1] == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;
  const std::size_t data_len = text.size() - padding;
  out.reserve(text.size() / 4 * 3);

  std::size_t i = 0;
  const std::size_t full_end = padding == 0 ? text.size() : text.size() - 4;
  for (; i < full_end; i += 4) {
    std::uint32_t quantum = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      std::uint8_t v = kTable[static_cast<unsigned char>(text[i + k])];
      if (v == kInvalid) return invalid_byte(text, i + k);
      quantum = quantum << 6 | v;
    }
    // "TWFu" gives 19, 22, 5, 46, which join to 0x4D616E and leave as 0x4D, 0x61, 0x6E; the casts
    // drop the higher bits.
    out.push_back(static_cast<std::uint8_t>(quantum >> 16));
    out.push_back(static_cast<std::uint8_t>(quantum >> 8));
    out.push_back(static_cast<std::uint8_t>(quantum));
  }
  if (padding == 0) return out;

  // The padded last quantum: 2 or 3 data characters whose unused low bits must be zero.
  std::uint32_t quantum = 0;
  for (std::size_t k = i; k < data_len; ++k) {
    std::uint8_t v = kTable[static_cast<unsigned char>(text[k])];
    if (v == kInvalid) return invalid_byte(text, k);
    quantum = quantum << 6 | v;
  }
  if (padding == 2) {
    // Two characters carry 12 bits for one byte. "TQ==" gives 0x4D0 and yields 0x4D; "TR==" gives
    // 0x4D1 and is refused.
    if ((quantum & 0xF) != 0) {
      return FenroError::decode(fast::compact_format("non-canonical base64 trailing bits at offset {}", data_len - 1));
    }
    out.push_back(static_cast<std::uint8_t>(quantum >> 4));
  } else {
    if ((quantum & 0x3) != 0) {
      return FenroError::decode(fast::compact_format("non-canonical base64 trailing bits at offset {}", data_len - 1));
    }
    // Three characters carry 18 bits for two bytes: "TWE=" gives 0x13584, which yields 0x4D and
    // 0x61.
    out.push_back(static_cast<std::uint8_t>(quantum >> 10));
    out.push_back(static_cast<std::uint8_t>(quantum >> 2));
  }
  return out;
}

}  // namespace fenro::base64
