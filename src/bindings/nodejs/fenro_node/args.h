#pragma once
// Reading the arguments of a call by position: each reader refuses a value of the wrong kind
// with the binding layer's conversion error, naming the argument and what was found.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "fenro_node/napi.h"

namespace fenro_node::args {

// How a found value is named in the errors: its JavaScript kind, "array" for an array.
const char* kind_of(const Napi::Value& v);

// Whether an optional argument is left out: undefined or null.
inline bool is_absent(const Napi::Value& v) { return v.IsUndefined() || v.IsNull(); }

// A string argument as UTF-8.
std::string string(const Napi::CallbackInfo& info, std::size_t index, const char* what);
// The same for any value (an element of an argument, say).
std::string string_value(Napi::Env env, const Napi::Value& v, const char* what);

// An array of strings; an element that is none is named "<what> element <i>".
std::vector<std::string> string_list(const Napi::CallbackInfo& info, std::size_t index, const char* what);
// As string_list; a missing argument, undefined or null gives the empty list.
std::vector<std::string> optional_string_list(const Napi::CallbackInfo& info, std::size_t index, const char* what);

// The errors of the readers, for readers of other shapes: a value of the wrong kind, and a number
// outside the range `expected` names.
Napi::Error refused(Napi::Env env, napi_status status, const char* expected, const char* what, const Napi::Value& found);
Napi::Error out_of_range(Napi::Env env, const char* expected, const char* what, const Napi::Value& found);

// Whether a number is a whole number from 0 to 4294967295 (NaN is not).
constexpr bool is_u32(double d) noexcept {
  return d >= 0 && d <= 4294967295.0 && static_cast<double>(static_cast<std::uint32_t>(d)) == d;
}

// A whole number from 0 to 4294967295.
std::uint32_t u32_value(Napi::Env env, const Napi::Value& v, const char* what);
std::uint32_t u32(const Napi::CallbackInfo& info, std::size_t index, const char* what);
// As u32; a missing argument, undefined or null gives none.
std::optional<std::uint32_t> optional_u32(const Napi::CallbackInfo& info, std::size_t index, const char* what);

// The bytes of a Uint8Array (a Buffer is one), borrowed for the call. A zero-length or
// detached array gives an empty span, never a null pointer with a length.
std::span<const std::uint8_t> bytes(const Napi::CallbackInfo& info, std::size_t index, const char* what);

}  // namespace fenro_node::args
