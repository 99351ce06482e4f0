#pragma once
// The MessagePack transport. The server serves one request at a time, so each caller performs
// its own exchange on the child's pipes, on its own thread: it writes its request frame and
// reads frames until its response, answering the server's filesystem callbacks in between. No
// thread of the transport's own is involved and no thread wakes another on the way. Callers
// that find the pipes busy wait their turn in a bounded line, in arrival order; a full line
// fails at once. A request may take at most the request timeout, its wait in line included
// (the pipe is polled with the time that remains); one that times out kills the child, after
// which every request fails until close. Close kills the child and ends an exchange in
// progress at once (the pipe wait also watches a wake descriptor that close signals).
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

#include "fenro_client/api/callbacks.h"
#include "fenro_client/api/msgpack_codec.h"
#include "fenro_core/error.h"
#include "fenro_core/observability.h"
#include "fenro_core/process.h"
#include "fenro_core/sync.h"

namespace fenro {

// The payload of a response frame, unchanged.
using WorkerResponse = Bytes;

struct MsgpackOptions {
  std::size_t outbound_capacity = 256;                      // callers waiting in line; 0 counts as 1
  std::optional<std::chrono::nanoseconds> request_timeout;  // none: wait without limit
  SharedObserver observer;
  std::shared_ptr<const ApiCallbacks> callbacks;            // none: "no filesystem callbacks"
};

class MsgpackWorker {
 public:
  // Takes the child's stdin and stdout.
  static Result<MsgpackWorker> spawn(ChildProcess child, MsgpackOptions options);

  MsgpackWorker(MsgpackWorker&&) noexcept;
  MsgpackWorker& operator=(MsgpackWorker&&) noexcept;
  // Once no request is in progress any more, kills the child and closes the pipes.
  ~MsgpackWorker();

  // Sends one request and reads its response payload, on the calling thread.
  Result<WorkerResponse> request(std::string_view method, std::string_view payload) const;
  // Kills the child if it is still in its slot (FenroEvent::MsgpackProcessTerminated with
  // the reason).
  void terminate_process(std::string_view reason) const;
  // Refuses later requests, kills the child at once, waits for the exchange in progress (which
  // then fails with a closed pipe) and closes the pipes and the wake descriptor. A second close
  // succeeds.
  Status close() const;

 private:
  struct State;
  explicit MsgpackWorker(std::shared_ptr<State> state);
  std::shared_ptr<State> state_;
};

}  // namespace fenro
