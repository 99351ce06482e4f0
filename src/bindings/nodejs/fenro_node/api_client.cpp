#include "fenro_node/api_client.h"

#include <unistd.h>
#include <uv.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <iterator>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "fenro_client/api/changes.h"
#include "fenro_client/api/requests_symbols.h"
#include "fenro_client/api/responses.h"
#include "fenro_client/api/source_file.h"
#include "fenro_client/api/source_range.h"
#include "fenro_node/args.h"
#include "fenro_node/env_end.h"
#include "fenro_node/js_text.h"
#include "fenro_node/list_tape.h"
#include "fenro_node/module_data.h"
#include "fenro_node/call_json.h"
#include "fenro_node/util.h"

namespace fenro_node {

using fenro::Json;
using fenro::NodeHandle;
using fenro::ProjectHandle;
using fenro::SnapshotHandle;
using fenro::SymbolHandle;
using fenro::TypeHandle;
using fenro::ApiClient;
using fenro::ApiSpawnConfig;
using fenro::ApiTransportMode;
using fenro::ManagedSnapshot;
using Bytes = std::vector<std::uint8_t>;
using js_text::JsResult;

// ---- Spawn configuration ----

namespace util {

namespace {

std::chrono::nanoseconds from_millis(std::uint64_t ms) {
  // Whole seconds and the nanoseconds of the rest, saturating far beyond any useful timeout.
  constexpr std::uint64_t kMaxSeconds = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max() / 1000000000);
  std::uint64_t seconds = ms / 1000;
  if (seconds >= kMaxSeconds) return std::chrono::nanoseconds::max();
  return std::chrono::seconds(static_cast<std::int64_t>(seconds)) +
         std::chrono::nanoseconds(static_cast<std::int64_t>((ms % 1000) * 1000000));
}

std::string current_directory() {
  std::string buf(256, '\0');
  for (;;) {
    if (::getcwd(buf.data(), buf.size()) != nullptr) {
      buf.resize(std::char_traits<char>::length(buf.c_str()));
      return buf;
    }
    if (errno != ERANGE || buf.size() > (1u << 20)) return ".";
    buf.resize(buf.size() * 2);
  }
}

}  // namespace

fenro::Result<ApiSpawnConfig> build_spawn_config(SpawnOptions options) {
  ApiSpawnConfig config;
  config.command.program = std::move(options.executable);
  config.command.working_directory = current_directory();
  if (options.cwd) config.command.working_directory = std::move(*options.cwd);
  if (options.mode) {
    if (*options.mode == "jsonrpc") {
      config.mode = ApiTransportMode::JsonRpc;
    } else if (*options.mode == "msgpack") {
      config.mode = ApiTransportMode::Msgpack;
    } else {
      return fenro::FenroError::json("unknown fenro api mode")
          .with_cause(fenro::json::dump(fenro::Json(*options.mode)) + R"( is neither "jsonrpc" nor "msgpack")");
    }
  }
  if (options.request_timeout_ms) config.request_timeout = from_millis(*options.request_timeout_ms);
  if (options.shutdown_timeout_ms) config.shutdown_timeout = from_millis(*options.shutdown_timeout_ms);
  if (options.outbound_capacity) config.outbound_capacity = std::max<std::size_t>(options.outbound_capacity->value, 1);
  config.release_queue_capacity = 256;
  if (options.allow_unstable_upstream_calls) config.allow_unstable_upstream_calls = *options.allow_unstable_upstream_calls;
  if (options.run_external_code) config.run_external_code = *options.run_external_code;
  return config;
}

}  // namespace util

namespace api_client {

Json release_handle_params(std::string_view handle) {
  Json params = Json::object();
  params["handle"] = std::string(handle);
  if (handle.empty() || (handle.size() > 1 && handle[0] == '0')) return params;
  std::uint64_t value = 0;
  for (char ch : handle) {
    if (ch < '0' || ch > '9') return params;
  }
  for (char ch : handle) {
    auto digit = static_cast<std::uint64_t>(ch - '0');
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return params;
    value = value * 10 + digit;
  }
  params["snapshot"] = value;
  return params;
}

namespace {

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
  const ApiClient& client;
  const std::shared_ptr<SnapshotRegistry>& registry;
};

// ---- Arguments ----

bool is_absent(const Napi::Value& v) { return v.IsUndefined() || v.IsNull(); }

// Reads a call's arguments in declared order; every refusal is thrown with the binding layer's
// conversion error naming the argument and what was found.
// Read each argument into a local before capturing it in the operation's closure: the order in
// which a lambda's init-captures are initialised is unspecified.
class Args {
 public:
  explicit Args(const Napi::CallbackInfo& info) : info_(info) {}

