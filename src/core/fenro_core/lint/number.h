#pragma once
// The value of a numeric literal type text, correctly rounded.
//
// parse_decimal_f64 accepts exactly the texts that the type-text classification takes for
// numbers (type_text::is_number_literal): an optional sign, then "inf", "infinity" or "nan" in
// any letter case, or D, D., D.D or .D (D: ASCII digits) with an optional exponent ("e" or "E",
// optional sign, digits). Everything else gives none: blanks around the text, hexadecimal,
// digit separators, a locale's decimal comma. The value is the double nearest to the decimal
// value (ties to even), whatever the number of digits; a magnitude beyond the double range
// gives a signed infinity (1e400) and one below the smallest subnormal a signed zero (1e-400).
//
//   parse_decimal_f64("-2.5")  -> -2.5      parse_decimal_f64("+.5e1") -> 5
//   parse_decimal_f64("NaN")   -> NaN       parse_decimal_f64("0x10")  -> none
//
// Neither strtod (blanks, hexadecimal, the locale) nor std::from_chars alone (no "+", no value
// when out of range) fits; the grammar is checked first, then from_chars converts.
#include <optional>
#include <string_view>

namespace fenro::lint::number {

std::optional<double> parse_decimal_f64(std::string_view text) noexcept;

}  // namespace fenro::lint::number
