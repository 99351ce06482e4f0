#pragma once
// The promise tasks of FenroApiClient. The "Async" form of an operation hands it to a task
// unless it is one request that the client can start without a waiting thread
// (api_client_started_calls.h): the task's compute step runs the operation on the worker pool
// as the blocking form runs it, and its completion settles the promise on the JavaScript
// thread.
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "fenro_client/api/client.h"
#include "fenro_node/api_client.h"
#include "fenro_node/api_client_op.h"
#include "fenro_node/env_end.h"
#include "fenro_node/js_text.h"
#include "fenro_node/napi.h"
#include "fenro_node/native_class.h"

namespace fenro_node::api_client {

// The promise task of each kind of result.
template <class T>
constexpr const char* task_name();
template <>
constexpr const char* task_name<js_text::JsResult>() { return "JsonApiTask"; }
template <>
constexpr const char* task_name<std::optional<Bytes>>() { return "BinaryApiTask"; }
template <>
constexpr const char* task_name<Unit>() { return "UnitApiTask"; }

// Settles a promise task's promise on the JavaScript thread: rejected with its failure, or
// resolved with what `make` builds (a failure to build it rejects). Nothing leaves it.
template <class Make>
void settle_task(Napi::Env env, const Napi::Promise::Deferred& deferred, const std::optional<Failure>& failure,
                 Make make) {
  guarded(env, [&] {
    Napi::HandleScope scope(env);
    if (failure) {
      deferred.Reject(failure->to_js(env).Value());
      return;
    }
    try {
      deferred.Resolve(make());
    } catch (const Napi::Error& e) {
      deferred.Reject(e.Value());
    }
  });
}

// Runs an operation on the worker pool with its own copies of the client and the registry, and
// settles its promise on the JavaScript thread, unless the environment has ended meanwhile
// (env_end.h): then the outcome is dropped.
template <class Op>
class ApiTask final : public Napi::AsyncWorker {
 public:
  using Value = typename OutcomeValue<std::invoke_result_t<Op&, const Ctx&>>::type;

  ApiTask(Napi::Env env, fenro::ApiClient client, std::shared_ptr<SnapshotRegistry> registry, Op op)
      : Napi::AsyncWorker(env, task_name<Value>()),
        deferred_(Napi::Promise::Deferred::New(env)),
        client_(std::move(client)),
        registry_(std::move(registry)),
        op_(std::move(op)) {
    EnvEnd::of(env).start(env, client_);
  }

  Napi::Promise promise() const { return deferred_.Promise(); }

  void Execute() override {
    try {
      auto outcome = op_(Ctx{client_, registry_});
      if (outcome.ok()) {
        value_.emplace(std::move(outcome).value());
        return;
      }
      failure_.emplace(std::move(outcome).error());
    } catch (const std::exception& e) {
      failure_.emplace(Failure{std::string(e.what())});
    }
  }

  void OnWorkComplete(Napi::Env env, napi_status status) override {
    EnvEnd& end = EnvEnd::of(env);
    end.finish(client_);
    if (status != napi_cancelled && !end.ended(env)) {
      settle_task(env, deferred_, failure_, [&] { return result_to_js(env, std::move(*value_)); });
    }
    Destroy();
  }

 private:
  Napi::Promise::Deferred deferred_;
  fenro::ApiClient client_;
  std::shared_ptr<SnapshotRegistry> registry_;
  Op op_;
  std::optional<Value> value_;
  std::optional<Failure> failure_;
};

}  // namespace fenro_node::api_client