  std::string string(const char* what) { return args::string_value(info_.Env(), next(), what); }
  std::optional<std::string> optional_string(const char* what) {
    if (is_absent(info_[index_])) return skip<std::string>();
    return string(what);
  }
  std::uint32_t u32(const char* what) { return to_u32(next(), what); }
  std::optional<std::uint32_t> optional_u32(const char* what) {
    if (is_absent(info_[index_])) return skip<std::uint32_t>();
    return u32(what);
  }
  std::optional<std::int32_t> optional_i32(const char* what) {
    if (is_absent(info_[index_])) return skip<std::int32_t>();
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
  std::optional<Json> json() {
    Napi::Value v = next();
    if (is_absent(v)) return std::nullopt;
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

// ---- Results as JavaScript values ----

Napi::Value result_to_js(Napi::Env env, JsResult&& value) { return js_text::to_js(env, std::move(value)); }
Napi::Value result_to_js(Napi::Env env, std::optional<Bytes>&& bytes) {
  if (!bytes) return env.Null();
  if (bytes->empty()) return Napi::Buffer<std::uint8_t>::New(env, 0);
  return Napi::Buffer<std::uint8_t>::Copy(env, bytes->data(), bytes->size());
}
Napi::Value result_to_js(Napi::Env env, Unit) { return env.Undefined(); }

// The promise task of each kind of result.
template <class T>
constexpr const char* task_name();
template <>
constexpr const char* task_name<JsResult>() { return "JsonApiTask"; }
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

  ApiTask(Napi::Env env, ApiClient client, std::shared_ptr<SnapshotRegistry> registry, Op op)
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
  ApiClient client_;
  std::shared_ptr<SnapshotRegistry> registry_;
  Op op_;
  std::optional<Value> value_;
  std::optional<Failure> failure_;
};

// ---- Operations of one request ----

// What an operation of one request gives JavaScript: bytes stay bytes, anything else goes as
// JSON text.
template <class Out>
using ForJs = std::conditional_t<std::is_same_v<Out, std::optional<Bytes>>, std::optional<Bytes>, JsResult>;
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
      FENRO_TRY(JsResult result, js_text::of_reply(std::move(reply)));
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
  using Out = Json;
  std::string method;
  std::optional<Json> params;
  api_client::ComposedCall composed = nullptr;

  fenro::ApiCall<Json> plan() { return ApiClient::raw_json_call(method, params ? std::move(*params) : Json()); }
  bool startable() const noexcept { return composed == nullptr; }
  Outcome<JsResult> operator()(const Ctx& c) {
    if (composed) {
      FENRO_TRY(Json answer, composed(c.client, std::move(params)));
      return js_text::of(answer);
    }
    FENRO_TRY(Json result, c.client.run(plan()));
    return js_text::of(result);
  }
};

template <class Op>
inline constexpr bool kOneRequest = false;
template <class Plan>
inline constexpr bool kOneRequest<OneRequest<Plan>> = true;
template <>
inline constexpr bool kOneRequest<CallJsonOp> = true;

class LoopReader;

// The outcome of a started call, waiting to settle its promise on the JavaScript thread; it
// keeps a copy of the client until then, as a promise task does.
struct Settlement {
  napi_deferred deferred = nullptr;
  std::optional<Failure> failure;
  std::variant<JsResult, std::optional<Bytes>> value;
  std::optional<ApiClient> keep;
  std::shared_ptr<LoopReader> loop;  // the loop reader that counts the call in flight
};

void settle(Napi::Env env, Settlement& s) {
  Napi::HandleScope scope(env);
  if (s.failure) {
    napi_reject_deferred(env, s.deferred, s.failure->to_js(env).Value());
    return;
  }
  try {
    Napi::Value value = std::visit([&](auto& v) { return result_to_js(env, std::move(v)); }, s.value);
    napi_resolve_deferred(env, s.deferred, value);
  } catch (const Napi::Error& e) {
    napi_reject_deferred(env, s.deferred, e.Value());
  }
}

// Where the outcomes of started calls meet the JavaScript thread: one thread-safe function per
// environment. An outcome that comes while others wait is added to their batch without another
// signal, and the JavaScript thread settles the whole batch at once. The function keeps the
// event loop alive only while calls are in flight, as their promise tasks would. Outcomes
// that come on the JavaScript thread while its event loop reads the replies (LoopReader) are
// settled there and then, without the function.
class CompletionHub {
 public:
  static std::shared_ptr<CompletionHub> of(Napi::Env env) {
    ModuleData& data = ModuleData::of(env);
    if (!data.api_completions) {
      auto hub = std::make_shared<CompletionHub>();
      // The function's context owns a reference, given back when the function is finalised
      // (at the latest when the environment ends), after its last call.
      auto* context = new std::shared_ptr<CompletionHub>(hub);
      napi_value name = Napi::String::New(env, "FenroApiCompletions");
      napi_status status = napi_create_threadsafe_function(env, nullptr, nullptr, name, 0, 1, context, &finalize,
                                                           context, &call_js, &hub->tsfn_);
      if (status != napi_ok) {
        delete context;
        NAPI_THROW_IF_FAILED(env, status, nullptr);
      }
      napi_unref_threadsafe_function(env, hub->tsfn_);
      // The async context of the settlements made by the event loop's reading: their promise
      // reactions run when its callback scope closes.
      napi_value resource = Napi::Object::New(env);
      NAPI_THROW_IF_FAILED(env, napi_async_init(env, resource, name, &hub->async_context_), nullptr);
      NAPI_THROW_IF_FAILED(env, napi_create_reference(env, resource, 1, &hub->async_resource_), nullptr);
      data.api_completions = hub;
    }
    return std::static_pointer_cast<CompletionHub>(data.api_completions);
  }

