/*
 * Holds parse_decimal_f64 to one text grammar and to the double nearest each text. Tables of text
 * and value go through the parser and are compared exactly, since a result one bit off is already
 * wrong. Numbers beyond the range of a double still count as parsed and give an infinity or a
 * zero, while std::nullopt is left for text outside the grammar. The rejected texts also go
 * through type_text::is_number_literal, which has to turn down the same ones.
 */
#include "fenro_core/lint/number.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "fenro_core/utils/type_text.h"

namespace fenro::lint {
namespace {

using number::parse_decimal_f64;

TEST(DecimalNumbers, ValuesOfTheNumberLiteralGrammar) {
  struct Case {
    const char* text;
    double want;
  } cases[] = {
      {"0", 0.0},
      {"1", 1.0},
      {"-2.5", -2.5},
      {"+2.5", 2.5},
      {".5", 0.5},
      {"5.", 5.0},
      {"-.5e1", -5.0},
      {"1e3", 1000.0},
      {"1E+3", 1000.0},
      {"25e-1", 2.5},
      {"000123.4500", 123.45},
      {"0.1", 0.1},
      // Correct rounding: the nearest double, ties to even.
      {"9007199254740993", 9007199254740992.0},  // 2^53 + 1 lies halfway: to even
      {"9007199254740995", 9007199254740996.0},
      {"2.2250738585072011e-308", 2.2250738585072011e-308},
      {"4.9e-324", 4.9406564584124654e-324},  // the smallest subnormal
      {"3e-324", 4.9406564584124654e-324},
      {"1.7976931348623157e308", 1.7976931348623157e308},
      {"0.30000000000000004", 0.30000000000000004},
      {"0e999999999999999999999", 0.0},
  };
  for (const Case& c : cases) {
    std::optional<double> got = parse_decimal_f64(c.text);
    ASSERT_TRUE(got.has_value()) << c.text;
    EXPECT_EQ(*got, c.want) << c.text;
  }
}

TEST(DecimalNumbers, BeyondTheDoubleRangeGoToInfinityOrZero) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* text;
    double want;
  } cases[] = {
      {"1e400", kInf},
      {"-1e400", -kInf},
      {"1.7976931348623159e308", kInf},
      {"1e99999999999999999999999", kInf},
      {"0.000000000000001e324", kInf},  // 1e309, beyond the largest double
      {"1e-400", 0.0},
      {"-1e-400", -0.0},
      {"2e-324", 0.0},
      {"123e-99999999999999999999999", 0.0},
      {"inf", kInf},
      {"-Infinity", -kInf},
      {"+INF", kInf},
  };
  for (const Case& c : cases) {
    std::optional<double> got = parse_decimal_f64(c.text);
    ASSERT_TRUE(got.has_value()) << c.text;
    EXPECT_EQ(*got, c.want) << c.text;
    // -0.0 == 0.0 holds, so the comparison above would let "-1e-400" lose its sign.
    EXPECT_EQ(std::signbit(*got), std::signbit(c.want)) << c.text;
  }
  for (const char* nan : {"nan", "NaN", "-nan"}) {
    std::optional<double> got = parse_decimal_f64(nan);
    ASSERT_TRUE(got.has_value()) << nan;
    // NaN is unequal even to itself, so these texts cannot stand in the table.
    EXPECT_TRUE(std::isnan(*got)) << nan;
  }
}

TEST(DecimalNumbers, ManyDigitsStillRoundCorrectly) {
  // 0.1 followed by 5000 zeros and a 1: just above 0.1, still the double nearest 0.1.
  std::string long_text = "0.1" + std::string(5000, '0') + "1";
  EXPECT_EQ(parse_decimal_f64(long_text), 0.1);
  // Halfway between 1 and the next double, then a digit that tips it upwards.
  std::string halfway = "1.00000000000000011102230246251565404236316680908203125";
  // The text is 1 + 2^-53, a tie that goes to the even 1.0; the longer text must reach 1 + 2^-52.
  // A parser that cut off the digits would give 1.0 for both.
  EXPECT_EQ(parse_decimal_f64(halfway), 1.0);
  EXPECT_EQ(parse_decimal_f64(halfway + "0000000000001"), 1.0000000000000002);
}

// Blanks are not trimmed, an exponent needs digits on both sides, and "infinit" and "nana" are one
// letter away from accepted words.
TEST(DecimalNumbers, OnlyTheGrammarIsAccepted) {
  for (const char* text : {"", " 1", "1 ", "+", "-", ".", "e1", "1e", "1e+", "0x10", "0X1p3", "1_000", "1,5", "--1",
                           "+-1", "1..2", "1.2.3", "infinit", "nana", "Infinity1", "1n", "١"}) {
    EXPECT_EQ(parse_decimal_f64(text), std::nullopt) << text;
    EXPECT_FALSE(type_text::is_number_literal(text)) << text;  // the same grammar
  }
}

}  // namespace
}  // namespace fenro::lint
