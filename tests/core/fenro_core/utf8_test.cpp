/*
 * Checks UTF-8 repair, validation and decoding on hand-worked byte strings. Repair and validation
 * share one table, because each of its texts is valid exactly when repair leaves it unchanged. A
 * second test moves one bad byte through a run of letters, and a third checks what decoding
 * reports about the first character.
 */
#include "fenro_core/utf8.h"

#include <string>

#include <gtest/gtest.h>

namespace fenro::utf8 {
namespace {

const std::string R = "\xEF\xBF\xBD";

TEST(Utf8Test, LossyReplacesEachMaximalIllFormedSubsequence) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"", ""},
      {"plain ascii", "plain ascii"},
      {"\xC3\xA9\xF0\x9F\x98\x80", "\xC3\xA9\xF0\x9F\x98\x80"},
      {"a\xFF" "b", "a" + R + "b"},
      {"\xE2\x82", R},                       // a cut three-byte sequence is one replacement
      {"\xE2\x82x", R + "x"},
      {"\xF0\x9F\x98", R},
      {"\xC0\xAF", R + R},                   // overlong lead: each byte on its own
      {"\xED\xA0\x80", R + R + R},           // surrogate
      {"\xF4\x90\x80\x80", R + R + R + R},   // above U+10FFFF
      {"\x80\x80", R + R},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lossy(c.in), c.out) << c.in;
    EXPECT_EQ(is_valid(c.in), c.in == c.out) << c.in;
  }
}

TEST(Utf8Test, FastPathBoundaries) {
  // A non-ASCII byte at every position around the eight-byte steps.
  for (std::size_t at = 0; at < 20; ++at) {
    std::string s(24, 'a');
    // FF never occurs in UTF-8, so the valid prefix must end right at this byte. With at = 9 the
    // repaired text is nine letters, one replacement and 14 letters.
    s[at] = '\xFF';
    EXPECT_EQ(valid_prefix(s), at);
    std::string want = std::string(at, 'a') + R + std::string(23 - at, 'a');
    EXPECT_EQ(lossy(s), want);
  }
}

TEST(Utf8Test, DecodeGivesCodePointLengthAndUtf16Units) {
  struct Case {
    std::string in;
    char32_t cp;
    // On ill-formed input this counts the bytes that one replacement stands for: F0 9F gives 2, FF
    // gives 1.
    unsigned len;
    bool valid;
    // A code point above U+FFFF needs a surrogate pair, so U+1F600 counts 2.
    unsigned units;
  } cases[] = {
      {"x", U'x', 1, true, 1},
      {"\xC3\xA9", 0xE9, 2, true, 1},
      {"\xE2\x82\xAC", 0x20AC, 3, true, 1},
      {"\xF0\x9F\x98\x80", 0x1F600, 4, true, 2},
      {"\xF0\x9F", 0xFFFD, 2, false, 1},
      {"\xFF", 0xFFFD, 1, false, 1},
  };
  for (const Case& c : cases) {
    Char ch = decode(c.in);
    EXPECT_EQ(ch.code_point, c.cp) << c.in;
    EXPECT_EQ(ch.length, c.len) << c.in;
    EXPECT_EQ(ch.valid, c.valid) << c.in;
    EXPECT_EQ(utf16_length(ch.code_point), c.units) << c.in;
  }
}

}  // namespace
}  // namespace fenro::utf8
