/*
 * Fixes how doubles become 32-bit and 64-bit integers, and how 32-bit offsets add and subtract at
 * their limits. A double outside the target range must give the nearest end and NaN must give
 * zero, because a plain C++ cast of such a value is undefined.
 */
#include "fenro_core/lint/saturate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace fenro::lint {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Each row gives one input and its result per target type: -3.99 loses its fraction and gives -3
// as signed, while both unsigned results stop at 0.
TEST(Saturate, ConversionsCutFractionsAndStickAtTheEnds) {
  struct Case {
    double in;
    std::uint32_t u32;
    std::uint64_t u64;
    std::int64_t i64;
  } cases[] = {
      {0.0, 0, 0, 0},
      {-0.0, 0, 0, 0},
      {3.99, 3, 3, 3},
      {-3.99, 0, 0, -3},
      {kNaN, 0, 0, 0},
      {kInf, 4294967295u, UINT64_MAX, INT64_MAX},
      {-kInf, 0, 0, INT64_MIN},
      {4294967295.0, 4294967295u, 4294967295u, 4294967295},
      {4294967295.9, 4294967295u, 4294967295u, 4294967295},
      {4294967296.0, 4294967295u, 4294967296u, 4294967296},
      {9223372036854775807.0, 4294967295u, 9223372036854775808u, INT64_MAX},  // the double is 2^63
      {-9223372036854775808.0, 0, 0, INT64_MIN},
      {-1e300, 0, 0, INT64_MIN},
      {18446744073709549568.0, 4294967295u, 18446744073709549568u, INT64_MAX},  // largest double below 2^64
      {18446744073709551616.0, 4294967295u, UINT64_MAX, INT64_MAX},
      {1e300, 4294967295u, UINT64_MAX, INT64_MAX},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(saturating_u32(c.in), c.u32);
    EXPECT_EQ(saturating_u64(c.in), c.u64);
    EXPECT_EQ(saturating_i64(c.in), c.i64);
    EXPECT_EQ(saturating_size(c.in), static_cast<std::size_t>(c.u64));
  }
}

// Plain 32-bit arithmetic would turn 4294967000 + 4294967000 into 4294966704, less than either
// operand, and 1 - 2 into 4294967295.
TEST(Saturate, OffsetSumsAndDifferencesNeverWrap) {
  static_assert(saturating_add(1, 2) == 3);
  EXPECT_EQ(saturating_add(4294967295u, 1), 4294967295u);
  EXPECT_EQ(saturating_add(4294967000u, 4294967000u), 4294967295u);
  EXPECT_EQ(saturating_sub(5, 2), 3u);
  EXPECT_EQ(saturating_sub(1, 2), 0u);
  EXPECT_EQ(saturating_sub(0, 4294967295u), 0u);
  EXPECT_EQ(saturating_sub(4294967295u, 4294967295u), 0u);
}

}  // namespace
}  // namespace fenro::lint