  // One more call in flight (the JavaScript thread).
  void begin(napi_env env) {
    if (in_flight_++ == 0) napi_ref_threadsafe_function(env, tsfn_);
  }
  // A call that never started: settled here and now (the JavaScript thread).
  void settle_now(Napi::Env env, Settlement s) {
    std::vector<Settlement> one;
    one.push_back(std::move(s));
    settle_batch(env, one);
  }
  // Any thread.
  void complete(Settlement s) {
    if (inline_batch_) {
      inline_batch_->push_back(std::move(s));
      return;
    }
    std::lock_guard lock(mutex_);
    if (closed_) return;  // the environment is gone: nobody is left to settle
    ready_.push_back(std::move(s));
    if (signalled_) return;
    signalled_ = napi_call_threadsafe_function(tsfn_, nullptr, napi_tsfn_nonblocking) == napi_ok;
  }

  // The JavaScript thread: runs `read` (which completes calls) in a callback scope, settling the
  // calls it completes before the scope closes and their promise reactions run.
  template <class F>
  void settle_inline(napi_env env, F read) {
    std::vector<Settlement> batch;
    napi_handle_scope handles = nullptr;
    napi_callback_scope scope = nullptr;
    if (napi_open_handle_scope(env, &handles) != napi_ok) return;
    napi_value resource = nullptr;
    if (napi_get_reference_value(env, async_resource_, &resource) == napi_ok &&
        napi_open_callback_scope(env, resource, async_context_, &scope) == napi_ok) {
      inline_batch_ = &batch;
      read();
      inline_batch_ = nullptr;
      settle_batch(env, batch);
      napi_close_callback_scope(env, scope);
    }
    napi_close_handle_scope(env, handles);
  }

 private:
  void settle_batch(napi_env env, std::vector<Settlement>& batch);

  void end(napi_env env, std::size_t n) {
    in_flight_ -= n;
    if (in_flight_ == 0) napi_unref_threadsafe_function(env, tsfn_);
  }

  static void call_js(napi_env env, napi_value, void* context, void*) {
    if (!env) return;  // the function is being torn down
    CompletionHub& hub = **static_cast<std::shared_ptr<CompletionHub>*>(context);
    std::vector<Settlement> batch;
    {
      std::lock_guard lock(hub.mutex_);
      batch.swap(hub.ready_);
      hub.signalled_ = false;
    }
    hub.settle_batch(env, batch);
  }

  static void finalize(napi_env env, void* data, void*) {
    auto* context = static_cast<std::shared_ptr<CompletionHub>*>(data);
    std::vector<Settlement> dropped;
    {
      std::lock_guard lock((*context)->mutex_);
      (*context)->closed_ = true;
      dropped.swap((*context)->ready_);
    }
    if (env) {
      if ((*context)->async_context_) napi_async_destroy(env, (*context)->async_context_);
      if ((*context)->async_resource_) napi_delete_reference(env, (*context)->async_resource_);
    }
    delete context;
  }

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

thread_local std::vector<Settlement>* CompletionHub::inline_batch_ = nullptr;

// The JavaScript thread's event loop reads a client's replies while its started calls are in
// flight: it watches the server's stdout, and a reply wakes that thread once and settles its
// promise there, where the transport's reader thread would wake first and then wake the loop.
// The loop reads until the last call in flight has settled (a call started from a promise
// reaction of the last one keeps it reading), or until the connection closes.
class LoopReader : public std::enable_shared_from_this<LoopReader> {
 public:
  LoopReader(ApiClient client, std::shared_ptr<CompletionHub> hub) : client_(std::move(client)), hub_(std::move(hub)) {}

  // One more call in flight; the loop starts reading when it does not already (the JavaScript
  // thread). When it cannot (the connection is closing), the reader thread stays in charge.
  void begin(napi_env env) {
    ++in_flight_;
    if (!poll_) attach(env);
  }
  // A call settled (the JavaScript thread).
  void end() {
    if (in_flight_ > 0) --in_flight_;
    if (in_flight_ == 0 && !in_callback_) detach();
  }
  // The client closed on the JavaScript thread: the loop stops watching, so that the server's
  // stdout closes with the transport's reader rather than at the loop's next turn.
  void closed() { detach(); }

 private:
  const fenro::JsonRpcConnection& connection() const { return client_.driver().jsonrpc()->connection; }

