#pragma once
// Conversion at the JavaScript boundary: failures into JavaScript errors, results into values.
#include <string_view>
#include <utility>

#include "fenro_core/error.h"
#include "fenro_node/napi.h"

namespace fenro_node::util {

// A JavaScript Error whose code is "GenericFailure" and whose message is `message`.
Napi::Error generic_failure(Napi::Env env, std::string_view message);

// Turns any failure into the JavaScript error the caller throws or rejects with.
Napi::Error into_napi_error(Napi::Env env, const fenro::FenroError& error);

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
