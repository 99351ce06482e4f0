#pragma once
// Saturating arithmetic for offsets, counts and indices that rules compute or read from host
// facts.
//
// Host facts arrive as JSON numbers, which may be negative, fractional, huge or (from C++
// callers) NaN; a plain static_cast of a double outside the target's range is undefined
// behaviour. Offsets that a rule computes (one past a bracket, one before a brace) must not
// wrap either: a fix over 4294967295..0 would corrupt the host's text. Every conversion here
// cuts fractions toward zero, sends NaN and values below the target's range to its lowest value
// and values above it to its highest; the u32 sums and differences stick at 0 and 4294967295.
//
//   std::uint32_t at = saturating_u32(*node.field_f64("__objectStart"));   // -3 -> 0, 1e12 -> 4294967295
//   std::uint32_t before_brace = saturating_sub(range.end, 1);              // 0 stays 0
//   std::size_t index = saturating_size(-2.5);                              // 0
//
// All functions are pure, constexpr where the standard library allows, and never fail.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace fenro::lint {

// a + b, or 4294967295 when the sum does not fit: computed ranges never wrap.
constexpr std::uint32_t saturating_add(std::uint32_t a, std::uint32_t b) noexcept {
  return b > std::numeric_limits<std::uint32_t>::max() - a ? std::numeric_limits<std::uint32_t>::max() : a + b;
}

// a - b, or 0 when b is greater than a.
constexpr std::uint32_t saturating_sub(std::uint32_t a, std::uint32_t b) noexcept { return b > a ? 0 : a - b; }

namespace detail {

// `d` cut toward zero and held to [lo, hi]; NaN gives `lo`. `hi_bound` is the smallest double
// above the target's range (a power of two, so exactly representable), compared before the cast
// so that the cast itself is always in range.
template <class T>
T saturate(double d, T lo, T hi, double lo_bound, double hi_bound) noexcept {
  if (std::isnan(d)) return lo;
  d = std::trunc(d);
  if (d >= hi_bound) return hi;
  if (d <= lo_bound) return lo;
  return static_cast<T>(d);
}

}  // namespace detail

// An unsigned 32-bit offset: fractions cut, NaN and negatives 0, above 4294967295 that value.
inline std::uint32_t saturating_u32(double d) noexcept {
  return detail::saturate<std::uint32_t>(d, 0, std::numeric_limits<std::uint32_t>::max(), 0.0, 4294967296.0);
}

// An unsigned 64-bit count: fractions cut, NaN and negatives 0, from 2^64 on the largest value.
inline std::uint64_t saturating_u64(double d) noexcept {
  return detail::saturate<std::uint64_t>(d, 0, std::numeric_limits<std::uint64_t>::max(), 0.0, 18446744073709551616.0);
}

// A signed 64-bit count: fractions cut, NaN 0, beyond either end of the range that end.
inline std::int64_t saturating_i64(double d) noexcept {
  if (std::isnan(d)) return 0;
  return detail::saturate<std::int64_t>(d, std::numeric_limits<std::int64_t>::min(),
                                        std::numeric_limits<std::int64_t>::max(), -9223372036854775808.0,
                                        9223372036854775808.0);
}

// An index into a list: fractions cut, NaN and negatives 0, huge values the largest index, so
// that a comparison with the list's length then decides.
inline std::size_t saturating_size(double d) noexcept {
  static_assert(sizeof(std::size_t) == sizeof(std::uint64_t), "a 64-bit machine word");
  return static_cast<std::size_t>(saturating_u64(d));
}

}  // namespace fenro::lint