  void attach(napi_env env) {
    std::optional<int> fd = connection().attach_loop_reader();
    if (!fd) return;
    uv_loop_t* loop = nullptr;
    auto* poll = new uv_poll_t;
    if (napi_get_uv_event_loop(env, &loop) != napi_ok || uv_poll_init(loop, poll, *fd) != 0) {
      delete poll;
      connection().detach_loop_reader();
      return;
    }
    poll->data = this;
    if (uv_poll_start(poll, UV_READABLE, &on_readable) != 0) {
      uv_close(reinterpret_cast<uv_handle_t*>(poll), &free_handle);
      connection().detach_loop_reader();
      return;
    }
    env_ = env;
    poll_ = poll;
    self_ = shared_from_this();
    // An environment that ends with calls in flight (a worker thread stopped) closes the
    // handle before its loop closes.
    hooked_ = napi_add_env_cleanup_hook(env, &on_cleanup, this) == napi_ok;
  }

  void detach() {
    if (!poll_) return;
    // Closing stops the watch at once (the descriptor leaves the loop before the connection
    // may close it); the handle's memory goes in the close callback.
    uv_close(reinterpret_cast<uv_handle_t*>(poll_), &free_handle);
    poll_ = nullptr;
    if (hooked_) napi_remove_env_cleanup_hook(env_, &on_cleanup, this);
    hooked_ = false;
    connection().detach_loop_reader();
    std::shared_ptr<LoopReader> last = std::move(self_);
  }

  static void on_cleanup(void* arg) {
    auto* self = static_cast<LoopReader*>(arg);
    self->hooked_ = false;  // a hook is taken off before it runs
    self->detach();
  }

  static void free_handle(uv_handle_t* handle) { delete reinterpret_cast<uv_poll_t*>(handle); }

  static void on_readable(uv_poll_t* handle, int status, int) {
    auto* self = static_cast<LoopReader*>(handle->data);
    std::shared_ptr<LoopReader> keep = self->self_;
    bool more = status >= 0;
    self->in_callback_ = true;
    try {
      if (more) self->hub_->settle_inline(self->env_, [&] { more = self->connection().pump(); });
    } catch (...) {
      more = false;  // nothing may leave a loop callback; the reader thread reads from now on
    }
    self->in_callback_ = false;
    if (!more || self->in_flight_ == 0) self->detach();
  }

