/*
 * Turns the positional arguments of a native call into C++ values, or throws an error that names
 * the argument and what was expected and found. The string and number readers fetch the value at
 * an index and pass it to a reader of single values, which the list reader uses for its elements
 * too. The optional readers test for absence first and then hand over to the required ones, so
 * both give the same errors for a wrong value.
 */
#include "fenro_node/args.h"


#include "fenro_node/util.h"

namespace fenro_node::args {

const char* kind_of(const Napi::Value& v) {
  switch (v.Type()) {
    case napi_undefined: return "undefined";
    case napi_null: return "null";
    case napi_boolean: return "boolean";
    case napi_number: return "number";
    case napi_string: return "string";
    case napi_symbol: return "symbol";
    // Node-API types an array as an object, so the array test is needed to tell them apart. A
    // typed array is no array here and is named "object".
    case napi_object: return v.IsArray() ? "array" : "object";
    case napi_function: return "function";
    case napi_external: return "external";
    case napi_bigint: return "bigint";
  }
  return "value";
}

Napi::Error refused(Napi::Env env, napi_status status, const char* expected, const char* what, const Napi::Value& found) {
  return util::status_error(env, status, std::string("expected ") + expected + " for " + what + ", found " + kind_of(found));
}

// Shows the value itself instead of its kind, as the kind was right: 1.5 for "position" gives
// "expected an unsigned 32-bit integer for position, found 1.5".
Napi::Error out_of_range(Napi::Env env, const char* expected, const char* what, const Napi::Value& found) {
  return util::status_error(env, napi_invalid_arg,
                            std::string("expected ") + expected + " for " + what + ", found " + found.ToString().Utf8Value());
}

std::string string_value(Napi::Env env, const Napi::Value& v, const char* what) {
  if (!v.IsString()) throw refused(env, napi_string_expected, "a string", what, v);
  return v.As<Napi::String>().Utf8Value();
}

std::string string(const Napi::CallbackInfo& info, std::size_t index, const char* what) {
  return string_value(info.Env(), info[index], what);
}

std::vector<std::string> string_list(const Napi::CallbackInfo& info, std::size_t index, const char* what) {
  Napi::Value v = info[index];
  if (!v.IsArray()) throw refused(info.Env(), napi_array_expected, "an array of strings", what, v);
  Napi::Array array = v.As<Napi::Array>();
  std::uint32_t n = array.Length();
  std::vector<std::string> out;
  // The length alone proves little: new Array(4294967295) has that length and no elements. The
  // reservation is only a start, since push_back grows the vector as needed.
  out.reserve(util::initial_capacity(n));
  for (std::uint32_t i = 0; i < n; ++i) {
    // A hole in a sparse array reads as undefined and is refused like any other element that is no
    // string.
    std::string element_what = std::string(what) + " element " + std::to_string(i);
    out.push_back(string_value(info.Env(), array.Get(i), element_what.c_str()));
  }
  return out;
}

std::vector<std::string> optional_string_list(const Napi::CallbackInfo& info, std::size_t index, const char* what) {
  Napi::Value v = info[index];
  if (is_absent(v)) return {};
  return string_list(info, index, what);
}

std::uint32_t u32_value(Napi::Env env, const Napi::Value& v, const char* what) {
  if (!v.IsNumber()) throw refused(env, napi_number_expected, "a number", what, v);
  double d = v.As<Napi::Number>().DoubleValue();
  // The range test has to come before the cast, which is undefined for a double that does not fit.
  // 4294967295 passes; -1, 1.5, 4294967296 and NaN are refused.
  if (!is_u32(d)) throw out_of_range(env, "an unsigned 32-bit integer", what, v);
  return static_cast<std::uint32_t>(d);
}

std::uint32_t u32(const Napi::CallbackInfo& info, std::size_t index, const char* what) {
  return u32_value(info.Env(), info[index], what);
}

std::optional<std::uint32_t> optional_u32(const Napi::CallbackInfo& info, std::size_t index, const char* what) {
  Napi::Value v = info[index];
  // Only undefined and null count as absent, so a given 0 comes back as a value of 0.
  if (is_absent(v)) return std::nullopt;
  return u32(info, index, what);
}

std::span<const std::uint8_t> bytes(const Napi::CallbackInfo& info, std::size_t index, const char* what) {
  Napi::Value v = info[index];
  // The element type is asked only once the value is known to be a typed array. The match is
  // exact: a Uint8ClampedArray, a DataView or a bare ArrayBuffer is refused.
  if (!v.IsTypedArray() || v.As<Napi::TypedArray>().TypedArrayType() != napi_uint8_array) {
    throw refused(info.Env(), napi_invalid_arg, "a Uint8Array", what, v);
  }
  napi_typedarray_type type;
  std::size_t length = 0;
  void* data = nullptr;
  napi_value buffer = nullptr;
  std::size_t offset = 0;
  // The data pointer already includes the view's byte offset, so the offset must not be added
  // again.
  napi_status status = napi_get_typedarray_info(info.Env(), v, &type, &length, &data, &buffer, &offset);
  if (status != napi_ok) throw util::status_error(info.Env(), status, std::string("cannot read the bytes of ") + what);
  if (data == nullptr || length == 0) return {};
  return {static_cast<const std::uint8_t*>(data), length};
}

}  // namespace fenro_node::args
