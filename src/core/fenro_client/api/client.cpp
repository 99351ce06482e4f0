#include "fenro_client/api/client.h"

#include <cstdint>

namespace fenro::client {

namespace {

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// How many bytes at the start of `s` form one character: `valid` is false for the maximal
// prefix of an ill-formed sequence, which stands for one U+FFFD.
std::size_t sequence_length(std::string_view s, bool& valid) {
  auto b = [&](std::size_t i) { return static_cast<std::uint8_t>(s[i]); };
  std::uint8_t lead = b(0);
  valid = true;
  if (lead < 0x80) return 1;
  std::size_t len;
  std::uint8_t lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    len = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    len = 3;
    if (lead == 0xE0) lo = 0xA0;
    if (lead == 0xED) hi = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    len = 4;
    if (lead == 0xF0) lo = 0x90;
    if (lead == 0xF4) hi = 0x8F;
  } else {
    valid = false;
    return 1;
  }
  std::size_t i = 1;
  for (; i < len && i < s.size(); ++i) {
    std::uint8_t min = i == 1 ? lo : 0x80, max = i == 1 ? hi : 0xBF;
    if (b(i) < min || b(i) > max) break;
  }
  valid = i == len;
  return i;
}

}  // namespace

std::string lossy_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  while (!bytes.empty()) {
    bool valid = false;
    std::size_t n = sequence_length(bytes, valid);
    out.append(valid ? bytes.substr(0, n) : std::string_view("\xEF\xBF\xBD"));
    bytes.remove_prefix(n);
  }
  return out;
}

std::string_view infer_runtime_kind(std::string_view executable) {
  // ASCII letters lowered; every test below is on ASCII text, so the bytes that a lossy text
  // would show as U+FFFD can never take part in a match and are kept as they are.
  std::string lower(executable);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  std::string_view l = lower;
  std::size_t sep = l.find_last_of("/\\");
  std::string_view name = sep == std::string_view::npos ? l : l.substr(sep + 1);

  if (l.find("mock_fenro") != std::string_view::npos) return "mock-fenro";
  if (l.find("native-preview") != std::string_view::npos) return "native-preview";
  if (name == "tsc" || name == "tsgo" || name == "tsc.exe" || name == "tsgo.exe") return "typescript";
  for (std::string_view suffix : {"/fenro", "\\fenro.exe", "\\fenro", "/fenro.exe"}) {
    if (ends_with(l, suffix)) return "fenro";
  }
  return "custom";
}

}  // namespace fenro::client