  ApiClient client_;
  std::shared_ptr<CompletionHub> hub_;
  napi_env env_ = nullptr;
  uv_poll_t* poll_ = nullptr;          // while the loop reads
  std::shared_ptr<LoopReader> self_;   // while the loop reads: its handle points here
  std::size_t in_flight_ = 0;
  bool in_callback_ = false;
  bool hooked_ = false;  // the environment's cleanup hook is set
};

void CompletionHub::settle_batch(napi_env env, std::vector<Settlement>& batch) {
  // Once the environment has ended (env_end.h) the outcomes are dropped unsettled.
  EnvEnd& end_of_env = EnvEnd::of(env);
  bool dropped = end_of_env.ended(env);
  for (Settlement& s : batch) {
    if (s.keep) end_of_env.finish(*s.keep);
    if (!dropped) guarded(env, [&] { settle(Napi::Env(env), s); });
    if (s.loop) s.loop->end();
  }
  end(env, batch.size());
}

// The "Async" form of an operation of one request on a client that pipelines.
template <class Op>
Napi::Value start_call(Napi::Env env, FenroApiClient& self, Op op) {
  using Out = typename Op::Out;
  const ApiClient& client = *self.client;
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
    Settlement s{deferred, std::nullopt, JsResult{}, keep, loop};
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
    hub->settle_now(env,
                    Settlement{deferred, Failure{std::move(started).error()}, JsResult{}, client.clone(), std::move(loop)});
  }
  return Napi::Value(env, promise);
}

// The blocking form of an operation: arguments, then `this`, then the work on this thread.
template <auto Make>
Napi::Value blocking(const Napi::CallbackInfo& info) {
  Args args(info);
  auto op = Make(args);
  FenroApiClient& self = FenroApiClient::receiver(info);
  auto outcome = op(Ctx{*self.client, self.registry});
  if (!outcome.ok()) throw outcome.error().to_js(info.Env());
  return result_to_js(info.Env(), std::move(outcome).value());
}

// The "Async" form: arguments, then `this`, then the call started without a waiting thread
// (operations of one request on a client that pipelines), or a task with copies of the client
// and the registry; the promise is returned at once.
template <auto Make>
Napi::Value asynchronous(const Napi::CallbackInfo& info) {
  Args args(info);
  auto op = Make(args);
  FenroApiClient& self = FenroApiClient::receiver(info);
  if constexpr (kOneRequest<decltype(op)>) {
    if (op.startable() && self.client->pipelines()) return start_call(info.Env(), self, std::move(op));
  }
  auto* task = new ApiTask<decltype(op)>(info.Env(), self.client->clone(), self.registry, std::move(op));
  Napi::Promise promise = task->promise();
  task->Queue();
  return promise;
}

template <class T>
JsResult to_js_result(const T& value) {
  return js_text::of(value);
}

// ---- The operations ----
// Each reads its arguments and returns the work, which owns what it needs.

// Lifecycle.

auto op_initialize(Args&) {
  return [](const Ctx& c) -> Outcome<JsResult> {
    FENRO_TRY(auto response, c.client.initialize());
    return to_js_result(*response);
  };
}

auto op_close(Args&) {
  return [](const Ctx& c) -> Outcome<Unit> {
    SnapshotMap taken;
    {
      auto guard = c.registry->lock();
      if (!guard) return util::PoisonedLock{};
      taken.swap(**guard);
    }
    // At the first failure the rest are dropped with `taken`: each one not released goes to
    // the background release, and the client stays open.
    for (auto& entry : taken) {
      fenro::Status released = entry.second.release();
      if (!released.ok()) return std::move(released).error();
    }
    FENRO_TRY_STATUS(c.client.close());
    return Unit{};
  };
}

// The blocking close also ends the event loop's watch on the server's stdout (see LoopReader);
// after closeAsync the loop's next turn ends it.
Napi::Value blocking_close(const Napi::CallbackInfo& info) {
  Napi::Value done = blocking<&op_close>(info);
  FenroApiClient& self = FenroApiClient::receiver(info);
  if (self.loop_reader) std::static_pointer_cast<LoopReader>(self.loop_reader)->closed();
  return done;
}

// Snapshots.

auto op_update_snapshot(Args& a) {
  return [params = a.json()](const Ctx& c) mutable -> Outcome<JsResult> {
    FENRO_TRY(fenro::UpdateSnapshotParams read,
              util::from_optional_value<fenro::UpdateSnapshotParams>(std::move(params)));
    FENRO_TRY(ManagedSnapshot snapshot, c.client.update_snapshot(std::move(read)));
    std::string key(snapshot.handle().text());
    JsResult state = to_js_result(SnapshotState{snapshot.handle(), snapshot.projects, snapshot.changes});
    auto guard = c.registry->lock();
    if (!guard) return util::PoisonedLock{};  // the snapshot goes to the background release
    SnapshotMap& map = **guard;
    // A snapshot displaced by the same handle text is dropped here, under the lock.
    SnapshotMap::node_type displaced = map.extract(key);
    map.emplace(std::move(key), std::move(snapshot));
    return state;
  };
}

auto op_release_handle(Args& a) {
  return [handle = a.string("handle")](const Ctx& c) -> Outcome<Unit> {
    auto guard = c.registry->lock();
    if (!guard) return util::PoisonedLock{};
    SnapshotMap::node_type entry = (**guard).extract(handle);
    if (!entry.empty()) {
      // Released while the lock is held; a snapshot whose release failed is dropped unreleased
      // and so goes to the background release. The entry is gone either way.
      fenro::Status released = entry.mapped().release();
      entry = SnapshotMap::node_type();
      guard->unlock();
      if (!released.ok()) return std::move(released).error();
      return Unit{};
    }
    guard->unlock();
    FENRO_TRY(Json ignored, c.client.raw_json_request("release", release_handle_params(handle)));
    (void)ignored;
    return Unit{};
  };
}

// Source files and configuration.

auto op_get_source_file(Args& a) {
  auto s = a.string("snapshot");
  auto p = a.string("project");
  auto f = a.string("file");
  return one_request([s = std::move(s), p = std::move(p), f = std::move(f)]() mutable {
    return ApiClient::get_source_file_call(SnapshotHandle::from(s), ProjectHandle::from(p), std::move(f));
  });
}

auto op_get_encoded_source_file(Args& a) {
  auto s = a.string("snapshot");
  auto p = a.string("project");
  auto f = a.string("file");
  return one_request([s = std::move(s), p = std::move(p), f = std::move(f)]() mutable {
    return ApiClient::get_encoded_source_file_call(SnapshotHandle::from(s), ProjectHandle::from(p), std::move(f));
  });
}

auto op_parse_config_file(Args& a) {
  return one_request([f = a.string("file")]() mutable { return ApiClient::parse_config_file_call(std::move(f)); });
}

// Type queries.

auto op_type_to_string(Args& a) {
  auto s = a.string("snapshot");
  auto p = a.string("project");
  auto t = a.string("type");
  auto location = a.optional_string("location");
  auto flags = a.optional_i32("flags");
  return one_request([s = std::move(s), p = std::move(p), t = std::move(t), location = std::move(location),
                      flags]() mutable {
    std::optional<NodeHandle> node;
    if (location) node = NodeHandle::from(*location);
    return ApiClient::type_to_string_call(SnapshotHandle::from(s), ProjectHandle::from(p), TypeHandle::from(t),
                                          std::move(node), flags);
  });
}

auto op_get_string_type(Args& a) {
  auto s = a.string("snapshot");
  auto p = a.string("project");
  return one_request([s = std::move(s), p = std::move(p)] {
    return ApiClient::get_string_type_call(SnapshotHandle::from(s), ProjectHandle::from(p));
  });
}

// Queries at one position of a file: (snapshot, project, file, position).
template <auto Call>
auto op_position_query(Args& a) {
  auto s = a.string("snapshot");
  auto p = a.string("project");
  auto f = a.string("file");
  auto position = a.u32("position");
  return one_request([s = std::move(s), p = std::move(p), f = std::move(f), position]() mutable {
    return Call(SnapshotHandle::from(s), ProjectHandle::from(p), std::move(f), position);
  });
}

// Queries at several positions of a file: (snapshot, project, file, positions).
template <auto Call>
auto op_positions_query(Args& a) {
  auto s = a.string("snapshot");
  auto p = a.string("project");
  auto f = a.string("file");
  auto positions = a.u32_list("positions");
  return one_request([s = std::move(s), p = std::move(p), f = std::move(f), positions = std::move(positions)]() mutable {
    return Call(SnapshotHandle::from(s), ProjectHandle::from(p), std::move(f), std::move(positions));
  });
}

auto op_get_property_of_type(Args& a) {
  auto s = a.string("snapshot");
  auto p = a.string("project");
  auto t = a.string("type");
  auto name = a.string("name");
  return one_request([s = std::move(s), p = std::move(p), t = std::move(t), name = std::move(name)]() mutable {
    return ApiClient::get_property_of_type_call(SnapshotHandle::from(s), ProjectHandle::from(p), TypeHandle::from(t),
                                                std::move(name));
  });
}

auto op_get_constraint_of_type(Args& a) {
  auto s = a.string("snapshot");
  auto p = a.string("project");
  auto t = a.string("type");
  return [s = std::move(s), p = std::move(p), t = std::move(t)](const Ctx& c) -> Outcome<JsResult> {
    FENRO_TRY(auto type,
              c.client.get_constraint_of_type(SnapshotHandle::from(s), ProjectHandle::from(p), TypeHandle::from(t)));
    return to_js_result(type);
  };
}

auto op_get_type_arguments(Args& a) {
  auto s = a.string("snapshot");
  auto p = a.string("project");
  auto t = a.string("type");
  auto object_flags = a.optional_u32("objectFlags");
  return [s = std::move(s), p = std::move(p), t = std::move(t), object_flags](const Ctx& c) -> Outcome<JsResult> {
    // Only references (4) and instantiated mapped or class types (32) have type arguments:
    // anything else answers at once, without a request or even the handshake.
    if (!object_flags || (*object_flags & 0x24u) == 0) return to_js_result(Json::array());
    FENRO_TRY(auto types,
              c.client.get_type_arguments(SnapshotHandle::from(s), ProjectHandle::from(p), TypeHandle::from(t)));
    return to_js_result(types);
  };
}

auto op_is_type_assignable_to(Args& a) {
  auto s = a.string("snapshot");
  auto p = a.string("project");
  auto source = a.string("source");
  auto target = a.string("target");
  return one_request([s = std::move(s), p = std::move(p), source = std::move(source), target = std::move(target)] {
    return ApiClient::is_type_assignable_to_call(SnapshotHandle::from(s), ProjectHandle::from(p),
                                                 TypeHandle::from(source), TypeHandle::from(target));
  });
}

// Symbol queries.

// The queries that take (snapshot, project, symbol).
template <auto Call>
auto op_symbol_query(Args& a) {
  auto s = a.string("snapshot");
  auto p = a.string("project");
  auto sym = a.string("symbol");
  return one_request([s = std::move(s), p = std::move(p), sym = std::move(sym)] {
    return Call(SnapshotHandle::from(s), ProjectHandle::from(p), SymbolHandle::from(sym));
  });
}

// The symbol of a type: with a project (also an empty one) the project form of the request,
// otherwise the type-only form.
fenro::ApiCall<std::optional<fenro::SymbolResponse>> get_symbol_of_type_call(std::string_view snapshot,
                                                                              std::string_view type,
                                                                              const std::optional<std::string>& project) {
  using Reply = std::optional<fenro::SymbolResponse>;
  if (project) {
    fenro::TypeProjectRequest request{SnapshotHandle::from(snapshot), ProjectHandle::from(*project), TypeHandle::from(type)};
    return ApiClient::plan<Reply>("getSymbolOfType", request);
  }
  fenro::TypeOnlyRequest request{SnapshotHandle::from(snapshot), TypeHandle::from(type)};
  return ApiClient::plan<Reply>("getSymbolOfType", request);
}

auto op_get_symbol_of_type(Args& a) {
  auto s = a.string("snapshot");
  auto t = a.string("type");
  auto p = a.optional_string("project");
  return one_request([s = std::move(s), t = std::move(t), p = std::move(p)] { return get_symbol_of_type_call(s, t, p); });
}

// Types by source range: the handles and the lookup record are made where the work runs.
auto op_get_type_at_source_range(Args& a) {
  auto s = a.string("snapshot");
  auto p = a.string("project");
  fenro::api_client::SourceRangeLookup lookup;
  lookup.file = a.string("file");
  lookup.start = a.u32("start");
  lookup.end = a.u32("end");
  lookup.source_text = a.string("sourceText");
  lookup.node_kind = a.optional_string("nodeKind");
  return [s = std::move(s), p = std::move(p), lookup = std::move(lookup)](const Ctx& c) mutable -> Outcome<JsResult> {
    FENRO_TRY(auto type, fenro::api_client::get_type_at_source_range(c.client, SnapshotHandle::from(s),
                                                                     ProjectHandle::from(p), std::move(lookup)));
    return to_js_result(type);
  };
}

auto op_get_type_arguments_at_source_range(Args& a) {
  auto s = a.string("snapshot");
  auto p = a.string("project");
  auto t = a.string("type");
  fenro::api_client::TypeArgumentsSourceRangeLookup lookup;
  lookup.object_flags = a.optional_u32("objectFlags");
  lookup.file = a.string("file");
  lookup.start = a.u32("start");
  lookup.end = a.u32("end");
  lookup.source_text = a.string("sourceText");
  return [s = std::move(s), p = std::move(p), t = std::move(t),
          lookup = std::move(lookup)](const Ctx& c) mutable -> Outcome<JsResult> {
    lookup.type = TypeHandle::from(t);
    FENRO_TRY(auto types, fenro::api_client::get_type_arguments_at_source_range(
                              c.client, SnapshotHandle::from(s), ProjectHandle::from(p), std::move(lookup)));
    return to_js_result(types);
  };
}

// Raw calls.

auto op_call_json(Args& a) {
  auto method = a.string("method");
  auto params = a.json();
  api_client::ComposedCall composed = api_client::composed_call(method);
  return CallJsonOp{std::move(method), std::move(params), composed};
}

auto op_call_binary(Args& a) {
  auto method = a.string("method");
  auto params = a.json();
  return one_request([method = std::move(method), params = std::move(params)]() mutable {
    return ApiClient::raw_binary_call(method, params ? std::move(*params) : Json());
  });
}

// ---- Spawning ----

Napi::Object make_instance(Napi::Env env, std::shared_ptr<SnapshotRegistry> registry, ApiClient client) {
  return FenroApiClient::make(env, [&](FenroApiClient& self) {
    self.registry = std::move(registry);
    self.client.emplace(std::move(client));
  });
}

class SpawnApiClientTask final : public Napi::AsyncWorker {
 public:
  SpawnApiClientTask(Napi::Env env, SpawnOptions options)
      : Napi::AsyncWorker(env, "SpawnApiClientTask"),
        deferred_(Napi::Promise::Deferred::New(env)),
        options_(std::move(options)) {}

