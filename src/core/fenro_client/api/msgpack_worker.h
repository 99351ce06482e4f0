#pragma once
// The MessagePack transport: one thread ("fenro-msgpack-worker") owns the child's pipes and
// serves requests one at a time, answering the server's filesystem callbacks in between.
// Callers queue requests without waiting and wait for their reply at most the request
// timeout; a request that times out kills the child, after which every request fails until
// close.
//
//   FENRO_TRY(MsgpackWorker worker, MsgpackWorker::spawn(std::move(child), options));
//   FENRO_TRY(Bytes reply, worker.request("initialize", "null"));
//   FENRO_TRY_STATUS(worker.close());
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "fenro_client/api/callbacks.h"
#include "fenro_client/api/msgpack_codec.h"
#include "fenro_core/error.h"
#include "fenro_core/observability.h"
#include "fenro_core/process.h"
#include "fenro_core/sync.h"
#include "fenro_runtime/channel.h"

namespace fenro {

// The payload of a response frame, unchanged.
using WorkerResponse = Bytes;

struct WorkerCommand {
  struct Request {
    SmallString method;
    std::string payload;  // JSON text of the params
    channel::Sender<Result<WorkerResponse>> reply;
  };
  struct Shutdown {};
  std::variant<Request, Shutdown> value;
};

struct MsgpackOptions {
  std::size_t outbound_capacity = 256;                      // command queue; 0 counts as 1
  std::optional<std::chrono::nanoseconds> request_timeout;  // none: wait without limit
  SharedObserver observer;
  std::shared_ptr<const ApiCallbacks> callbacks;            // none: "no filesystem callbacks"
};

class MsgpackWorker {
 public:
  // Takes the child's stdin and stdout and starts the worker thread.
  static Result<MsgpackWorker> spawn(ChildProcess child, MsgpackOptions options);

  MsgpackWorker(MsgpackWorker&&) noexcept;
  MsgpackWorker& operator=(MsgpackWorker&&) noexcept;
  // Drops the command sender: once no request holds a copy, the worker kills the child and
  // ends (detached).
  ~MsgpackWorker();

  // Sends one request and waits for its response payload.
  Result<WorkerResponse> request(std::string_view method, std::string payload) const;
  // Kills the child if it is still in its slot (FenroEvent::MsgpackProcessTerminated with
  // the reason).
  void terminate_process(std::string_view reason) const;
  // Offers a shutdown, kills the child at once and joins the worker. A second close succeeds.
  Status close() const;

 private:
  struct State;
  explicit MsgpackWorker(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace fenro
