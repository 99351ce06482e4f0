#pragma once
// The transport half of every request of a client: params written as a JSON value and
// rewritten for the wire, sent over JSON-RPC or MessagePack, the reply read into the caller's
// result, and each stage timed for an optional profiler sink.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "fenro_client/api/driver.h"
#include "fenro_client/api/handles.h"
#include "fenro_client/api/msgpack_worker.h"
#include "fenro_client/api/unread_reply.h"
#include "fenro_core/process.h"
#include "fenro_jsonrpc/jsonrpc/connection.h"
#include "fenro_client/api/profiling.h"
#include "fenro_core/error.h"
#include "fenro_core/json.h"
#include "fenro_core/record.h"
#include "fenro_core/rpc.h"

namespace fenro::driver {
// Hands one event to the sink.
void record_profile(const ApiProfiler& sink, std::string_view method, std::string_view transport,
                    ApiProfileStage stage, std::chrono::nanoseconds elapsed);
}  // namespace fenro::driver

namespace fenro {

class ClientDriver {
 public:
  struct JsonRpc {
    JsonRpcConnection connection;
    std::shared_ptr<AsyncChildGuard> guard;
    std::chrono::nanoseconds shutdown_timeout;
  };
  struct Msgpack {
    std::shared_ptr<MsgpackWorker> worker;
  };

  explicit ClientDriver(JsonRpc jsonrpc) : v_(std::move(jsonrpc)) {}
  explicit ClientDriver(Msgpack msgpack) : v_(std::move(msgpack)) {}

  bool is_jsonrpc() const noexcept { return v_.index() == 0; }
  const JsonRpc* jsonrpc() const noexcept { return std::get_if<JsonRpc>(&v_); }
  const Msgpack* msgpack() const noexcept { return std::get_if<Msgpack>(&v_); }
  std::string_view transport_name() const noexcept { return is_jsonrpc() ? "jsonrpc" : "msgpack"; }
  // The stored value for JSON-RPC; MessagePack always gives 2 seconds.
  std::chrono::nanoseconds shutdown_timeout() const noexcept;

  // The params of a request as they go on the wire: a request record written by
  // driver::serialize_api_params, or a JSON value (copied) rewritten the same way.
  template <class P>
  static Result<Json> wire_params(std::string_view method, const P& params) {
    return encode(method, params);
  }

  // A request record (written by driver::serialize_api_params) or a JSON value (copied, then
  // rewritten) in; the reply read as R.
  template <class R, class P>
  Result<R> request_typed(const SharedProfiler& profiler, std::string_view method, const P& params) const;
  // A request whose params are in their wire form already (wire_params); the reply read as R, a
  // type of the record codecs or std::optional<Bytes> for a binary reply (the rules of
  // request_binary_typed).
  template <class R>
  Result<R> request_wire(const SharedProfiler& profiler, std::string_view method, Json params) const {
    StageClock clock(profiler, method, transport_name());
    return send_wire<R>(clock, method, std::move(params));
  }
  // Whether start_wire can be used: over JSON-RPC.
  bool pipelines() const noexcept { return is_jsonrpc(); }
  // JSON-RPC: sends the request without waiting; `done` gets what request_wire would return, on
  // the connection's reader thread (see JsonRpcConnection::request_async). Fails at once, and
  // never calls `done`, when the request cannot be sent.
  template <class R>
  Status start_wire(const SharedProfiler& profiler, SmallString method, Json params,
                    std::function<void(Result<R>)> done) const;
  // Like request_typed, with the binary reply rules.
  template <class P>
  Result<std::optional<Bytes>> request_binary_typed(const SharedProfiler& profiler, std::string_view method,
                                                    const P& params) const;
  // "release" of a snapshot handle, without the handshake; any JSON reply.
  Result<Json> release_handle(const SharedProfiler& profiler, const SnapshotHandle& handle) const;

  // Stage 2 of close: the transport, its threads and the server's child process.
  Status close() const;
  // Kills the server's child now, without the grace of close: the requests that wait for it
  // then fail as the transport ends, and later ones fail at once. The transport's threads and
  // pipes are left to close or to the last copy of the client. A JSON-RPC close that holds the
  // child at this moment is not waited for: it kills the child itself. `reason` names the kill
  // in the MessagePack transport's event.
  void kill_server(std::string_view reason) const;

 private:
  // Times one stage after another; reads no clock without a sink.
  class StageClock {
   public:
    StageClock(const SharedProfiler& profiler, std::string_view method, std::string_view transport)
        : sink_(profiler.get()), method_(method), transport_(transport) {
      if (sink_) start_ = std::chrono::steady_clock::now();
    }
    bool active() const noexcept { return sink_ != nullptr; }
    void lap(ApiProfileStage stage) {
      if (!sink_) return;
      auto elapsed = std::chrono::steady_clock::now() - start_;
      if (elapsed.count() < 0) elapsed = {};
      driver::record_profile(*sink_, method_, transport_, stage,
                             std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed));
      start_ = std::chrono::steady_clock::now();
    }
    void restart() {
      if (sink_) start_ = std::chrono::steady_clock::now();
    }