  Napi::Promise promise() const { return deferred_.Promise(); }

  void Execute() override {
    try {
      if (!options_) {
        failure_.emplace(Failure{std::string("spawn options were already consumed")});
      } else {
        SpawnOptions options = std::move(*options_);
        options_.reset();
        auto spawned = spawn(std::move(options));
        if (spawned.ok()) {
          client_.emplace(std::move(spawned).value());
          registry_ = std::make_shared<SnapshotRegistry>();
          return;
        }
        failure_.emplace(std::move(spawned).error());
      }
    } catch (const std::exception& e) {
      failure_.emplace(Failure{std::string(e.what())});
    }
  }

  // Settles the promise, unless the environment has ended meanwhile (env_end.h): then the new
  // client is dropped with the task, which kills its server.
  void OnWorkComplete(Napi::Env env, napi_status status) override {
    if (status != napi_cancelled && !EnvEnd::of(env).ended(env)) {
      settle_task(env, deferred_, failure_, [&] { return make_instance(env, std::move(registry_), std::move(*client_)); });
    }
    Destroy();
  }

  static Outcome<ApiClient> spawn(SpawnOptions options) {
    FENRO_TRY(ApiSpawnConfig config, util::build_spawn_config(std::move(options)));
    FENRO_TRY(ApiClient client, ApiClient::spawn(std::move(config)));
    return client;
  }

