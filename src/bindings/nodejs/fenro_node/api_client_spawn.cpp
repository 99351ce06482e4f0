/*
 * Reads the spawn options, launches a client and wraps it with a new registry in a JavaScript
 * instance. The blocking form does all of this on the JavaScript thread. The promise form reads
 * the options there, launches on a worker thread, and comes back to the JavaScript thread to build
 * the instance and settle. Malformed options are therefore thrown to the caller in both forms,
 * while an unknown mode or a failed launch is thrown by the blocking form and rejects the promise
 * of the other.
 */
#include "fenro_node/api_client_spawn.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <exception>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "fenro_node/api_client.h"
#include "fenro_node/api_client_op.h"
#include "fenro_node/api_client_task.h"
#include "fenro_node/env_end.h"
#include "fenro_node/util.h"

namespace fenro_node {

using fenro::ApiClient;
using fenro::ApiSpawnConfig;
using fenro::ApiTransportMode;

// ---- Spawn configuration ----

namespace util {

namespace {

std::chrono::nanoseconds from_millis(std::uint64_t ms) {
  // Whole seconds and the nanoseconds of the rest, saturating far beyond any useful timeout.
  constexpr std::uint64_t kMaxSeconds = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max() / 1000000000);
  // 1500 ms becomes 1 s plus 500,000,000 ns.
  std::uint64_t seconds = ms / 1000;
  // The bound itself saturates too: 9223372036 s still fits in 64-bit nanoseconds, but adding a
  // remainder of 999 ms would overflow.
  if (seconds >= kMaxSeconds) return std::chrono::nanoseconds::max();
  return std::chrono::seconds(static_cast<std::int64_t>(seconds)) +
         std::chrono::nanoseconds(static_cast<std::int64_t>((ms % 1000) * 1000000));
}

std::string current_directory() {
  std::string buf(256, '\0');
  for (;;) {
    if (::getcwd(buf.data(), buf.size()) != nullptr) {
      // Cuts the buffer at the terminator; otherwise the path would carry the unused zero bytes
      // along.
      buf.resize(std::char_traits<char>::length(buf.c_str()));
      return buf;
    }
    // Only ERANGE means that the buffer was too small. Doubling from 256 bytes stops once a buffer
    // above 1 MiB has failed as well.
    if (errno != ERANGE || buf.size() > (1u << 20)) return ".";
    buf.resize(buf.size() * 2);
  }
}

}  // namespace

// An absent key leaves the member as ApiSpawnConfig initialises it, so the defaults for timeouts,
// mode and flags live in that type.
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
      // The match is exact and case-sensitive: "JSONRPC" is refused, with the given text quoted in
      // the cause.
      return fenro::FenroError::json("unknown fenro api mode")
          .with_cause(fenro::json::dump(fenro::Json(*options.mode)) + R"( is neither "jsonrpc" nor "msgpack")");
    }
  }
  if (options.request_timeout_ms) config.request_timeout = from_millis(*options.request_timeout_ms);
  if (options.shutdown_timeout_ms) config.shutdown_timeout = from_millis(*options.shutdown_timeout_ms);
  // A capacity of 0 is raised to 1.
  if (options.outbound_capacity) config.outbound_capacity = std::max<std::size_t>(options.outbound_capacity->value, 1);
  config.release_queue_capacity = 256;
  if (options.allow_unstable_upstream_calls) config.allow_unstable_upstream_calls = *options.allow_unstable_upstream_calls;
  if (options.run_external_code) config.run_external_code = *options.run_external_code;
  return config;
}

}  // namespace util

namespace api_client {

namespace {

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

  // Runs on a worker thread, so it touches no JavaScript value. It ends with either failure_ set
  // or both client_ and registry_ set, which OnWorkComplete relies on.
  void Execute() override {
    try {
      if (!options_) {
        failure_.emplace(Failure{std::string("spawn options were already consumed")});
      } else {
        SpawnOptions options = std::move(*options_);
        // A moved-from optional still holds a value; the reset is what lets the check above
        // recognise consumed options.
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
    // A cancelled task never ran Execute, so client_ is empty and must not be dereferenced.
    if (status != napi_cancelled && !EnvEnd::of(env).ended(env)) {
      settle_task(env, deferred_, failure_, [&] { return make_instance(env, std::move(registry_), std::move(*client_)); });
    }
    // This override replaces the base class's completion, which would have freed the task, so it
    // frees itself here; no member may be used afterwards.
    Destroy();
  }

  // Shared by both forms. A configuration failure returns before anything is launched.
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
  // Taken before the move below, which gives the value away. An object lacking "executable" keeps
  // the reader's own error, while a number or string gets the example as its cause.
  bool shaped = json.is_object() || json.is_array();
  fenro::Result<SpawnOptions> options = util::from_value<SpawnOptions>(std::move(json));
  if (options.ok()) return std::move(options).value();
  fenro::FenroError error = std::move(options).error();
  if (!shaped) error.set_cause(R"(spawn options are an object such as { executable: "node_modules/.bin/tsgo" })");
  throw util::into_napi_error(env, error);
}

}  // namespace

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
  // Taken before queueing, since the task deletes itself on completion and nothing here owns it
  // after that.
  Napi::Promise promise = task->promise();
  task->Queue();
  return promise;
}

Napi::Value spawn_fenro_api_client_async(const Napi::CallbackInfo& info) { return spawn_async(info); }

}  // namespace api_client
}  // namespace fenro_node