   private:
    const ApiProfiler* sink_;
    std::string_view method_;
    std::string_view transport_;
    std::chrono::steady_clock::time_point start_{};
  };

  template <class P>
  static Result<Json> encode(std::string_view method, const P& params) {
    if constexpr (std::is_same_v<P, Json>) {
      Json value = params;
      driver::encode_numeric_api_handles(value);
      driver::mirror_object_relation_handles(method, value);
      return value;
    } else {
      return driver::serialize_api_params(method, params);
    }
  }
  static std::string wire_text(const Json& value);

  // The transport operations: the only places that talk to the transports.
  Result<Json> send_jsonrpc(std::string_view method, Json params) const;
  Result<Bytes> send_msgpack(std::string_view method, std::string payload) const;
  static Result<std::optional<Bytes>> decode_binary(StageClock& clock, std::string_view method, const Json& result);
  // A reply that does not read as the record this client expects, with that said after the
  // reader's own text (which names the field): the server speaks another version of the API.
  static FenroError unexpected_shape(FenroError error, std::string_view method);

  template <class R>
  static constexpr bool kBinary = std::is_same_v<R, std::optional<Bytes>>;
  // From the encoded params on: the transport, then the reply read as R.
  template <class R>
  Result<R> send_wire(StageClock& clock, std::string_view method, Json value) const;
  // A JSON-RPC result read as R.
  template <class R>
  static Result<R> read_result(StageClock& clock, std::string_view method, Json result);

  std::variant<JsonRpc, Msgpack> v_;
};

template <class R, class P>
Result<R> ClientDriver::request_typed(const SharedProfiler& profiler, std::string_view method,
                                      const P& params) const {
  StageClock clock(profiler, method, transport_name());
  FENRO_TRY(Json value, encode(method, params));
  return send_wire<R>(clock, method, std::move(value));
}

template <class P>
Result<std::optional<Bytes>> ClientDriver::request_binary_typed(const SharedProfiler& profiler,
                                                                std::string_view method, const P& params) const {
  return request_typed<std::optional<Bytes>>(profiler, method, params);
}

template <class R>
Result<R> ClientDriver::read_result(StageClock& clock, std::string_view method, Json result) {
  if constexpr (kBinary<R>) {
    return decode_binary(clock, method, result);
  } else if constexpr (kUnread<R>) {
    return R{std::variant<Bytes, Json>(std::in_place_index<1>, std::move(result))};
  } else {
    Result<R> out = record::from_value<R>(std::move(result));
    if (!out.ok()) return unexpected_shape(std::move(out).error(), method);
    clock.lap(ApiProfileStage::Decode);
    return out;
  }
}

template <class R>
Result<R> ClientDriver::send_wire(StageClock& clock, std::string_view method, Json value) const {
  if (is_jsonrpc()) {
    clock.lap(ApiProfileStage::Encode);
    FENRO_TRY(Json result, send_jsonrpc(method, std::move(value)));
    clock.lap(ApiProfileStage::Transport);
    return read_result<R>(clock, method, std::move(result));
  }
  std::string payload = wire_text(value);
  value = Json();
  clock.lap(ApiProfileStage::Encode);
  FENRO_TRY(Bytes reply_bytes, send_msgpack(method, std::move(payload)));
  clock.lap(ApiProfileStage::Transport);
  if constexpr (kBinary<R>) {
    if (reply_bytes.empty()) return std::optional<Bytes>();
    return std::optional<Bytes>(std::move(reply_bytes));
  } else if constexpr (kUnread<R>) {
    return R{std::variant<Bytes, Json>(std::in_place_index<0>, std::move(reply_bytes))};
  } else {
    Result<R> out = record::from_text<R>(payload_text(reply_bytes));
    if (!out.ok()) return unexpected_shape(std::move(out).error(), method);
    clock.lap(ApiProfileStage::Decode);
    return out;
  }
}

template <class R>
Status ClientDriver::start_wire(const SharedProfiler& profiler, SmallString method, Json params,
                                std::function<void(Result<R>)> done) const {
  // What the request keeps until its reply: the method its clock names, and the profiler, so
  // that the clock's sink lives as long as the request.
  struct InFlight {
    SmallString method;
    SharedProfiler profiler;
    StageClock clock;
    std::function<void(Result<R>)> done;
    InFlight(SmallString m, const SharedProfiler& p, std::string_view transport, std::function<void(Result<R>)> d)
        : method(std::move(m)), profiler(p), clock(profiler, method.view(), transport), done(std::move(d)) {}
  };
  auto state = std::make_shared<InFlight>(std::move(method), profiler, transport_name(), std::move(done));
  state->clock.lap(ApiProfileStage::Encode);
  return jsonrpc()->connection.request_async(
      state->method.view(), std::optional<Json>(std::move(params)), [state](Result<Json> reply) {
        if (!reply.ok()) {
          state->done(std::move(reply).error());
          return;
        }
        state->clock.lap(ApiProfileStage::Transport);
        state->done(read_result<R>(state->clock, state->method.view(), std::move(reply).value()));
      });
}

}  // namespace fenro
