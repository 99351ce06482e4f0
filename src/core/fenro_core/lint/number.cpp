#include "fenro_core/lint/number.h"

#include <charconv>
#include <cstdint>
#include <limits>

#include "fenro_core/utils/type_text.h"

namespace fenro::lint::number {

namespace {

constexpr bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

constexpr char lower(char c) noexcept { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether a valid decimal literal (sign removed) that does not fit a double lies above the
// range (else below it). The decimal position of its first non-zero digit decides: at most
// -323 for the values that round to zero, at least 309 for those beyond the largest double.
bool overflows(std::string_view digits) noexcept {
  std::int64_t first_nonzero = 0;  // the power of ten of the first non-zero digit, plus one
  bool found = false;
  std::int64_t whole_digits = 0;
  std::int64_t leading_fraction_zeros = 0;
  std::size_t i = 0;
  for (; i < digits.size() && is_digit(digits[i]); ++i) {
    if (!found && digits[i] != '0') found = true;
    if (found) ++whole_digits;
  }
  if (i < digits.size() && digits[i] == '.') {
    for (++i; i < digits.size() && is_digit(digits[i]); ++i) {
      if (found) continue;
      if (digits[i] != '0') {
        found = true;
      } else {
        ++leading_fraction_zeros;
      }
    }
  }
  first_nonzero = whole_digits > 0 ? whole_digits : -leading_fraction_zeros;
  std::int64_t exponent = 0;
  if (i < digits.size() && (digits[i] == 'e' || digits[i] == 'E')) {
    ++i;
    bool negative = false;
    if (i < digits.size() && (digits[i] == '+' || digits[i] == '-')) negative = digits[i++] == '-';
    // Held well inside the 64-bit range: beyond a billion the answer no longer changes.
    constexpr std::int64_t kCap = 1'000'000'000;
    for (; i < digits.size(); ++i) {
      if (exponent < kCap) exponent = exponent * 10 + (digits[i] - '0');
    }
    if (negative) exponent = -exponent;
  }
  return first_nonzero + exponent > 0;
}

}  // namespace

std::optional<double> parse_decimal_f64(std::string_view text) noexcept {
  if (!type_text::is_number_literal(text)) return std::nullopt;
  bool negative = false;
  std::string_view body = text;
  if (body.front() == '+' || body.front() == '-') {
    negative = body.front() == '-';
    body.remove_prefix(1);
  }
  const double sign = negative ? -1.0 : 1.0;
  // The grammar leaves only words or digits here: a letter that starts no exponent is a word.
  char head = lower(body.front());
  if (head == 'i') return sign * std::numeric_limits<double>::infinity();
  if (head == 'n') return std::numeric_limits<double>::quiet_NaN();

  double value = 0;
  auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value, std::chars_format::general);
  if (ec == std::errc::result_out_of_range) {
    return sign * (overflows(body) ? std::numeric_limits<double>::infinity() : 0.0);
  }
  if (ec != std::errc() || end != body.data() + body.size()) return std::nullopt;  // not reached for valid input
  return sign * value;
}

}  // namespace fenro::lint::number
