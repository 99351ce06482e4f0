/*
 * Groups the launch command, time limits, queue capacities, hooks and transport choice of an API
 * server into one plain value, with MessagePack as the default transport.
 */
#pragma once
// How to launch and talk to an API server.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "fenro_client/api/callbacks.h"
#include "fenro_client/api/profiling.h"
#include "fenro_core/observability.h"
#include "fenro_core/process.h"

namespace fenro {

enum class ApiTransportMode : std::uint8_t { JsonRpc = 0, Msgpack = 1 };

struct ApiSpawnConfig {
  FenroCommand command;
  std::chrono::nanoseconds request_timeout = std::chrono::seconds(30);
  // The same 2 seconds that ClientDriver::shutdown_timeout reports for MessagePack, where no
  // configured value is stored.
  std::chrono::nanoseconds shutdown_timeout = std::chrono::seconds(2);
  std::shared_ptr<const ApiCallbacks> callbacks;
  std::size_t outbound_capacity = 256;
  std::size_t release_queue_capacity = 256;
  SharedObserver observer;
  SharedProfiler profiler;
  ApiTransportMode mode = ApiTransportMode::Msgpack;
  bool allow_unstable_upstream_calls = false;
  bool run_external_code = false;
};

}  // namespace fenro
