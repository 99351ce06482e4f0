#include "fenro_jsonrpc/jsonrpc/connection.h"

#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <vector>

#include "fenro_core/deadline.h"
#include "fenro_core/fast.h"
#include "fenro_jsonrpc/jsonrpc/frame.h"

namespace fenro {

namespace {
// A request that waits for its reply: a blocking caller's reply channel, or the completion of
// an asynchronous request.
struct PendingRequest {
  channel::Sender<Result<Json>> waiter;
  JsonRpcCompletion done;
  SmallString method;  // asynchronous requests: for their timeout
};
}  // namespace

// What the connection shares with its reader and writer threads.
class JsonRpcConnection::Inner {
 public:
  std::optional<std::chrono::nanoseconds> request_timeout;
  broadcast::Sender<InboundEvent> broadcast;
  JsonRpcHandlerMap handlers;
  std::atomic<std::uint64_t> next_id{0};
  SharedObserver observer;

  std::mutex outbound_mutex;
  channel::Sender<RawMessage> outbound;  // empty once failed or closed
  // Messages taken for the writer and not yet written. While there are none, a small message
  // is written at once by the thread that sends it (see send_outbound).
  std::atomic<std::size_t> unwritten{0};
  // Held by whoever writes to the child's stdin: the writer thread, or a sender writing itself.
  std::mutex write_mutex;
  int stdin_fd = -1;  // the writer's descriptor; open while `outbound` is there

  std::mutex pending_mutex;
  std::unordered_map<RequestId, PendingRequest> pending;
  // The deadlines of the asynchronous requests, in the order they were taken (which is the
  // order of the deadlines, all being now + the one timeout), with their ids; entries whose
  // request has been settled are dropped from the front.
  std::deque<std::pair<MonoClock::time_point, std::uint64_t>> deadlines;

  std::mutex reader_handle_mutex;
  NamedThread reader_thread;
  // The reader's outcome: nullptr for a normal end, else what its loop threw.
  std::mutex reader_exit_mutex;
  std::optional<channel::Receiver<std::exception_ptr>> reader_exit;
  std::mutex writer_handle_mutex;
  NamedThread writer_thread;

  std::atomic<bool> closed{false};

