#pragma once
// What an operation of FenroApiClient is and works with: the client and registry it borrows,
// the value or failure it ends with, its result as a JavaScript value, and the operations that
// the "Async" form may start without a waiting thread (api_client_started_calls.h): those of
// one request and "callJson". The operations themselves and the method table are in
// api_client.cpp.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "fenro_client/api/client.h"
#include "fenro_core/error.h"
#include "fenro_node/api_client.h"
#include "fenro_node/call_json.h"
#include "fenro_node/js_text.h"
#include "fenro_node/list_tape.h"
#include "fenro_node/napi.h"
#include "fenro_node/util.h"

namespace fenro_node::api_client {

using Bytes = std::vector<std::uint8_t>;

// ---- Failures ----

// Why an operation failed: an error of the client, the poisoned registry lock, or a refusal of
// this layer with its own text. JavaScript sees each as an Error with code "GenericFailure".
struct Failure {
  std::variant<fenro::FenroError, util::PoisonedLock, std::string> what;

  Napi::Error to_js(Napi::Env env) const {
    return std::visit(
        [&](const auto& w) -> Napi::Error {
          using W = std::decay_t<decltype(w)>;
          if constexpr (std::is_same_v<W, std::string>) {
            return util::generic_failure(env, w);
          } else {
            return util::into_napi_error(env, w);
          }
        },
        what);
  }
};

struct Unit {};

// A value or a Failure; FENRO_TRY works on both this and fenro::Result inside operations.
template <class T>
class Outcome {
 public:
  Outcome(T value) : v_(std::in_place_index<0>, std::move(value)) {}                            // NOLINT
  Outcome(fenro::FenroError error) : v_(std::in_place_index<1>, Failure{std::move(error)}) {}  // NOLINT
  Outcome(util::PoisonedLock lock) : v_(std::in_place_index<1>, Failure{lock}) {}             // NOLINT
  Outcome(Failure failure) : v_(std::in_place_index<1>, std::move(failure)) {}                // NOLINT

  bool ok() const noexcept { return v_.index() == 0; }
  T&& value() && { return std::get<0>(std::move(v_)); }
  Failure&& error() && { return std::get<1>(std::move(v_)); }
  const Failure& error() const& { return std::get<1>(v_); }

 private:
  std::variant<T, Failure> v_;
};

template <class T>
struct OutcomeValue;
template <class T>
struct OutcomeValue<Outcome<T>> {
  using type = T;
};

// ---- What an operation works with ----

// The client and its registry, borrowed for one operation: from the instance for a blocking
// call, from the task's own copies in a compute step.
struct Ctx {
  const fenro::ApiClient& client;
  const std::shared_ptr<SnapshotRegistry>& registry;
};

// ---- Results as JavaScript values ----

inline Napi::Value result_to_js(Napi::Env env, js_text::JsResult&& value) { return js_text::to_js(env, std::move(value)); }
inline Napi::Value result_to_js(Napi::Env env, std::optional<Bytes>&& bytes) {
  if (!bytes) return env.Null();
  if (bytes->empty()) return Napi::Buffer<std::uint8_t>::New(env, 0);
  return Napi::Buffer<std::uint8_t>::Copy(env, bytes->data(), bytes->size());
}
inline Napi::Value result_to_js(Napi::Env env, Unit) { return env.Undefined(); }

// ---- Operations of one request ----

// What an operation of one request gives JavaScript: bytes stay bytes, anything else goes as
// JSON text.
template <class Out>
using ForJs = std::conditional_t<std::is_same_v<Out, std::optional<Bytes>>, std::optional<Bytes>, js_text::JsResult>;
template <class Out>
ForJs<Out> for_js(Out&& value) {
  if constexpr (std::is_same_v<Out, std::optional<Bytes>>) {
    return std::move(value);
  } else {
    return js_text::of(value);
  }
}

template <class Call>
struct CallOut;
template <class R, class Out>
struct CallOut<fenro::ApiCall<R, Out>> {
  using type = Out;
  // A list read as it is: its reply can stay unread until it is read onto a tape.
  static constexpr bool kUnreadList = std::is_same_v<R, Out> && js_text::detail::IsVector<Out>::value;
};

// An operation of one request: `plan` makes its call (once). The blocking form runs the call;
// the "Async" form starts it when the client pipelines (JSON-RPC after the handshake), and no
// thread waits for the reply, which settles the promise from the transport's reader.
template <class Plan>
struct OneRequest {
  using Call = std::invoke_result_t<Plan&>;
  using Out = typename CallOut<Call>::type;
  Plan plan;
  Outcome<ForJs<Out>> operator()(const Ctx& c) {
    if constexpr (CallOut<Call>::kUnreadList) {
      Call call = plan();
      fenro::ApiCall<fenro::UnreadReply<Out>> unread{std::move(call.method), std::move(call.params)};
      FENRO_TRY(auto reply, c.client.run(std::move(unread)));
      FENRO_TRY(js_text::JsResult result, js_text::of_reply(std::move(reply)));
      return result;
    } else {
      FENRO_TRY(Out out, c.client.run(plan()));
      return for_js(std::move(out));
    }
  }
  bool startable() const noexcept { return true; }
};
template <class Plan>
OneRequest<Plan> one_request(Plan plan) {
  return {std::move(plan)};
}

// "callJson": for the four methods the client answers itself, its composed answer (several
// requests: the "Async" form runs on the worker pool); any other method is one request.
struct CallJsonOp {
  using Out = fenro::Json;
  std::string method;
  std::optional<fenro::Json> params;
  ComposedCall composed = nullptr;

  fenro::ApiCall<fenro::Json> plan() {
    return fenro::ApiClient::raw_json_call(method, params ? std::move(*params) : fenro::Json());
  }
  bool startable() const noexcept { return composed == nullptr; }
  Outcome<js_text::JsResult> operator()(const Ctx& c) {
    if (composed) {
      FENRO_TRY(fenro::Json answer, composed(c.client, std::move(params)));
      return js_text::of(answer);
    }
    FENRO_TRY(fenro::Json result, c.client.run(plan()));
    return js_text::of(result);
  }
};

// The operations that the "Async" form may start (start_call) rather than hand to a task,
// when they are startable().
template <class Op>
inline constexpr bool kOneRequest = false;
template <class Plan>
inline constexpr bool kOneRequest<OneRequest<Plan>> = true;
template <>
inline constexpr bool kOneRequest<CallJsonOp> = true;

}  // namespace fenro_node::api_client