 private:
  Napi::Promise::Deferred deferred_;
  std::optional<SpawnOptions> options_;
  std::optional<ApiClient> client_;
  std::shared_ptr<SnapshotRegistry> registry_;
  std::optional<Failure> failure_;
};

// The options of the three spawn functions; a value that is neither an object nor an array is
// told what it should be.
SpawnOptions read_spawn_options(Napi::Env env, Napi::Value value) {
  fenro::Json json = util::to_json(env, value);
  bool shaped = json.is_object() || json.is_array();
  fenro::Result<SpawnOptions> options = util::from_value<SpawnOptions>(std::move(json));
  if (options.ok()) return std::move(options).value();
  fenro::FenroError error = std::move(options).error();
  if (!shaped) error.set_cause(R"(spawn options are an object such as { executable: "node_modules/.bin/tsgo" })");
  throw util::into_napi_error(env, error);
}

Napi::Value spawn(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  SpawnOptions options = read_spawn_options(env, info[0]);
  auto spawned = SpawnApiClientTask::spawn(std::move(options));
  if (!spawned.ok()) throw spawned.error().to_js(env);
  return make_instance(env, std::make_shared<SnapshotRegistry>(), std::move(spawned).value());
}

Napi::Value spawn_async(const Napi::CallbackInfo& info) {
  SpawnOptions options = read_spawn_options(info.Env(), info[0]);
  auto* task = new SpawnApiClientTask(info.Env(), std::move(options));
  Napi::Promise promise = task->promise();
  task->Queue();
  return promise;
}

// ---- Registration ----

// A plain instance method: its receiver is checked by the routine itself, after the arguments.
template <Routine F>
napi_property_descriptor method(const char* name) {
  return napi_property_descriptor{name, nullptr, &invoke<F>, nullptr, nullptr, nullptr, kMemberAttributes, nullptr};
}

// An operation as its two methods: the blocking one and its "Async" twin.
#define FENRO_API_PAIR(name, make) \
  method<&blocking<make>>(name), method<&asynchronous<make>>(name "Async")

}  // namespace

Napi::Value spawn_fenro_api_client_async(const Napi::CallbackInfo& info) { return spawn_async(info); }

}  // namespace api_client

