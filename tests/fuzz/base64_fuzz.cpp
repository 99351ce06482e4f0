// The strict Base64 decoder against a plain one: both accept exactly the canonical texts of the
// standard alphabet with "=" padding, and give the same bytes; what decodes encodes back to
// the same text.
#include <optional>
#include <string>
#include <vector>

#include "fenro_client/api/base64.h"
#include "fuzz_target.h"

namespace {

using fenro::fuzz::check;

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string encode(const std::vector<std::uint8_t>& bytes) {
  std::string out;
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    std::uint32_t q = bytes[i] << 16 | bytes[i + 1] << 8 | bytes[i + 2];
    for (int s = 18; s >= 0; s -= 6) out += kAlphabet[(q >> s) & 63];
  }
  if (bytes.size() - i == 1) {
    std::uint32_t q = bytes[i] << 16;
    out += kAlphabet[(q >> 18) & 63];
    out += kAlphabet[(q >> 12) & 63];
    out += "==";
  } else if (bytes.size() - i == 2) {
    std::uint32_t q = bytes[i] << 16 | bytes[i + 1] << 8;
    out += kAlphabet[(q >> 18) & 63];
    out += kAlphabet[(q >> 12) & 63];
    out += kAlphabet[(q >> 6) & 63];
    out += '=';
  }
  return out;
}

// Decodes by the definition: every text that decodes is the encoding of its bytes.
std::optional<std::vector<std::uint8_t>> plain_decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::vector<std::uint8_t> out;
  std::uint32_t bits = 0;
  int held = 0;
  std::size_t data = text.size();
  while (data > 0 && text.size() - data < 2 && text[data - 1] == '=') --data;
  for (std::size_t i = 0; i < data; ++i) {
    std::size_t v = kAlphabet.find(text[i]);
    if (v == std::string_view::npos) return std::nullopt;
    bits = (bits << 6 | static_cast<std::uint32_t>(v)) & 0xFFFFFF;
    held += 6;
    if (held >= 8) {
      held -= 8;
      out.push_back(static_cast<std::uint8_t>(bits >> held));
    }
  }
  if (encode(out) != text) return std::nullopt;  // padding or trailing bits not canonical
  return out;
}

}  // namespace

FENRO_FUZZ_TARGET(base64) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto decoded = fenro::base64::decode(text);
  auto expected = plain_decode(text);
  check(decoded.ok() == expected.has_value(), "accepts exactly the canonical texts");
  if (!decoded.ok()) {
    check(decoded.error().kind() == fenro::FenroError::Kind::Decode, "error kind");
    return 0;
  }
  check(*decoded == *expected, "the same bytes");
  check(encode(*decoded) == text, "encodes back to the text");
  // And every byte string's encoding decodes to it.
  std::vector<std::uint8_t> bytes(data, data + size);
  auto round = fenro::base64::decode(encode(bytes));
  check(round.ok() && *round == bytes, "an encoding decodes");
  return 0;
}
