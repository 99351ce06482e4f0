#pragma once
// The JSON-RPC 2.0 transport over a child's stdin and stdout: a writer thread
// ("fenro-jsonrpc-writer") draining a bounded outbound queue, a reader thread
// ("fenro-jsonrpc-reader") dispatching replies to waiting requests and serving server
// requests, request ids, the pending-request map, timeouts and the sticky failure of the
// whole connection.
//
// Whoever reads the child's stdout dispatches everything it brings, so the reading is a turn
// that passes between threads, the frame in progress kept between turns: the reader thread
// holds it by default; a blocking caller that is the only request waiting takes it and reads
// its own reply (one thread wakes, where handing the reply over would wake two); and an event
// loop may attach itself to read while it has requests in flight.
//
//   FENRO_TRY(JsonRpcConnection conn,
//             JsonRpcConnection::try_spawn_with_options(child.take_stdout(), child.take_stdin(), options));
//   FENRO_TRY(Json result, conn.request_value("initialize", Json()));
//   ...
//   FENRO_TRY_STATUS(conn.shutdown(guard.get(), std::chrono::seconds(2)));
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>

#include "fenro_core/error.h"
#include "fenro_core/observability.h"
#include "fenro_core/process.h"
#include "fenro_core/rpc.h"
#include "fenro_jsonrpc/jsonrpc/id.h"
#include "fenro_jsonrpc/jsonrpc/message.h"
#include "fenro_runtime/broadcast.h"
#include "fenro_runtime/channel.h"
#include "fenro_runtime/fd_io.h"
#include "fenro_runtime/thread.h"

namespace fenro {

// A server request or notification that no local handler takes.
struct InboundEvent {
  struct Request {
    RequestId id;
    SmallString method;
    Json params;  // null when the message had none
  };
  struct Notification {
    SmallString method;
    Json params;
  };
  std::variant<Request, Notification> value;
};

// A local handler of server requests: params in, a result value or an error object out. Runs
// on the reader thread, one at a time; it must not wait for a reply on its own connection.
using JsonRpcHandlerResult = std::variant<Json, RpcResponseError>;
using JsonRpcHandler = std::function<JsonRpcHandlerResult(const Json& params)>;
using SharedJsonRpcHandler = std::shared_ptr<const JsonRpcHandler>;

struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};
using JsonRpcHandlerMap = std::unordered_map<std::string, SharedJsonRpcHandler, TextHash, std::equal_to<>>;

// What an asynchronous request's outcome is handed to: its result value or its error, exactly
// once, on the reader thread (the reply, or a timeout: the reader waits on the pipe with the
// earliest deadline), or on the thread that fails or closes the connection.
using JsonRpcCompletion = std::function<void(Result<Json>)>;

struct JsonRpcOptions {
  std::size_t outbound_capacity = 256;                      // 0 counts as 1
  std::optional<std::chrono::nanoseconds> request_timeout;  // none: wait without limit
  JsonRpcHandlerMap handlers;                               // by exact method text
  SharedObserver observer;
  // The server's child, asked how it ended when its output or input closes, so that the
  // requests failed then and after say so ("API server exited with status 2"). Not kept alive.
  std::weak_ptr<AsyncChildGuard> child;
};

class JsonRpcConnection {
 public:
  class Inner;

  // Starts the writer, then the reader. `reader` is the child's stdout, `writer` its stdin.
  static Result<JsonRpcConnection> try_spawn_with_options(UniqueFd reader, UniqueFd writer, JsonRpcOptions options);

  // Sends one request and waits for its result value (at most the request timeout). Absent
  // params are left out of the message.
  Result<Json> request_value(std::string_view method, std::optional<Json> params) const;
  // Sends one request without waiting for it: the writer takes it from the queue and `done`
  // gets the outcome, with the errors and timeout of request_value. When the request cannot be
  // sent at all this fails at once, and `done` is never called. `done` may run before this
  // returns, on another thread.
  Status request_async(std::string_view method, std::optional<Json> params, JsonRpcCompletion done) const;

  // Close, first step: marks the connection closed (failing waiting requests with "process
  // is closed: jsonrpc connection" if it was open), drops the outbound queue so that the
  // writer writes what is queued and closes the child's stdin, and joins the writer. A writer
  // blocked on a server that stopped reading is waited for only until `shutdown_timeout`;
  // it is then left for join_reader, which joins it once the child is gone.
  void close(std::chrono::nanoseconds shutdown_timeout = std::chrono::seconds(2)) const;
  // Close, last step (after AsyncChildGuard::shutdown): waits up to `timeout` (a fresh
  // deadline) for the reader to end and joins it; a reader that does not end in time is left
  // running. Fails with "join error: jsonrpc reader thread panicked" when the reader's loop
  // panicked.
  Status join_reader(std::chrono::nanoseconds timeout) const;
  // The whole close in one call, with one deadline for the writer and the child: close, then
  // the child guard's shutdown with the time left (when there is a guard), then join_reader.
  // A server that stops reading its input cannot make it hang.
  Status shutdown(AsyncChildGuard* guard, std::chrono::nanoseconds timeout) const;

  bool is_closed() const noexcept;
  // Requests that wait for their reply.
  std::size_t pending_count() const;

  // An event loop reads instead of the reader thread: it watches the returned descriptor (the
  // child's stdout; it stays open until detach) and calls pump() on its own thread whenever it
  // is readable. Blocking requests made on that thread meanwhile read for everyone. Nothing
  // once the connection is closed or its stream ended, or while another loop is attached. Once
  // the connection closes the reader thread reads again, and the loop should detach. While the
  // loop's thread leaves the pipe unread for some milliseconds (busy, or blocked waiting for a
  // request another thread made), the reader thread reads for it.
  std::optional<int> attach_loop_reader() const;
  // The reader thread reads again; the descriptor is no longer the loop's to watch.
  void detach_loop_reader() const;
  // Reads what the pipe holds and dispatches every whole message on the calling thread (the
  // completions of asynchronous requests included), without waiting for the pipe. False once
  // the loop has nothing more to read: the connection closed or its stream ended.
  bool pump() const;

  // Subscribes to server requests and notifications that no handler takes. (The connection
  // drops its own first subscription at start, so without this nobody listens.)
  channel::Receiver<InboundEvent> subscribe() const;

 private:
  explicit JsonRpcConnection(std::shared_ptr<Inner> inner) : inner_(std::move(inner)) {}
  std::shared_ptr<Inner> inner_;
};

}  // namespace fenro