  Status send_outbound(RawMessage message);
  // Takes the next id, registers `entry` under it (with a deadline when it is asynchronous) and
  // sends the request; the id. When it cannot be sent the entry is taken back, unless a failure
  // of the connection settled it meanwhile (`settled`).
  Result<RequestId> send_request(std::string_view method, std::optional<Json> params, PendingRequest entry,
                                 bool& settled);
  void fail_transport(FenroError error);
  void fail_pending(FenroError error);
  // Times out the asynchronous requests whose deadline has passed; the next deadline, if any.
  std::optional<MonoClock::time_point> expire_due();
  void prune_deadlines();  // under pending_mutex
  JsonRpcHandlerResult invoke_handler(std::string_view method, const JsonRpcHandler& handler, const Json& params);
  static void read_loop(const std::shared_ptr<Inner>& self, FdReader reader);
  void dispatch(RawMessage message, bool& failed);
  void join_writer_until(std::optional<MonoClock::time_point> deadline);
  Status join_reader(std::chrono::nanoseconds timeout);
};

Status JsonRpcConnection::Inner::send_outbound(RawMessage message) {
  std::optional<FenroError> write_failed;
  {
    std::lock_guard lock(outbound_mutex);
    if (!outbound) return FenroError::process_closed("jsonrpc writer");
    // Nothing waits for the writer and nobody writes: the frame goes to the pipe from here, with
    // no thread to wake. A write of at most PIPE_BUF bytes to a non-blocking pipe is whole or
    // nothing, so a full pipe leaves no part of the frame behind and the writer takes it
    // instead. (The descriptor stays open while the outbound sender is there.)
    if (unwritten.load() == 0) {
      std::unique_lock write(write_mutex, std::try_to_lock);
      if (write.owns_lock()) {
        std::string bytes = frame::frame_bytes(message);
        if (bytes.size() <= PIPE_BUF) {
          ssize_t r;
          do {
            r = ::write(stdin_fd, bytes.data(), bytes.size());
          } while (r < 0 && errno == EINTR);
          if (r == static_cast<ssize_t>(bytes.size())) return {};
          if (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK) write_failed.emplace(FenroError::io(IoError::from_errno(errno)));
        }
      }
    }
    if (!write_failed) {
      unwritten.fetch_add(1);
      switch (outbound.try_send(std::move(message))) {
        case channel::SendStatus::Ok: return {};
        case channel::SendStatus::Full:
          unwritten.fetch_sub(1);
          observability::observe(observer, FenroEvent{FenroEvent::JsonRpcOutboundQueueFull{}});
          return FenroError::protocol(fast::compact_format("jsonrpc outbound queue is full"));
        case channel::SendStatus::Disconnected: break;
      }
      unwritten.fetch_sub(1);
      return FenroError::process_closed("jsonrpc writer");
    }
  }
  // As when the writer's write fails: the whole connection ends, and the request with it.
  fail_transport(std::move(*write_failed));
  return {};
}

Result<RequestId> JsonRpcConnection::Inner::send_request(std::string_view method, std::optional<Json> params,
                                                        PendingRequest entry, bool& settled) {
  std::uint64_t n = next_id.fetch_add(1) + 1;
  RequestId id = RequestId::integer(static_cast<std::int64_t>(n));
  {
    std::lock_guard lock(pending_mutex);
    bool asynchronous = static_cast<bool>(entry.done);
    pending.insert_or_assign(id, std::move(entry));
    // Taken under the lock, so that the deadlines are in the order of the queue.
    if (asynchronous && request_timeout) {
      if (auto deadline = checked_deadline(*request_timeout)) deadlines.emplace_back(*deadline, n);
    }
  }
  RawMessage message;
  message.id = id;
  message.method = SmallString(method);
  message.params = std::move(params);
  Status sent = send_outbound(std::move(message));
  if (!sent.ok()) {
    std::lock_guard lock(pending_mutex);
    settled = pending.erase(id) == 0;
    prune_deadlines();
    return std::move(sent).error();
  }
  return id;
}

void JsonRpcConnection::Inner::fail_transport(FenroError error) {
  closed.exchange(true);
  {
    std::lock_guard lock(outbound_mutex);
    outbound.reset();
  }
  fail_pending(std::move(error));
}

void JsonRpcConnection::Inner::fail_pending(FenroError error) {
  std::vector<PendingRequest> completions;
  {
    std::lock_guard lock(pending_mutex);
    if (!pending.empty()) {
      observability::observe(observer,
                             FenroEvent{FenroEvent::JsonRpcPendingFailed{pending.size(), SmallString(error.to_string())}});
    }
    for (auto& [id, entry] : pending) {
      if (entry.done) {
        completions.push_back(std::move(entry));
        continue;
      }
      Result<Json> copy(error.clone_for_pending());
      (void)entry.waiter.try_send(std::move(copy));
    }
    pending.clear();
    deadlines.clear();
  }
  // Completions run outside the lock: they may take long (reading the result) and must be able
  // to start requests of their own.
  for (PendingRequest& entry : completions) entry.done(error.clone_for_pending());
}

void JsonRpcConnection::Inner::prune_deadlines() {
  while (!deadlines.empty() &&
         pending.find(RequestId::integer(static_cast<std::int64_t>(deadlines.front().second))) == pending.end()) {
    deadlines.pop_front();
  }
}

std::optional<MonoClock::time_point> JsonRpcConnection::Inner::expire_due() {
  std::vector<PendingRequest> expired;
  std::optional<MonoClock::time_point> next;
  {
    std::lock_guard lock(pending_mutex);
    MonoClock::time_point now = MonoClock::now();
    while (!deadlines.empty() && deadlines.front().first <= now) {
      auto it = pending.find(RequestId::integer(static_cast<std::int64_t>(deadlines.front().second)));
      deadlines.pop_front();
      if (it == pending.end()) continue;
      expired.push_back(std::move(it->second));
      pending.erase(it);
    }
    prune_deadlines();
    if (!deadlines.empty()) next = deadlines.front().first;
  }
  for (PendingRequest& entry : expired) {
    observability::observe(observer,
                           FenroEvent{FenroEvent::JsonRpcRequestTimedOut{entry.method, *request_timeout}});
    entry.done(FenroError::timeout(fast::compact_format("jsonrpc request `{}`", entry.method.view()).view(),
                                   *request_timeout));
  }
  return next;
}

JsonRpcHandlerResult JsonRpcConnection::Inner::invoke_handler(std::string_view method, const JsonRpcHandler& handler,
                                                              const Json& params) {
  try {
    return handler(params);
  } catch (...) {
    observability::observe(observer, FenroEvent{FenroEvent::JsonRpcHandlerPanicked{SmallString(method)}});
    return RpcResponseError{-32603, fast::compact_format("local JSON-RPC handler `{}` panicked", method), std::nullopt};
  }
}

namespace {
enum class MessageClass { Request, Notification, Success, Error, Unexpected };

MessageClass classify(const RawMessage& m) {
  bool id = m.id.has_value(), method = m.method.has_value(), result = m.result.has_value(),
       error = m.error.has_value();
  if (id && method && !result && !error) return MessageClass::Request;
  if (!id && method && !result && !error) return MessageClass::Notification;
  if (id && !method && result && !error) return MessageClass::Success;
  if (id && !method && !result && error) return MessageClass::Error;
  return MessageClass::Unexpected;
}

RawMessage response_to(const RequestId& id, JsonRpcHandlerResult outcome) {
  RawMessage r;
  r.id = id;
  if (auto* v = std::get_if<Json>(&outcome)) {
    r.result = std::move(*v);
  } else {
    r.error = std::move(std::get<RpcResponseError>(outcome));
  }
  return r;
}
}  // namespace

void JsonRpcConnection::Inner::dispatch(RawMessage m, bool& failed) {
  switch (classify(m)) {
    case MessageClass::Success:
    case MessageClass::Error: {
      Result<Json> reply = m.result ? Result<Json>(std::move(*m.result)) : Result<Json>(FenroError::rpc(std::move(*m.error)));
      JsonRpcCompletion done;
      {
        std::lock_guard lock(pending_mutex);
        auto it = pending.find(*m.id);
        if (it == pending.end()) return;  // late or unknown: dropped
        PendingRequest entry = std::move(it->second);
        pending.erase(it);
        if (!entry.done) {
          (void)entry.waiter.try_send(std::move(reply));
          entry.waiter.reset();  // still under the lock
          return;
        }
        prune_deadlines();
        done = std::move(entry.done);
      }
      // Whoever took the entry out settles it: the completion runs once, outside the lock.
      done(std::move(reply));
      return;
    }
    case MessageClass::Request: {
      Json params = m.params ? std::move(*m.params) : Json();
      auto handler = handlers.find(m.method->view());
      if (handler != handlers.end()) {
        JsonRpcHandlerResult outcome = invoke_handler(m.method->view(), *handler->second, params);
        (void)send_outbound(response_to(*m.id, std::move(outcome)));
        return;
      }
      std::size_t reached =
          broadcast.send(InboundEvent{InboundEvent::Request{*m.id, *m.method, std::move(params)}});
      if (reached == 0) {
        RpcResponseError e{-32601, fast::compact_format("method not found: {}", *m.method), std::nullopt};
        (void)send_outbound(response_to(*m.id, std::move(e)));
      }
      return;
    }
    case MessageClass::Notification: {
      Json params = m.params ? std::move(*m.params) : Json();
      auto handler = handlers.find(m.method->view());
      if (handler != handlers.end()) {
        (void)invoke_handler(m.method->view(), *handler->second, params);
        return;
      }
      (void)broadcast.send(InboundEvent{InboundEvent::Notification{*m.method, std::move(params)}});
      return;
    }
    case MessageClass::Unexpected:
      fail_transport(FenroError::unexpected_message(fast::compact_format("{}", std::string_view(message::debug_text(m)))));
      failed = true;
      return;
  }
}

void JsonRpcConnection::Inner::read_loop(const std::shared_ptr<Inner>& self, FdReader reader) {
  // The reader waits on its (non-blocking) pipe with poll. With a request timeout it waits at
  // most until the earliest deadline of the asynchronous requests and times them out; with none
  // of them it looks again after one timeout, by which time no request taken meanwhile can be
  // due.
  FdWait wait;
  if (self->request_timeout) {
    Inner* in = self.get();
    wait.deadline = checked_deadline(*in->request_timeout);
    wait.on_deadline = [in](FdWait& w) {
      std::optional<MonoClock::time_point> next = in->expire_due();
      w.deadline = next ? next : checked_deadline(*in->request_timeout);
    };
  }
  reader.set_wait(&wait);
  for (;;) {
    Result<frame::Body> body = frame::read_frame(reader);
    if (!body.ok()) {
      self->fail_transport(std::move(body).error());
      break;
    }
    Result<RawMessage> message = message::parse_message(body->view());
    if (!message.ok()) {
      self->fail_transport(std::move(message).error());
      break;
    }
    bool failed = false;
    self->dispatch(std::move(message).value(), failed);
    if (failed) break;
  }
  reader.close();
}

void JsonRpcConnection::Inner::join_writer_until(std::optional<MonoClock::time_point> deadline) {
  std::lock_guard lock(writer_handle_mutex);
  if (!writer_thread.joinable()) return;
  if (writer_thread.wait_until(deadline)) (void)writer_thread.join();  // a writer's failure is ignored
}

Status JsonRpcConnection::Inner::join_reader(std::chrono::nanoseconds timeout) {
  auto deadline = checked_deadline(timeout);
  // A writer that close had to leave behind (blocked on a server that stopped reading) ends
  // once the child is gone.
  join_writer_until(deadline);
  std::exception_ptr outcome;
  {
    std::lock_guard lock(reader_exit_mutex);
    if (!reader_exit) return {};
    std::optional<std::exception_ptr> got;
    switch (reader_exit->recv_until(deadline, got)) {
      case channel::RecvStatus::Timeout: return {};
      case channel::RecvStatus::Disconnected: return FenroError::process_closed("jsonrpc reader");
      case channel::RecvStatus::Ok: break;
    }
    outcome = std::move(*got);
    reader_exit.reset();
  }
  {
    std::lock_guard lock(reader_handle_mutex);
    (void)reader_thread.join();
  }
  if (outcome) return FenroError::join(fast::compact_format("jsonrpc reader thread panicked"));
  return {};
}

Result<JsonRpcConnection> JsonRpcConnection::try_spawn_with_options(UniqueFd reader_fd, UniqueFd writer_fd,
                                                                    JsonRpcOptions options) {
  FdReader reader(std::move(reader_fd));
  FdWriter writer(std::move(writer_fd));
  auto [outbound_tx, outbound_rx] = channel::bounded<RawMessage>(std::max<std::size_t>(1, options.outbound_capacity));
  auto inner = std::make_shared<Inner>();
  { auto dropped = inner->broadcast.subscribe(); }
  auto [exit_tx, exit_rx] = channel::bounded<std::exception_ptr>(1);
  inner->request_timeout = options.request_timeout;
  inner->handlers = std::move(options.handlers);
  inner->observer = std::move(options.observer);
  inner->outbound = std::move(outbound_tx);
  inner->reader_exit.emplace(std::move(exit_rx));

  // Senders write small frames themselves when they can (send_outbound): the pipe is
  // non-blocking, and the writer waits on it with poll when it is full.
  inner->stdin_fd = writer.fd();
  for (int fd : {reader.fd(), writer.fd()}) {
    if (Status nonblocking = set_nonblocking(fd); !nonblocking.ok()) return std::move(nonblocking).error();
  }
  auto writer_thread = NamedThread::spawn(
      "fenro-jsonrpc-writer", [inner, rx = std::move(outbound_rx), writer = std::move(writer)]() mutable {
        FdWait wait;  // no deadline: the writer waits as long as the server takes to read
        writer.set_wait(&wait);
        for (;;) {
          std::optional<RawMessage> message = rx.recv();
          if (!message) break;
          Status written;
          {
            std::lock_guard lock(inner->write_mutex);
            written = frame::write_frame(*message, writer);
          }
          inner->unwritten.fetch_sub(1);
          message.reset();
          if (!written.ok()) {
            inner->fail_transport(std::move(written).error());
            break;
          }
        }
        rx.reset();
        {
          std::lock_guard lock(inner->write_mutex);
          writer.close();  // the server sees the end of its input
        }
        inner.reset();
      });
  if (!writer_thread.ok()) return std::move(writer_thread).error();
  {
    std::lock_guard lock(inner->writer_handle_mutex);
    inner->writer_thread = std::move(writer_thread).value();
  }

  auto reader_thread = NamedThread::spawn(
      "fenro-jsonrpc-reader", [inner, reader = std::move(reader), exit = std::move(exit_tx)]() mutable {
        std::exception_ptr panic;
        try {
          Inner::read_loop(inner, std::move(reader));
        } catch (...) {
          panic = std::current_exception();
          inner->fail_transport(FenroError::join(fast::compact_format("jsonrpc reader thread panicked")));
        }
        (void)exit.try_send(std::move(panic));
        inner.reset();
        exit.reset();
      });
  if (!reader_thread.ok()) {
    inner->closed.store(true);
    {
      std::lock_guard lock(inner->outbound_mutex);
      inner->outbound.reset();
    }
    inner->join_writer_until(std::nullopt);
    return std::move(reader_thread).error();
  }
  {
    std::lock_guard lock(inner->reader_handle_mutex);
    inner->reader_thread = std::move(reader_thread).value();
  }
  return JsonRpcConnection(std::move(inner));
}

Result<Json> JsonRpcConnection::request_value(std::string_view method, std::optional<Json> params) const {
  Inner& in = *inner_;
  if (in.closed.load()) return FenroError::process_closed("jsonrpc connection");
  auto [reply_tx, reply_rx] = channel::bounded<Result<Json>>(1);
  bool settled = false;
  FENRO_TRY(RequestId id, in.send_request(method, std::move(params), PendingRequest{std::move(reply_tx), {}, {}}, settled));
  if (!in.request_timeout) {
    std::optional<Result<Json>> reply = reply_rx.recv();
    if (!reply) return FenroError::process_closed("jsonrpc waiter");
    return std::move(*reply);
  }
  std::optional<Result<Json>> reply;
  if (reply_rx.recv_until(checked_deadline(*in.request_timeout), reply) == channel::RecvStatus::Ok) {
    return std::move(*reply);
  }
  bool removed = false;
  {
    std::lock_guard lock(in.pending_mutex);
    removed = in.pending.erase(id) > 0;
  }
  if (!removed) {
    // The reader (or a failure) settled the entry between the deadline and the removal; its
    // reply is already in the channel, so the reply wins.
    if (auto late = reply_rx.try_recv()) return std::move(*late);
  }
  observability::observe(in.observer,
                         FenroEvent{FenroEvent::JsonRpcRequestTimedOut{SmallString(method), *in.request_timeout}});
  return FenroError::timeout(fast::compact_format("jsonrpc request `{}`", method).view(), *in.request_timeout);
}

Status JsonRpcConnection::request_async(std::string_view method, std::optional<Json> params,
                                        JsonRpcCompletion done) const {
  Inner& in = *inner_;
  if (in.closed.load()) return FenroError::process_closed("jsonrpc connection");
  bool settled = false;
  auto sent = in.send_request(method, std::move(params), PendingRequest{{}, std::move(done), SmallString(method)}, settled);
  // A failure of the connection that settled it meanwhile was its outcome.
  if (!sent.ok() && !settled) return std::move(sent).error();
  return {};
}

void JsonRpcConnection::close(std::chrono::nanoseconds shutdown_timeout) const {
  Inner& in = *inner_;
  auto deadline = checked_deadline(shutdown_timeout);
  if (!in.closed.exchange(true)) in.fail_pending(FenroError::process_closed("jsonrpc connection"));
  {
    std::lock_guard lock(in.outbound_mutex);
    in.outbound.reset();
  }
  in.join_writer_until(deadline);
}

Status JsonRpcConnection::join_reader(std::chrono::nanoseconds timeout) const { return inner_->join_reader(timeout); }

Status JsonRpcConnection::shutdown(AsyncChildGuard* guard, std::chrono::nanoseconds timeout) const {
  auto deadline = checked_deadline(timeout);
  close(timeout);
  if (guard) FENRO_TRY_STATUS(guard->shutdown(time_left(deadline)));
  return join_reader(timeout);
}

bool JsonRpcConnection::is_closed() const noexcept { return inner_->closed.load(); }

std::size_t JsonRpcConnection::pending_count() const {
  std::lock_guard lock(inner_->pending_mutex);
  return inner_->pending.size();
}

channel::Receiver<InboundEvent> JsonRpcConnection::subscribe() const { return inner_->broadcast.subscribe(); }

}  // namespace fenro
