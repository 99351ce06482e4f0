#pragma once
// The arguments of a FenroApiClient method, read in declared order by the function that makes
// its operation (api_client.cpp).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fenro_core/json.h"
#include "fenro_node/args.h"
#include "fenro_node/napi.h"
#include "fenro_node/util.h"

namespace fenro_node::api_client {

// Reads a call's arguments in declared order; every refusal is thrown with the binding layer's
// conversion error naming the argument and what was found.
// Read each argument into a local before capturing it in the operation's closure: the order in
// which a lambda's init-captures are initialised is unspecified.
class Args {
 public:
  explicit Args(const Napi::CallbackInfo& info) : info_(info) {}

  std::string string(const char* what) { return args::string_value(info_.Env(), next(), what); }
  std::optional<std::string> optional_string(const char* what) {
    if (args::is_absent(info_[index_])) return skip<std::string>();
    return string(what);
  }
  std::uint32_t u32(const char* what) { return to_u32(next(), what); }
  std::optional<std::uint32_t> optional_u32(const char* what) {
    if (args::is_absent(info_[index_])) return skip<std::uint32_t>();
    return u32(what);
  }
  std::optional<std::int32_t> optional_i32(const char* what) {
    if (args::is_absent(info_[index_])) return skip<std::int32_t>();
    Napi::Value v = next();
    if (!v.IsNumber()) throw refused(napi_number_expected, "a number", what, v);
    double d = v.As<Napi::Number>().DoubleValue();
    if (!(d >= -2147483648.0 && d <= 2147483647.0) || std::floor(d) != d) {
      throw out_of_range("a signed 32-bit integer", what, v);
    }
    return static_cast<std::int32_t>(d);
  }
  std::vector<std::uint32_t> u32_list(const char* what) {
    Napi::Value v = next();
    if (!v.IsArray()) throw refused(napi_array_expected, "an array of numbers", what, v);
    Napi::Array array = v.As<Napi::Array>();
    std::uint32_t n = array.Length();
    std::vector<std::uint32_t> out;
    out.reserve(util::initial_capacity(n));
    for (std::uint32_t i = 0; i < n; ++i) {
      Napi::Value e = array.Get(i);
      // The common case in one call; the element's name is made only for its error.
      double d = 0;
      if (napi_get_value_double(info_.Env(), e, &d) == napi_ok && args::is_u32(d)) {
        out.push_back(static_cast<std::uint32_t>(d));
        continue;
      }
      std::string element = std::string(what) + " element " + std::to_string(i);
      out.push_back(to_u32(e, element.c_str()));
    }
    return out;
  }
  // A free JSON argument: undefined or null is absent.
  std::optional<fenro::Json> json() {
    Napi::Value v = next();
    if (args::is_absent(v)) return std::nullopt;
    return util::to_json(info_.Env(), v);
  }

 private:
  Napi::Value next() { return info_[index_++]; }
  template <class T>
  std::optional<T> skip() {
    ++index_;
    return std::nullopt;
  }
  std::uint32_t to_u32(const Napi::Value& v, const char* what) { return args::u32_value(info_.Env(), v, what); }
  Napi::Error refused(napi_status status, const char* expected, const char* what, const Napi::Value& found) const {
    return args::refused(info_.Env(), status, expected, what, found);
  }
  Napi::Error out_of_range(const char* expected, const char* what, const Napi::Value& found) const {
    return args::out_of_range(info_.Env(), expected, what, found);
  }

  const Napi::CallbackInfo& info_;
  std::size_t index_ = 0;
};

}  // namespace fenro_node::api_client
