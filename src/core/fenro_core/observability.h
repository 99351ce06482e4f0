#pragma once
// Notable transport events, handed to an optional observer. Observation never changes what
// the transport does.
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <variant>

#include "fenro_core/small_string.h"

namespace fenro {

struct FenroEvent {
  struct JsonRpcRequestTimedOut {
    SmallString method;
    std::chrono::nanoseconds timeout;
  };
  struct JsonRpcOutboundQueueFull {};
  struct JsonRpcHandlerPanicked {
    SmallString method;
  };
  struct JsonRpcPendingFailed {
    std::size_t pending;
    SmallString error;
  };
  struct MsgpackRequestTimedOut {
    SmallString method;
    std::chrono::nanoseconds timeout;
  };
  struct MsgpackQueueFull {
    SmallString method;
  };
  struct MsgpackProcessTerminated {
    SmallString reason;
  };
  std::variant<JsonRpcRequestTimedOut, JsonRpcOutboundQueueFull, JsonRpcHandlerPanicked, JsonRpcPendingFailed,
               MsgpackRequestTimedOut, MsgpackQueueFull, MsgpackProcessTerminated>
      value;
};

// Called from any thread, possibly several at once.
using FenroObserver = std::function<void(const FenroEvent&)>;
using SharedObserver = std::shared_ptr<const FenroObserver>;

namespace observability {
// Calls the observer, when there is one, on this thread; the event is dropped either way.
void observe(const SharedObserver& observer, FenroEvent event);
}  // namespace observability

}  // namespace fenro
