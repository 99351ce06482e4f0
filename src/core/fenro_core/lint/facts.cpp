/*
 * Turns loosely typed JSON facts on a node into C++ values, testing the JSON type before each
 * typed access. The readers ending in `_fact` look the key up on the node and pass the value to
 * the reader of the same name, and the list readers start from array_fact in the same way. Both
 * range readers take their numbers through non_negative_integer_low_u32, which rejects negatives
 * and fractions, while offset clamps them instead. Texts come back as views into the node's own
 * JSON, so nothing is copied.
 */
#include "fenro_core/lint/facts.h"

#include <cmath>
#include <limits>

#include "fenro_core/lint/saturate.h"

namespace fenro::lint::facts {

namespace {

// Null stands both for a value that is no object and for an object without the key, so
// range_object needs one test for the two cases.
const Json* member(const Json& object, std::string_view key) noexcept {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

}  // namespace

bool is_true(const LintNode& node, std::string_view key) noexcept {
  const Json* v = node.field(key);
  return v && v->is_boolean() && v->get<bool>();
}

const Json::array_t* array_fact(const LintNode& node, std::string_view key) noexcept {
  const Json* v = node.field(key);
  // The type test has to come first: get_ref throws on a mismatch, and a throw out of a noexcept
  // function ends the process.
  return v && v->is_array() ? &v->get_ref<const Json::array_t&>() : nullptr;
}

std::vector<std::string_view> strings_of(const Json::array_t& array) {
  std::vector<std::string_view> out;
  out.reserve(array.size());
  for (const Json& e : array) {
    // Skipping closes the gap, so positions can shift: ["a", 1, "b"] gives "b" at index 1. Do not
    // pair this list by index with one that keeps the array's length.
    if (e.is_string()) out.emplace_back(e.get_ref<const std::string&>());
  }
  return out;
}

std::vector<std::string_view> string_list(const LintNode& node, std::string_view key) {
  const Json::array_t* array = array_fact(node, key);
  return array ? strings_of(*array) : std::vector<std::string_view>();
}

std::vector<std::vector<std::string_view>> nested_strings_of(const Json::array_t& array) {
  std::vector<std::vector<std::string_view>> out;
  out.reserve(array.size());
  for (const Json& e : array) {
    // A non-array element still takes its slot, so outer indexes match the JSON: [["a"], 5, ["b",
    // 2]] gives {"a"}, {}, {"b"}.
    out.push_back(e.is_array() ? strings_of(e.get_ref<const Json::array_t&>()) : std::vector<std::string_view>());
  }
  return out;
}

std::vector<std::vector<std::string_view>> nested_string_list(const LintNode& node, std::string_view key) {
  const Json::array_t* array = array_fact(node, key);
  return array ? nested_strings_of(*array) : std::vector<std::vector<std::string_view>>();
}

std::vector<bool> bool_list(const LintNode& node, std::string_view key) {
  std::vector<bool> out;
  const Json::array_t* array = array_fact(node, key);
  if (!array) return out;
  out.reserve(array->size());
  for (const Json& e : *array) out.push_back(e.is_boolean() && e.get<bool>());
  return out;
}

std::optional<std::uint32_t> non_negative_integer_low_u32(const Json& value) noexcept {
  switch (value.type()) {
    case Json::value_t::number_unsigned: return static_cast<std::uint32_t>(value.get<std::uint64_t>());
    // A whole non-negative number can also be stored as signed, so the sign is tested here rather
    // than taken from the storage type.
    case Json::value_t::number_integer: {
      std::int64_t i = value.get<std::int64_t>();
      if (i < 0) return std::nullopt;
      return static_cast<std::uint32_t>(static_cast<std::uint64_t>(i));
    }
    case Json::value_t::number_float: {
      double d = value.get<double>();
      // Infinity equals its own trunc, so it needs the isfinite test; fmod would make it NaN, and
      // casting that to an integer is undefined.
      if (!std::isfinite(d) || d < 0 || d != std::trunc(d)) return std::nullopt;
      // fmod of a whole double by a power of two is exact, and below 2^32.
      return static_cast<std::uint32_t>(std::fmod(d, 4294967296.0));
    }
    default: return std::nullopt;
  }
}

std::optional<TextRange> range_object(const Json& value) noexcept {
  const Json* start = member(value, "start");
  const Json* end = member(value, "end");
  if (!start || !end) return std::nullopt;
  auto s = non_negative_integer_low_u32(*start);
  auto e = non_negative_integer_low_u32(*end);
  if (!s || !e) return std::nullopt;
  // The order of the two ends is not checked: {"start": 7, "end": 3} passes through as 7 and 3.
  return TextRange{*s, *e};
}

std::optional<TextRange> range_object_fact(const LintNode& node, std::string_view key) noexcept {
  const Json* v = node.field(key);
  return v ? range_object(*v) : std::nullopt;
}

std::optional<TextRange> range_pair(const Json& value) noexcept {
  // The size test guards the unchecked indexing below. Elements after the second are ignored, so
  // [3, 9, "x"] gives 3 and 9.
  if (!value.is_array() || value.size() < 2) return std::nullopt;
  const auto& array = value.get_ref<const Json::array_t&>();
  auto s = non_negative_integer_low_u32(array[0]);
  auto e = non_negative_integer_low_u32(array[1]);
  if (!s || !e) return std::nullopt;
  return TextRange{*s, *e};
}

std::optional<TextRange> range_pair_fact(const LintNode& node, std::string_view key) noexcept {
  const Json* v = node.field(key);
  return v ? range_pair(*v) : std::nullopt;
}

// Differs from the range readers on large and negative numbers: 4294967297 becomes 4294967295 here
// but 1 there, and -3 becomes 0 here but makes a range absent.
std::optional<std::uint32_t> offset(const Json& value) noexcept {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint32_t>::max();
  switch (value.type()) {
    case Json::value_t::number_unsigned: {
      std::uint64_t u = value.get<std::uint64_t>();
      return static_cast<std::uint32_t>(u > kMax ? kMax : u);
    }
    case Json::value_t::number_integer: {
      std::int64_t i = value.get<std::int64_t>();
      if (i < 0) return 0u;
      // The value is known to be non-negative here, so the unsigned cast keeps it. Comparing in 64
      // bits before narrowing is what makes this a clamp and not a wrap.
      return static_cast<std::uint32_t>(static_cast<std::uint64_t>(i) > kMax ? kMax : static_cast<std::uint64_t>(i));
    }
    case Json::value_t::number_float: return saturating_u32(value.get<double>());
    default: return std::nullopt;
  }
}

std::optional<std::uint32_t> offset_fact(const LintNode& node, std::string_view key) noexcept {
  const Json* v = node.field(key);
  return v ? offset(*v) : std::nullopt;
}

}  // namespace fenro::lint::facts
