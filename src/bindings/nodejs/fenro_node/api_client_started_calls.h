#pragma once
// Started calls: the "Async" form of an operation of one request on a client that pipelines
// (JSON-RPC after the handshake) sends the request and returns its promise, and no thread
// waits for the reply. Whoever reads the reply settles the promise by one of two routes:
// - the JavaScript thread's event loop, which reads the replies itself while calls are in
//   flight (LoopReader), settles each one there and then, inside a callback scope;
// - an outcome that comes anywhere else (read by the transport's reader thread, mostly, or a
//   timeout or failure of the connection) goes to the environment's CompletionHub, whose
//   thread-safe function settles the outcomes waiting there on the JavaScript thread at once.
// A call that cannot be started is settled at once. Every other "Async" form is a promise task
// (api_client_task.h).
#include <uv.h>

#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "fenro_client/api/client.h"
#include "fenro_node/api_client.h"
#include "fenro_node/api_client_op.h"
#include "fenro_node/env_end.h"
#include "fenro_node/js_text.h"
#include "fenro_node/napi.h"

namespace fenro_node::api_client {

class LoopReader;

// The outcome of a started call, waiting to settle its promise on the JavaScript thread; it
// keeps a copy of the client until then, as a promise task does.
struct Settlement {
  napi_deferred deferred = nullptr;
  std::optional<Failure> failure;
  std::variant<js_text::JsResult, std::optional<Bytes>> value;
  std::optional<fenro::ApiClient> keep;
  std::shared_ptr<LoopReader> loop;  // the loop reader that counts the call in flight
};

// Where the outcomes of started calls meet the JavaScript thread: one thread-safe function per
// environment. An outcome that comes while others wait is added to their batch without another
// signal, and the JavaScript thread settles the whole batch at once. The function keeps the
// event loop alive only while calls are in flight, as their promise tasks would. Outcomes
// that come on the JavaScript thread while its event loop reads the replies (LoopReader) are
// settled there and then, without the function.
class CompletionHub {
 public:
  static std::shared_ptr<CompletionHub> of(Napi::Env env);

  // One more call in flight (the JavaScript thread).
  void begin(napi_env env);
  // A call that never started: settled here and now (the JavaScript thread).
  void settle_now(Napi::Env env, Settlement s);
  // Any thread.
  void complete(Settlement s);

  // The JavaScript thread: runs `read` (which completes calls) in a callback scope, settling the
  // calls it completes before the scope closes and their promise reactions run.
  template <class F>
  void settle_inline(napi_env env, F read);

 private:
  void settle_batch(napi_env env, std::vector<Settlement>& batch);
  void end(napi_env env, std::size_t n);
  static void call_js(napi_env env, napi_value, void* context, void*);
  static void finalize(napi_env env, void* data, void*);

  std::mutex mutex_;
  std::vector<Settlement> ready_;
  bool signalled_ = false;
  bool closed_ = false;
  napi_threadsafe_function tsfn_ = nullptr;
  std::size_t in_flight_ = 0;  // the JavaScript thread's count
  napi_async_context async_context_ = nullptr;
  napi_ref async_resource_ = nullptr;
  // Set on the JavaScript thread while its event loop reads replies.
  static thread_local std::vector<Settlement>* inline_batch_;
};

// The JavaScript thread's event loop reads a client's replies while its started calls are in
// flight: it watches the server's stdout, and a reply wakes that thread once and settles its
// promise there, where the transport's reader thread would wake first and then wake the loop.
// The loop reads until the last call in flight has settled (a call started from a promise
// reaction of the last one keeps it reading), or until the connection closes.
class LoopReader : public std::enable_shared_from_this<LoopReader> {
 public:
  LoopReader(fenro::ApiClient client, std::shared_ptr<CompletionHub> hub) : client_(std::move(client)), hub_(std::move(hub)) {}

  // One more call in flight; the loop starts reading when it does not already (the JavaScript
  // thread). When it cannot (the connection is closing), the reader thread stays in charge.
  void begin(napi_env env);
  // A call settled (the JavaScript thread).
  void end();
  // The client closed on the JavaScript thread: the loop stops watching, so that the server's
  // stdout closes with the transport's reader rather than at the loop's next turn.
  void closed() { detach(); }

 private:
  const fenro::JsonRpcConnection& connection() const { return client_.driver().jsonrpc()->connection; }

  void attach(napi_env env);
  void detach();
  static void on_cleanup(void* arg);
  static void free_handle(uv_handle_t* handle);
  static void on_readable(uv_poll_t* handle, int status, int);

  fenro::ApiClient client_;
  std::shared_ptr<CompletionHub> hub_;
  napi_env env_ = nullptr;
  uv_poll_t* poll_ = nullptr;          // while the loop reads
  std::shared_ptr<LoopReader> self_;   // while the loop reads: its handle points here
  std::size_t in_flight_ = 0;
  bool in_callback_ = false;
  bool hooked_ = false;  // the environment's cleanup hook is set
};

// The "Async" form of an operation of one request on a client that pipelines.
template <class Op>
Napi::Value start_call(Napi::Env env, FenroApiClient& self, Op op) {
  using Out = typename Op::Out;
  const fenro::ApiClient& client = *self.client;
  napi_deferred deferred = nullptr;
  napi_value promise = nullptr;
  NAPI_THROW_IF_FAILED(env, napi_create_promise(env, &deferred, &promise), Napi::Value());
  std::shared_ptr<CompletionHub> hub = CompletionHub::of(env);
  if (!self.loop_reader) self.loop_reader = std::make_shared<LoopReader>(client.clone(), hub);
  std::shared_ptr<LoopReader> loop = std::static_pointer_cast<LoopReader>(self.loop_reader);
  hub->begin(env);
  loop->begin(env);
  EnvEnd::of(env).start(env, client);
  // Runs where the reply is read (the event loop, or the transport's reader): the result is
  // turned into its JSON text there.
  std::function<void(fenro::Result<Out>)> done = [hub, deferred, keep = client.clone(), loop](fenro::Result<Out> r) {
    Settlement s{deferred, std::nullopt, js_text::JsResult{}, keep, loop};
    try {
      if (r.ok()) {
        s.value = for_js(std::move(r).value());
      } else {
        s.failure.emplace(Failure{std::move(r).error()});
      }
    } catch (const std::exception& e) {
      s.failure.emplace(Failure{std::string(e.what())});
    }
    hub->complete(std::move(s));
  };
  fenro::Status started = client.start(op.plan(), std::move(done));
  if (!started.ok()) {
    hub->settle_now(env, Settlement{deferred, Failure{std::move(started).error()}, js_text::JsResult{}, client.clone(),
                                    std::move(loop)});
  }
  return Napi::Value(env, promise);
}

}  // namespace fenro_node::api_client