Napi::Function FenroApiClient::define(Napi::Env env, const char* name) {
  using namespace api_client;
  Napi::Function ctor = DefineClass(env, name, {static_method<&spawn>("spawn"), static_method<&spawn_async>("spawnAsync")});
  // The instance methods are plain functions on the prototype, in ascending order of their
  // names. Being plain, they convert their arguments before they look at `this`, which they
  // check by its type tag.
  const napi_property_descriptor methods[] = {
      FENRO_API_PAIR("callBinary", &op_call_binary),
      FENRO_API_PAIR("callJson", &op_call_json),
      method<&blocking_close>("close"), method<&asynchronous<&op_close>>("closeAsync"),
      FENRO_API_PAIR("getAliasedSymbol", &op_symbol_query<&ApiClient::get_aliased_symbol_call>),
      FENRO_API_PAIR("getConstraintOfType", &op_get_constraint_of_type),
      FENRO_API_PAIR("getDeclaredTypeOfSymbol", &op_symbol_query<&ApiClient::get_declared_type_of_symbol_call>),
      FENRO_API_PAIR("getEncodedSourceFile", &op_get_encoded_source_file),
      FENRO_API_PAIR("getExportsOfModule", &op_symbol_query<&ApiClient::get_exports_of_module_call>),
      FENRO_API_PAIR("getImmediateAliasedSymbol", &op_symbol_query<&ApiClient::get_immediate_aliased_symbol_call>),
      FENRO_API_PAIR("getPropertyOfType", &op_get_property_of_type),
      FENRO_API_PAIR("getSourceFile", &op_get_source_file),
      FENRO_API_PAIR("getStringType", &op_get_string_type),
      FENRO_API_PAIR("getSymbolAtPosition", &op_position_query<&ApiClient::get_symbol_at_position_call>),
      FENRO_API_PAIR("getSymbolOfType", &op_get_symbol_of_type),
      FENRO_API_PAIR("getSymbolsAtPositions", &op_positions_query<&ApiClient::get_symbols_at_positions_call>),
      FENRO_API_PAIR("getTypeArguments", &op_get_type_arguments),
      FENRO_API_PAIR("getTypeArgumentsAtSourceRange", &op_get_type_arguments_at_source_range),
      FENRO_API_PAIR("getTypeAtPosition", &op_position_query<&ApiClient::get_type_at_position_call>),
      FENRO_API_PAIR("getTypeAtSourceRange", &op_get_type_at_source_range),
      FENRO_API_PAIR("getTypeOfSymbol", &op_symbol_query<&ApiClient::get_type_of_symbol_call>),
      FENRO_API_PAIR("getTypesAtPositions", &op_positions_query<&ApiClient::get_types_at_positions_call>),
      FENRO_API_PAIR("initialize", &op_initialize),
      FENRO_API_PAIR("isTypeAssignableTo", &op_is_type_assignable_to),
      FENRO_API_PAIR("parseConfigFile", &op_parse_config_file),
      FENRO_API_PAIR("releaseHandle", &op_release_handle),
      FENRO_API_PAIR("typeToString", &op_type_to_string),
      FENRO_API_PAIR("updateSnapshot", &op_update_snapshot),
  };
  Napi::Object prototype = ctor.Get("prototype").As<Napi::Object>();
  NAPI_THROW_IF_FAILED(env, napi_define_properties(env, prototype, std::size(methods), methods), Napi::Function());
  return ctor;
}

}  // namespace fenro_node
