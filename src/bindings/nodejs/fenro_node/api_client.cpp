#include "fenro_node/api_client.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <exception>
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
      return fenro::FenroError::json("unknown fenro api mode");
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
    out.reserve(n);
    for (std::uint32_t i = 0; i < n; ++i) {
      std::string element = std::string(what) + " element " + std::to_string(i);
      out.push_back(to_u32(array.Get(i), element.c_str()));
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

Napi::Value result_to_js(Napi::Env env, Json&& value) { return util::to_js(env, value); }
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
constexpr const char* task_name<Json>() { return "JsonApiTask"; }
template <>
constexpr const char* task_name<std::optional<Bytes>>() { return "BinaryApiTask"; }
template <>
constexpr const char* task_name<Unit>() { return "UnitApiTask"; }

// Runs an operation on the worker pool with its own copies of the client and the registry, and
// settles its promise on the JavaScript thread.
template <class Op>
class ApiTask final : public Napi::AsyncWorker {
 public:
  using Value = typename OutcomeValue<std::invoke_result_t<Op&, const Ctx&>>::type;

  ApiTask(Napi::Env env, ApiClient client, std::shared_ptr<SnapshotRegistry> registry, Op op)
      : Napi::AsyncWorker(env, task_name<Value>()),
        deferred_(Napi::Promise::Deferred::New(env)),
        client_(std::move(client)),
        registry_(std::move(registry)),
        op_(std::move(op)) {}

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
    SetError("failed");  // the rejection is made from failure_ in OnError
  }

  void OnOK() override {
    try {
      deferred_.Resolve(result_to_js(Env(), std::move(*value_)));
    } catch (const Napi::Error& e) {
      deferred_.Reject(e.Value());
    }
  }

  void OnError(const Napi::Error&) override { deferred_.Reject(failure_->to_js(Env()).Value()); }

 private:
  Napi::Promise::Deferred deferred_;
  ApiClient client_;
  std::shared_ptr<SnapshotRegistry> registry_;
  Op op_;
  std::optional<Value> value_;
  std::optional<Failure> failure_;
};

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

// The "Async" form: arguments, then `this`, then a task with copies of the client and the
// registry; the promise is returned at once.
template <auto Make>
Napi::Value asynchronous(const Napi::CallbackInfo& info) {
  Args args(info);
  auto op = Make(args);
  FenroApiClient& self = FenroApiClient::receiver(info);
  auto* task = new ApiTask<decltype(op)>(info.Env(), self.client->clone(), self.registry, std::move(op));
  Napi::Promise promise = task->promise();
  task->Queue();
  return promise;
}

template <class T>
Json to_json_value(const T& value) {
  return util::to_value(value);
}

// ---- The operations ----
// Each reads its arguments and returns the work, which owns what it needs.

// Lifecycle.

