#pragma once
// Timings of the stages of one request, for an optional profiler sink.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include "fenro_core/small_string.h"

namespace fenro {

enum class ApiProfileStage : std::uint8_t {
  Encode = 0,        // params into a JSON value, both handle rewrites, MessagePack text
  Transport = 1,     // from the transport call until the reply is in hand
  Decode = 2,        // the reply into the typed result or JSON value
  DecodeBinary = 3,  // Base64 of a JSON-RPC binary reply
};

struct ApiProfileEvent {
  SmallString method;
  SmallString transport;  // "jsonrpc" or "msgpack"
  ApiProfileStage stage;
  std::chrono::nanoseconds elapsed;
};

// Called synchronously on the requesting thread, possibly from several threads at once; the
// event lives only for the call.
using ApiProfiler = std::function<void(const ApiProfileEvent&)>;
using SharedProfiler = std::shared_ptr<const ApiProfiler>;

}  // namespace fenro
