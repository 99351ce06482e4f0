#pragma once
// Readers of host facts: the entries of LintNode::fields whose keys begin with "__".
//
// A fact of the wrong JSON shape counts as absent, and no reader fails or throws. The readers
// name the conventions every rule shares, so that "set", "a list", "a range" and "an offset"
// mean the same thing everywhere:
//
//   is_true(node, key)             set only when the fact is the JSON true; "true", 1 and
//                                  absence are not set
//   array_fact(node, key)          the fact when it is a JSON array, else null (to tell an
//                                  absent fact from an empty list)
//   strings_of(array)              the string elements in order, others skipped
//   string_list(node, key)         strings_of the fact; empty when absent or not an array
//   nested_string_list(node, key)  an array of arrays of strings: an element that is not an
//                                  array is an empty list, non-strings inside are skipped
//   bool_list(node, key)           every element, true only for the JSON true: the list keeps
//                                  the array's length
//   range_object(value)            {"start", "end"}, both non-negative integers, each kept as
//                                  its low 32 bits; other members ignored
//   range_pair(value)              an array of at least two elements whose first two are
//                                  non-negative integers, each kept as its low 32 bits
//   offset(value)                  any JSON number, fractions cut and clamped to
//                                  0..4294967295 (see saturate.h)
//
// "Non-negative integer" goes by value, as JavaScript sees numbers: 5 and 5.0 are the integer
// 5, 5.5 and -1 are not integers of that kind. A host value therefore reads the same whether it
// came through the JavaScript conversion (which keeps large whole numbers as doubles) or from
// JSON text.
//
// Text views returned here point into the node's fields and live as long as the node.
//
//   if (facts::is_true(call, "__calleeIsAnyType")) return;
//   if (const Json::array_t* parts = facts::array_fact(operand, "__arrayElementTypeTexts")) {
//     std::vector<std::string_view> texts = facts::strings_of(*parts);  ...
//   }
//   TextRange r = facts::range_object_fact(node, "__listRemovalRange").value_or(node.range);
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "fenro_core/lint/types.h"
#include "fenro_core/rpc.h"

namespace fenro::lint::facts {

// The fact `key` is the JSON true.
bool is_true(const LintNode& node, std::string_view key) noexcept;

// The fact `key` when it is an array, else null.
const Json::array_t* array_fact(const LintNode& node, std::string_view key) noexcept;

std::vector<std::string_view> strings_of(const Json::array_t& array);
std::vector<std::string_view> string_list(const LintNode& node, std::string_view key);

std::vector<std::vector<std::string_view>> nested_strings_of(const Json::array_t& array);
std::vector<std::vector<std::string_view>> nested_string_list(const LintNode& node, std::string_view key);

std::vector<bool> bool_list(const LintNode& node, std::string_view key);

// The value when it is a JSON number with a whole, non-negative value, as its low 32 bits
// (4294967296 gives 0, 4294967297 gives 1).
std::optional<std::uint32_t> non_negative_integer_low_u32(const Json& value) noexcept;

std::optional<TextRange> range_object(const Json& value) noexcept;
std::optional<TextRange> range_object_fact(const LintNode& node, std::string_view key) noexcept;

std::optional<TextRange> range_pair(const Json& value) noexcept;
std::optional<TextRange> range_pair_fact(const LintNode& node, std::string_view key) noexcept;

// The value when it is a JSON number, as an offset clamped to 0..4294967295.
std::optional<std::uint32_t> offset(const Json& value) noexcept;
std::optional<std::uint32_t> offset_fact(const LintNode& node, std::string_view key) noexcept;

}  // namespace fenro::lint::facts
