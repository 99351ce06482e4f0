/*
 * Carries out the parts of a request that need no template: the send over the transport that the
 * driver holds, the reading of base64 data from a JSON reply, and the end of the server by close
 * or kill. The request templates look at the transport first and then call send_jsonrpc or
 * send_msgpack, which dereference their alternative untested. close and kill_server make that
 * choice themselves.
 */
#include "fenro_client/api/client_driver.h"

#include "fenro_client/api/base64.h"
#include "fenro_client/api/handles.h"
#include "fenro_client/api/requests_core.h"
#include "fenro_core/fast.h"

namespace fenro::driver {
void record_profile(const ApiProfiler& sink, std::string_view method, std::string_view transport,
                    ApiProfileStage stage, std::chrono::nanoseconds elapsed) {
  ApiProfileEvent event{SmallString(method), SmallString(transport), stage, elapsed};
  sink(event);
}
}  // namespace fenro::driver

namespace fenro {

using namespace std::chrono_literals;

std::chrono::nanoseconds ClientDriver::shutdown_timeout() const noexcept {
  if (const auto* j = jsonrpc()) return j->shutdown_timeout;
  return 2s;
}

std::string ClientDriver::wire_text(const Json& value) { return json::dump(value); }

Result<Json> ClientDriver::send_jsonrpc(std::string_view method, Json params) const {
  return jsonrpc()->connection.request_value(method, std::optional<Json>(std::move(params)));
}

Result<Bytes> ClientDriver::send_msgpack(std::string_view method, std::string payload) const {
  return msgpack()->worker->request(method, std::move(payload));
}

// A null result is a valid answer without data and gives an empty optional. Any other result must
// be an object with a string under `data`, or the call fails with a protocol error.
Result<std::optional<Bytes>> ClientDriver::decode_binary(StageClock& clock, std::string_view method,
                                                         const Json& result) {
  if (result.is_null()) return std::optional<Bytes>();
  const Json* data = nullptr;
  if (result.is_object()) {
    auto it = result.find("data");
    if (it != result.end() && it->is_string()) data = &*it;
  }
  if (!data) return FenroError::protocol(fast::format("missing binary data for {}", method));
  // Keeps the lookup above out of the time reported for DecodeBinary.
  clock.restart();
  FENRO_TRY(Bytes bytes, base64::decode(data->get_ref<const std::string&>()));
  clock.lap(ApiProfileStage::DecodeBinary);
  return std::optional<Bytes>(std::move(bytes));
}

FenroError ClientDriver::unexpected_shape(FenroError error, std::string_view method) {
  return std::move(error).with_cause(fast::format("the server's answer to `{}` does not have the expected shape", method).str());
}

Status ClientDriver::close() const {
  if (const auto* j = jsonrpc()) return j->connection.shutdown(j->guard.get(), j->shutdown_timeout);
  return msgpack()->worker->close();
}

void ClientDriver::kill_server(std::string_view reason) const {
  if (const auto* j = jsonrpc()) {
    if (!j->guard) return;
    // try_lock returns at once if another caller has the slot. The slot itself can also be empty,
    // so both are tested before the child is reached.
    auto slot = j->guard->slot().try_lock();
    if (slot && **slot) (void)process::terminate_child_process(***slot);
    return;
  }
  msgpack()->worker->terminate_process(reason);
}

Result<Json> ClientDriver::release_handle(const SharedProfiler& profiler, const SnapshotHandle& handle) const {
  ReleaseRequest request{std::string(handle.text()), handle};
  return request_typed<Json>(profiler, "release", request);
}

}  // namespace fenro
