/*
 * Checks the Unicode helpers on UTF-8 text: the uppercase property, counting and reading scalar
 * values, and removing or ignoring white space. Ill-formed bytes appear among the inputs and must
 * be counted and kept, not rejected. The comparison that ignores white space is held to the same
 * answer as comparing the two stripped texts.
 */
#include "fenro_core/lint/unicode.h"

#include <gtest/gtest.h>

#include <string>

namespace fenro::lint {
namespace {

TEST(LintUnicode, UppercaseProperty) {
  // Ⅰ, Ⓐ and 🄰 are not uppercase letters by general category, yet they have the Uppercase
  // property, so a test for the category alone would fail here.
  for (char32_t c : {U'A', U'Z', U'À', U'Þ', U'Ā', U'Ÿ', U'Ź', U'Σ', U'Ж', U'Ա', U'Ⴀ', U'Ꭰ', U'ẞ', U'Ω', U'Ⅰ', U'Ⓐ',
                     U'Ａ', U'𐐀', U'𝐀', U'🄰'}) {
    EXPECT_TRUE(unicode::is_uppercase(c)) << static_cast<std::uint32_t>(c);
  }
  // U+00D7, the multiplication sign, lies between À and Þ, which are both uppercase, so a plain
  // range check would wrongly accept it.
  for (char32_t c : {U'a', U'z', U'@', U'[', U'0', U'_', U'ß', U'ā', U'ÿ', U'σ', U'ж', U'ǅ' /* titlecase */, U'ⅰ',
                     U'ⓐ', U'ａ', U'中', U'😀', char32_t{0x10FFFF}, char32_t{0xD7}}) {
    EXPECT_FALSE(unicode::is_uppercase(c)) << static_cast<std::uint32_t>(c);
  }
}

TEST(LintUnicode, ScalarValuesAndWhiteSpace) {
  EXPECT_EQ(unicode::scalar_count(""), 0u);
  EXPECT_EQ(unicode::scalar_count("a"), 1u);
  EXPECT_EQ(unicode::scalar_count("é"), 1u);
  EXPECT_EQ(unicode::scalar_count("😀"), 1u);  // four bytes, two UTF-16 units
  // The literal is split because `b` is a hex digit and would otherwise be read as part of the
  // `\xFF` escape.
  EXPECT_EQ(unicode::scalar_count("a\xFF" "b"), 3u);  // an ill-formed byte counts as one
  EXPECT_EQ(unicode::first_scalar("Émile"), U'É');
  EXPECT_EQ(unicode::first_scalar(""), std::nullopt);

  EXPECT_FALSE(unicode::has_non_white_space(""));
  EXPECT_FALSE(unicode::has_non_white_space(" \t\r\n\v\f\u0085\u00A0\u1680\u2000\u200A\u2028\u2029\u202F\u205F\u3000"));
  EXPECT_TRUE(unicode::has_non_white_space("  x "));
  EXPECT_TRUE(unicode::has_non_white_space("\u200B"));  // zero width space has no White_Space property

  EXPECT_EQ(unicode::remove_white_space("Map< string,\u00A0number >\u3000"), "Map<string,number>");
  EXPECT_EQ(unicode::remove_white_space("\t\n "), "");
  EXPECT_EQ(unicode::remove_white_space("a\u200Bb \xFF"), "a\u200Bb\xFF");

  struct Case {
    const char* a;
    const char* b;
    bool equal;
  } cases[] = {
      {"A | B", "A|B", true},
      {" Map<\tK,\u00A0V> ", "Map<K,V>", true},
      {"", " \u3000 ", true},
      {"ab", "a", false},
      {"a", "ab", false},
      {"a b", "b a", false},
      {"\xC3 \xA9", "\xC3\xA9", true},  // the bytes left are the same, however they decode
      {"\xE2\x80\x80", "", true},       // U+2000 is white space
  };
  for (const Case& c : cases) {
    EXPECT_EQ(unicode::equal_without_white_space(c.a, c.b), c.equal) << c.a << " / " << c.b;
    // Swapping the arguments must not change the answer, whichever text runs out first.
    EXPECT_EQ(unicode::equal_without_white_space(c.b, c.a), c.equal) << c.b << " / " << c.a;
    EXPECT_EQ(unicode::remove_white_space(c.a) == unicode::remove_white_space(c.b), c.equal) << c.a;
  }
}

}  // namespace
}  // namespace fenro::lint
