/*
 * Reads handles out of JSON values as text and splits a node handle's text into three bounded
 * numbers and a path. The two JSON readers differ only in whether they accept integers, and both
 * report a wrong type through their result. The node parser cuts the text first and checks all the
 * pieces together, so each failure yields the same error holding the whole text.
 */
#include "fenro_client/api/handles.h"

#include <limits>
#include <optional>

namespace fenro::handles {

namespace {

constexpr std::string_view kNumericExpecting = "a string or non-negative integer handle";

// One or more ASCII digits, optionally after a single "+", at most `max`.
std::optional<std::uint32_t> parse_offset(std::string_view piece, std::uint32_t max) {
  // "+12" reads as 12, but "+" alone and "++1" are refused.
  if (!piece.empty() && piece.front() == '+') piece.remove_prefix(1);
  if (piece.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : piece) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > max) return std::nullopt;  // also keeps any number of digits from overflowing
  }
  return static_cast<std::uint32_t>(value);
}

}  // namespace

Result<SmallString> deserialize_string_or_number_handle(Json&& value) {
  switch (value.type()) {
    case Json::value_t::string: return SmallString(value.get_ref<const std::string&>());
    case Json::value_t::number_unsigned: return SmallString(std::to_string(value.get<std::uint64_t>()));
    case Json::value_t::number_integer: {
      auto i = value.get<std::int64_t>();
      if (i < 0) return record::invalid_value(value, kNumericExpecting);
      return SmallString(std::to_string(i));
    }
    default: return record::invalid_type(value, kNumericExpecting);
  }
}

Result<SmallString> deserialize_string_handle(Json&& value) {
  if (!value.is_string()) return record::invalid_type(value, "a string");
  return SmallString(value.get_ref<const std::string&>());
}

Result<ParsedNodeHandle> parse_node_handle(std::string_view text) {
  auto invalid = [&] { return FenroError::invalid_handle(SmallString(text)); };
  std::string_view rest = text;
  std::string_view pieces[3];
  // Only the first three dots separate, so the path may hold dots: "10.25.80./a/b.ts" gives 10,
  // 25, 80 and "/a/b.ts".
  for (auto& piece : pieces) {
    auto dot = rest.find('.');
    if (dot == std::string_view::npos) return invalid();
    piece = rest.substr(0, dot);
    rest.remove_prefix(dot + 1);
  }
  auto pos = parse_offset(pieces[0], std::numeric_limits<std::uint32_t>::max());
  auto end = parse_offset(pieces[1], std::numeric_limits<std::uint32_t>::max());
  auto kind = parse_offset(pieces[2], std::numeric_limits<std::uint16_t>::max());
  // An empty range (end equal to pos) is accepted. The kind was limited to 65535 above, so the
  // narrowing below loses nothing.
  if (!pos || !end || !kind || rest.empty() || *end < *pos) return invalid();
  return ParsedNodeHandle{*pos, *end, static_cast<std::uint16_t>(*kind), SmallString(rest)};
}

}  // namespace fenro::handles