auto op_initialize(Args&) {
  return [](const Ctx& c) -> Outcome<Json> {
    FENRO_TRY(auto response, c.client.initialize());
    return to_json_value(*response);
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

// Snapshots.

auto op_update_snapshot(Args& a) {
  return [params = a.json()](const Ctx& c) mutable -> Outcome<Json> {
    FENRO_TRY(fenro::UpdateSnapshotParams read,
              util::from_optional_value<fenro::UpdateSnapshotParams>(std::move(params)));
    FENRO_TRY(ManagedSnapshot snapshot, c.client.update_snapshot(std::move(read)));
    std::string key(snapshot.handle().text());
    Json state = to_json_value(SnapshotState{snapshot.handle(), snapshot.projects, snapshot.changes});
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
  return [s = std::move(s), p = std::move(p), f = std::move(f)](const Ctx& c) -> Outcome<std::optional<Bytes>> {
    FENRO_TRY(auto bytes, c.client.get_source_file(SnapshotHandle::from(s), ProjectHandle::from(p), f));
    return bytes;
  };
}

auto op_get_encoded_source_file(Args& a) {
  auto s = a.string("snapshot");
  auto p = a.string("project");
  auto f = a.string("file");
  return [s = std::move(s), p = std::move(p), f = std::move(f)](const Ctx& c) -> Outcome<Json> {
    FENRO_TRY(auto file, c.client.get_encoded_source_file(SnapshotHandle::from(s), ProjectHandle::from(p), f));
    return to_json_value(file);
  };
}

auto op_parse_config_file(Args& a) {
  return [f = a.string("file")](const Ctx& c) -> Outcome<Json> {
    FENRO_TRY(auto config, c.client.parse_config_file(f));
    return to_json_value(config);
  };
}

// Type queries.

auto op_type_to_string(Args& a) {
  auto s = a.string("snapshot");
  auto p = a.string("project");
  auto t = a.string("type");
  auto location = a.optional_string("location");
  auto flags = a.optional_i32("flags");
  return [s = std::move(s), p = std::move(p), t = std::move(t), location = std::move(location),
          flags](const Ctx& c) -> Outcome<Json> {
    std::optional<NodeHandle> node;
    if (location) node = NodeHandle::from(*location);
    FENRO_TRY(std::string text, c.client.type_to_string(SnapshotHandle::from(s), ProjectHandle::from(p),
                                                         TypeHandle::from(t), std::move(node), flags));
    return Json(std::move(text));
  };
}

auto op_get_string_type(Args& a) {
  auto s = a.string("snapshot");
  auto p = a.string("project");
  return [s = std::move(s), p = std::move(p)](const Ctx& c) -> Outcome<Json> {
    FENRO_TRY(auto type, c.client.get_string_type(SnapshotHandle::from(s), ProjectHandle::from(p)));
    return to_json_value(type);
  };
}

// Queries at one position of a file: (snapshot, project, file, position).
template <auto Method>
auto op_position_query(Args& a) {
  auto s = a.string("snapshot");
  auto p = a.string("project");
  auto f = a.string("file");
  auto position = a.u32("position");
  return [s = std::move(s), p = std::move(p), f = std::move(f), position](const Ctx& c) -> Outcome<Json> {
    FENRO_TRY(auto result, (c.client.*Method)(SnapshotHandle::from(s), ProjectHandle::from(p), f, position));
    return to_json_value(result);
  };
}

// Queries at several positions of a file: (snapshot, project, file, positions).
template <auto Method>
auto op_positions_query(Args& a) {
  auto s = a.string("snapshot");
  auto p = a.string("project");
  auto f = a.string("file");
  auto positions = a.u32_list("positions");
  return [s = std::move(s), p = std::move(p), f = std::move(f),
          positions = std::move(positions)](const Ctx& c) -> Outcome<Json> {
    FENRO_TRY(auto result, (c.client.*Method)(SnapshotHandle::from(s), ProjectHandle::from(p), f, positions));
    return to_json_value(result);
  };
}

auto op_get_property_of_type(Args& a) {
  auto s = a.string("snapshot");
  auto p = a.string("project");
  auto t = a.string("type");
  auto name = a.string("name");
  return [s = std::move(s), p = std::move(p), t = std::move(t), name = std::move(name)](const Ctx& c) -> Outcome<Json> {
    FENRO_TRY(auto symbol, c.client.get_property_of_type(SnapshotHandle::from(s), ProjectHandle::from(p),
                                                          TypeHandle::from(t), name));
    return to_json_value(symbol);
  };
}

auto op_get_constraint_of_type(Args& a) {
  auto s = a.string("snapshot");
  auto p = a.string("project");
  auto t = a.string("type");
  return [s = std::move(s), p = std::move(p), t = std::move(t)](const Ctx& c) -> Outcome<Json> {
    FENRO_TRY(auto type,
              c.client.get_constraint_of_type(SnapshotHandle::from(s), ProjectHandle::from(p), TypeHandle::from(t)));
    return to_json_value(type);
  };
}

auto op_get_type_arguments(Args& a) {
  auto s = a.string("snapshot");
  auto p = a.string("project");
  auto t = a.string("type");
  auto object_flags = a.optional_u32("objectFlags");
  return [s = std::move(s), p = std::move(p), t = std::move(t), object_flags](const Ctx& c) -> Outcome<Json> {
    // Only references (4) and instantiated mapped or class types (32) have type arguments:
    // anything else answers at once, without a request or even the handshake.
    if (!object_flags || (*object_flags & 0x24u) == 0) return Json::array();
    FENRO_TRY(auto types,
              c.client.get_type_arguments(SnapshotHandle::from(s), ProjectHandle::from(p), TypeHandle::from(t)));
    return to_json_value(types);
  };
}

auto op_is_type_assignable_to(Args& a) {
  auto s = a.string("snapshot");
  auto p = a.string("project");
  auto source = a.string("source");
  auto target = a.string("target");
  return [s = std::move(s), p = std::move(p), source = std::move(source),
          target = std::move(target)](const Ctx& c) -> Outcome<Json> {
    FENRO_TRY(bool assignable, c.client.is_type_assignable_to(SnapshotHandle::from(s), ProjectHandle::from(p),
                                                               TypeHandle::from(source), TypeHandle::from(target)));
    return Json(assignable);
  };
}

// Symbol queries.

// The four queries that take (snapshot, project, symbol).
template <auto Method>
auto op_symbol_query(Args& a) {
  auto s = a.string("snapshot");
  auto p = a.string("project");
  auto sym = a.string("symbol");
  return [s = std::move(s), p = std::move(p), sym = std::move(sym)](const Ctx& c) -> Outcome<Json> {
    FENRO_TRY(auto result, (c.client.*Method)(SnapshotHandle::from(s), ProjectHandle::from(p), SymbolHandle::from(sym)));
    return to_json_value(result);
  };
}

// The symbol of a type: with a project (also an empty one) the project form of the request,
// otherwise the type-only form.
fenro::Result<std::optional<fenro::SymbolResponse>> get_symbol_of_type_with_optional_project(
    const ApiClient& client, std::string_view snapshot, std::string_view type, const std::optional<std::string>& project) {
  if (project) {
    fenro::TypeProjectRequest request{SnapshotHandle::from(snapshot), ProjectHandle::from(*project), TypeHandle::from(type)};
    return client.call_optional<fenro::SymbolResponse>("getSymbolOfType", request);
  }
  fenro::TypeOnlyRequest request{SnapshotHandle::from(snapshot), TypeHandle::from(type)};
  return client.call_optional<fenro::SymbolResponse>("getSymbolOfType", request);
}

auto op_get_symbol_of_type(Args& a) {
  auto s = a.string("snapshot");
  auto t = a.string("type");
  auto p = a.optional_string("project");
  return [s = std::move(s), t = std::move(t), p = std::move(p)](const Ctx& c) -> Outcome<Json> {
    FENRO_TRY(auto symbol, get_symbol_of_type_with_optional_project(c.client, s, t, p));
    return to_json_value(symbol);
  };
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
  return [s = std::move(s), p = std::move(p), lookup = std::move(lookup)](const Ctx& c) mutable -> Outcome<Json> {
    FENRO_TRY(auto type, fenro::api_client::get_type_at_source_range(c.client, SnapshotHandle::from(s),
                                                                     ProjectHandle::from(p), std::move(lookup)));
    return to_json_value(type);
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
          lookup = std::move(lookup)](const Ctx& c) mutable -> Outcome<Json> {
    lookup.type = TypeHandle::from(t);
    FENRO_TRY(auto types, fenro::api_client::get_type_arguments_at_source_range(
                              c.client, SnapshotHandle::from(s), ProjectHandle::from(p), std::move(lookup)));
    return to_json_value(types);
  };
}

// Raw calls.

auto op_call_json(Args& a) {
  auto method = a.string("method");
  auto params = a.json();
  return [method = std::move(method), params = std::move(params)](const Ctx& c) mutable -> Outcome<Json> {
    FENRO_TRY(Json result, call_json_blocking(c.client, method, std::move(params)));
    return result;
  };
}

auto op_call_binary(Args& a) {
  auto method = a.string("method");
  auto params = a.json();
  return [method = std::move(method), params = std::move(params)](const Ctx& c) mutable -> Outcome<std::optional<Bytes>> {
    FENRO_TRY(auto bytes, c.client.raw_binary_request(method, params ? std::move(*params) : Json()));
    return bytes;
  };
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
    SetError("failed");
  }

  void OnOK() override {
    try {
      deferred_.Resolve(make_instance(Env(), std::move(registry_), std::move(*client_)));
    } catch (const Napi::Error& e) {
      deferred_.Reject(e.Value());
    }
  }

  void OnError(const Napi::Error&) override { deferred_.Reject(failure_->to_js(Env()).Value()); }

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

Napi::Value spawn(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  SpawnOptions options = util::from_value<SpawnOptions>(env, info[0]);
  auto spawned = SpawnApiClientTask::spawn(std::move(options));
  if (!spawned.ok()) throw spawned.error().to_js(env);
  return make_instance(env, std::make_shared<SnapshotRegistry>(), std::move(spawned).value());
}

Napi::Value spawn_async(const Napi::CallbackInfo& info) {
  SpawnOptions options = util::from_value<SpawnOptions>(info.Env(), info[0]);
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
      FENRO_API_PAIR("close", &op_close),
      FENRO_API_PAIR("getAliasedSymbol", &op_symbol_query<&ApiClient::get_aliased_symbol>),
      FENRO_API_PAIR("getConstraintOfType", &op_get_constraint_of_type),
      FENRO_API_PAIR("getDeclaredTypeOfSymbol", &op_symbol_query<&ApiClient::get_declared_type_of_symbol>),
      FENRO_API_PAIR("getEncodedSourceFile", &op_get_encoded_source_file),
      FENRO_API_PAIR("getExportsOfModule", &op_symbol_query<&ApiClient::get_exports_of_module>),
      FENRO_API_PAIR("getImmediateAliasedSymbol", &op_symbol_query<&ApiClient::get_immediate_aliased_symbol>),
      FENRO_API_PAIR("getPropertyOfType", &op_get_property_of_type),
      FENRO_API_PAIR("getSourceFile", &op_get_source_file),
      FENRO_API_PAIR("getStringType", &op_get_string_type),
      FENRO_API_PAIR("getSymbolAtPosition", &op_position_query<&ApiClient::get_symbol_at_position>),
      FENRO_API_PAIR("getSymbolOfType", &op_get_symbol_of_type),
      FENRO_API_PAIR("getSymbolsAtPositions", &op_positions_query<&ApiClient::get_symbols_at_positions>),
      FENRO_API_PAIR("getTypeArguments", &op_get_type_arguments),
      FENRO_API_PAIR("getTypeArgumentsAtSourceRange", &op_get_type_arguments_at_source_range),
      FENRO_API_PAIR("getTypeAtPosition", &op_position_query<&ApiClient::get_type_at_position>),
      FENRO_API_PAIR("getTypeAtSourceRange", &op_get_type_at_source_range),
      FENRO_API_PAIR("getTypeOfSymbol", &op_symbol_query<&ApiClient::get_type_of_symbol>),
      FENRO_API_PAIR("getTypesAtPositions", &op_positions_query<&ApiClient::get_types_at_positions>),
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
