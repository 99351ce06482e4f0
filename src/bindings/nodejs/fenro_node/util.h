#pragma once
// Conversion at the JavaScript boundary: JavaScript values into JSON values and records, records
// and JSON values back into JavaScript values, and every failure into the JavaScript error the
// caller throws or rejects with.
//
//   auto input = util::from_value<UnsafeTypeFlowInput>(env, info[0]);  // throws on failure
//   return util::to_value(env, response);                              // a record as a JS value
//   throw util::into_napi_error(env, fenro_error);
//
// JavaScript to JSON: null, booleans, finite numbers (whole numbers 0..4294967295 become unsigned
// integers, -2147483648..-1 signed ones, every other number a float), strings, arrays (an
// undefined element or a hole is refused) and other objects by their own enumerable string keys
// (inherited keys never count, so a polluted prototype cannot add options); properties whose
// value is undefined are left out. undefined itself, symbols, functions, externals, bigints,
// NaN and infinities are refused, as are values nested deeper than json::kMaxDepth levels and
// cyclic objects: the error's code is "InvalidArg".
//
// JSON to JavaScript: integers become numbers, except unsigned ones above 2^63-1, which become
// strings of their decimal digits; objects become plain objects whose keys are created as own
// data properties in ascending key order (a "__proto__" key stays a plain key).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "fenro_core/error.h"
#include "fenro_core/record.h"
#include "fenro_core/rpc.h"
#include "fenro_node/napi.h"

namespace fenro_node::util {

// The message of the error for a poisoned snapshot registry lock.
inline constexpr std::string_view kPoisonedLockMessage = "poisoned lock: another task failed inside";
// A failure of a lock whose holder failed inside; see into_napi_error.
struct PoisonedLock {};

// The JavaScript name of a Node-API status, as errors carry it in `code` ("InvalidArg",
// "GenericFailure", ...).
const char* status_code(napi_status status);

// A JavaScript Error whose code is the status's name and whose message is `message`.
Napi::Error status_error(Napi::Env env, napi_status status, std::string_view message);
// A JavaScript Error whose code is "GenericFailure" and whose message is `message`.
Napi::Error generic_failure(Napi::Env env, std::string_view message);

// Turns a failure into the JavaScript error (code "GenericFailure") the caller throws or rejects
// with: a FenroError's display text; a JSON error's message, with " at line L column C" when it
// came from text; the fixed text of a poisoned lock.
Napi::Error into_napi_error(Napi::Env env, const fenro::FenroError& error);
Napi::Error into_napi_error(Napi::Env env, const fenro::JsonError& error);
Napi::Error into_napi_error(Napi::Env env, PoisonedLock);

// JavaScript value to JSON value; throws the "InvalidArg" error for refused values.
fenro::Json to_json(Napi::Env env, Napi::Value value);

// The room a reader of an array makes before it reads the elements: the length itself while it
// is small, a bounded amount beyond. A length says nothing of what an array holds (a sparse
// array, or a Proxy's, claims up to 2^32 - 1 elements), so the room then grows with the
// elements actually read.
inline std::size_t initial_capacity(std::uint32_t length) noexcept { return length < 4096 ? length : 4096; }
// JSON value to JavaScript value.
Napi::Value to_js(Napi::Env env, const fenro::Json& value);

// ---- Records ----

// Reads a record from a JSON value (usable on any thread; the error is a FenroError::Json).
template <class T>
fenro::Result<T> from_value(fenro::Json&& value) {
  return fenro::record::from_value<T>(std::move(value));
}
// Reads a record from a JavaScript argument; throws on failure.
template <class T>
T from_value(Napi::Env env, Napi::Value value) {
  fenro::Result<T> r = from_value<T>(to_json(env, value));
  if (!r.ok()) throw into_napi_error(env, r.error());
  return std::move(r).value();
}

// As from_value, except that an absent value or a JSON null gives the record with every field
// absent, without running the reader.
template <class T>
fenro::Result<T> from_optional_value(std::optional<fenro::Json>&& value) {
  if (!value || value->is_null()) return T{};
  return from_value<T>(std::move(*value));
}
// A missing argument, undefined or null gives the record with every field absent.
template <class T>
T from_optional_value(Napi::Env env, Napi::Value value) {
  if (value.IsEmpty() || value.IsUndefined() || value.IsNull()) return T{};
  return from_value<T>(env, value);
}

// Writes a record (or a list of records, optional ones as null) as a JSON value.
template <class T>
fenro::Json to_value(const T& value) {
  return fenro::record::to_value(value);
}
// Writes a record as a JavaScript value.
template <class T>
Napi::Value to_value(Napi::Env env, const T& value) {
  return to_js(env, fenro::record::to_value(value));
}

// ---- Results ----

// The value of `result`, or the thrown JavaScript error of its failure.
template <class T>
T unwrap(Napi::Env env, fenro::Result<T> result) {
  if (!result.ok()) throw into_napi_error(env, result.error());
  return std::move(result).value();
}
inline void unwrap(Napi::Env env, const fenro::Status& status) {
  if (!status.ok()) throw into_napi_error(env, status.error());
}

}  // namespace fenro_node::util
