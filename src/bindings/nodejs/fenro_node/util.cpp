#include "fenro_node/util.h"

namespace fenro_node::util {

Napi::Error generic_failure(Napi::Env env, std::string_view message) {
  napi_value code = nullptr;
  napi_value msg = nullptr;
  napi_value err = nullptr;
  if (napi_create_string_utf8(env, "GenericFailure", NAPI_AUTO_LENGTH, &code) != napi_ok ||
      napi_create_string_utf8(env, message.data(), message.size(), &msg) != napi_ok ||
      napi_create_error(env, code, msg, &err) != napi_ok) {
    return Napi::Error::New(env);
  }
  return Napi::Error(env, err);
}

Napi::Error into_napi_error(Napi::Env env, const fenro::FenroError& error) {
  return generic_failure(env, error.to_string());
}

}  // namespace fenro_node::util
