#include "fenro_jsonrpc/jsonrpc/connection.h"

#include <limits.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <thread>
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

// How long the turn to read stays with blocking callers after one of them got its reply, when
// nothing else waits: the next blocking call (usually at once) then reads its reply without
// taking the turn from the reader thread, and without waking it.
constexpr std::chrono::microseconds kLinger{1000};

// How often the reader looks whether an attached event loop still reads (see read_loop).
constexpr std::chrono::milliseconds kLoopStall{2};

void signal(const UniqueFd& fd) {
  std::uint64_t one = 1;
  (void)!::write(fd.get(), &one, sizeof one);
}

void drain(const UniqueFd& fd) {
  std::uint64_t count = 0;
  (void)!::read(fd.get(), &count, sizeof count);
}

std::optional<MonoClock::time_point> earliest(std::optional<MonoClock::time_point> a, MonoClock::time_point b) {
  return a ? std::min(*a, b) : b;
}
}  // namespace

// What the connection shares with its reader and writer threads.
class JsonRpcConnection::Inner {
 public:
  std::optional<std::chrono::nanoseconds> request_timeout;
  broadcast::Sender<InboundEvent> broadcast;
  JsonRpcHandlerMap handlers;
  std::atomic<std::uint64_t> next_id{0};
  SharedObserver observer;
  std::weak_ptr<AsyncChildGuard> child;
  // How the server ended, once its pipes closed under the open connection; set before the
  // closed flag, and never changed afterwards.
  std::mutex end_mutex;
  std::string end_cause;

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

  // ---- The child's stdout: whose turn it is to read ----
  // Whoever reads the pipe dispatches all it brings (every waiting request's reply, server
  // requests, notifications), so reading is a turn that one thread holds at a time, the frame
  // in progress kept here between turns. Three kinds of thread take it:
  // - The reader thread, whenever nobody else wants it: it reads for every request.
  // - A blocking caller whose request is the only one waiting (await_reply): it reads its own
  //   reply, so one thread wakes for it where a hand-over from the reader thread would wake two.
  //   The turn then lingers with blocking callers for kLinger, so that the next blocking call,
  //   usually at once, reads its reply without waking the reader thread.
  // - The event loop of the thread that attached itself (pump): while the loop reads, a reply
  //   wakes only that thread, and a blocking call made there reads for everyone, since the loop
  //   cannot while it blocks. The reader thread stands back, and stands in only while the loop
  //   leaves bytes unread (kLoopStall: its thread is busy, or waits on another thread's request).
  // Whoever wants the turn wakes the reader thread off it (kick) and waits on turn_cv; a
  // blocking caller keeps it until its reply comes or its time is up, unless the loop attaches
  // or the connection fails (caller_wake). "A caller" below is a blocking caller or the pump.
  // Once the stream has ended nobody reads again. Everything below turn_mutex is guarded by
  // it; the descriptor, the buffer and the decoder belong to whoever holds the turn.
  UniqueFd stdout_fd;
  std::unique_ptr<char[]> in_buf;
  std::size_t in_pos = 0;
  std::size_t in_end = 0;
  frame::FrameDecoder decoder;
  UniqueFd kick;         // eventfd: the reader thread gives its turn up
  UniqueFd caller_wake;  // eventfd: a caller holding the turn looks at its reply again

  std::mutex turn_mutex;
  std::condition_variable turn_cv;
  bool turn_held = false;          // someone holds the turn
  bool reader_holds_turn = false;  // the reader thread does
  std::size_t turn_waiters = 0;    // callers waiting for the turn (take_turn, pump)
  bool loop_attached = false;      // an event loop is attached; it reads while loop_reads()
  std::thread::id loop_thread;
  bool stream_ended = false;       // the stream failed or ended: nobody reads any more
  bool reader_exited = false;
  // The turn lingers with blocking callers: free, but the reader thread leaves it until then.
  MonoClock::time_point linger_until{};
  std::atomic<bool> lingering{false};
  std::exception_ptr caller_panic;  // what a caller's reading threw, for the reader's outcome
  std::uint64_t pumps = 0;          // the attached loop's turns so far

  Status send_outbound(RawMessage message);
  // Takes the next id, registers `entry` under it (with a deadline when it is asynchronous) and
  // sends the request; the id. When it cannot be sent the entry is taken back, unless a failure
  // of the connection settled it meanwhile (`settled`).
  Result<RequestId> send_request(std::string_view method, std::optional<Json> params, PendingRequest entry,
                                 bool& settled);
  void fail_transport(FenroError error);
  // The child's stdout ended or its stdin closed: fails the connection with `error` and how
  // the server ended, unless the connection was closed first.
  void fail_stream(FenroError error);
  // "process is closed: {label}", with how the server ended when its pipes closed first.
  FenroError closed_error(std::string_view label);
  void fail_pending(FenroError error);
  // Times out the asynchronous requests whose deadline has passed; the next deadline, if any.
  std::optional<MonoClock::time_point> expire_due();
  void prune_deadlines();  // under pending_mutex
  JsonRpcHandlerResult invoke_handler(std::string_view method, const JsonRpcHandler& handler, const Json& params);
  static void read_loop(const std::shared_ptr<Inner>& self);
  void dispatch(RawMessage message, bool& failed);

  // The turn holder's reading. Each is false once the stream has ended (the connection then
  // failed): dispatch_buffered dispatches the whole frames already read, read_and_dispatch
  // reads once (a pipe with nothing in it is no failure) and dispatches what that completed.
  bool dispatch_buffered();
  bool read_and_dispatch();
  bool dispatch_body(const frame::Body& body);
  // What a caller's reading threw: as when the reader thread's loop throws.
  void caller_reading_threw();
  // A caller takes the turn (the reader thread giving it up when asked); false when it should
  // wait for its reply instead: the stream ended, an event loop reads, or the deadline passed.
  bool take_turn(std::optional<MonoClock::time_point> deadline, bool loop_caller);
  // Gives the turn back. A blocking caller's turn lingers (see kLinger) when nothing else waits.
  void release_turn(bool ended, bool linger);
  void end_linger();
  void close_stdout_if_done();  // under turn_mutex
  // The reader thread stops standing back for the event loop once the connection is closed.
  void closing();
  // The attached event loop reads, and the reader thread stands back: until the connection
  // closes. Under turn_mutex.
  bool loop_reads() const noexcept { return loop_attached && !closed.load(); }
  // Whether a blocking caller reads its reply itself: it is the only request waiting (or it is
  // the event loop's thread, which must read while it blocks).
  bool may_take_turn(bool& loop_caller);
  // The blocking caller's wait for its reply, reading the pipe itself when it may.
  channel::RecvStatus await_reply(channel::Receiver<Result<Json>>& rx, std::optional<MonoClock::time_point> deadline,
                                  std::optional<Result<Json>>& out);
  void join_writer_until(std::optional<MonoClock::time_point> deadline);
  Status join_reader(std::chrono::nanoseconds timeout);
};

Status JsonRpcConnection::Inner::send_outbound(RawMessage message) {
  std::optional<FenroError> write_failed;
  bool writer_gone = false;  // its error is made once the outbound lock is released
  {
    std::lock_guard lock(outbound_mutex);
    writer_gone = !outbound;
    // Nothing waits for the writer and nobody writes: the frame goes to the pipe from here, with
    // no thread to wake. A write of at most PIPE_BUF bytes to a non-blocking pipe is whole or
    // nothing, so a full pipe leaves no part of the frame behind and the writer takes it
    // instead. (The descriptor stays open while the outbound sender is there.)
    if (!writer_gone && unwritten.load() == 0) {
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
    if (!writer_gone && !write_failed) {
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
      writer_gone = true;
    }
  }
  if (writer_gone) return closed_error("jsonrpc writer");
  // As when the writer's write fails: the whole connection ends, and the request with it.
  fail_stream(std::move(*write_failed));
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
  closing();
}

void JsonRpcConnection::Inner::fail_stream(FenroError error) {
  if (!closed.load()) {
    std::string cause;
    if (std::shared_ptr<AsyncChildGuard> guard = child.lock()) cause = guard->describe_server_end(process::kServerEndWait);
    if (!cause.empty()) {
      {
        std::lock_guard lock(end_mutex);
        if (end_cause.empty()) end_cause = cause;
      }
      error.set_cause(std::move(cause));
    }
  }
  fail_transport(std::move(error));
}

FenroError JsonRpcConnection::Inner::closed_error(std::string_view label) {
  FenroError error = FenroError::process_closed(label);
  std::lock_guard lock(end_mutex);
  if (!end_cause.empty()) error.set_cause(end_cause);
  return error;
}

void JsonRpcConnection::Inner::closing() {
  { std::lock_guard lock(turn_mutex); }  // orders the closed flag before the reader's next look
  turn_cv.notify_all();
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
  {
    // A blocking caller reading the pipe sees its reply now. (Under the turn lock: the
    // descriptor is given back once the reader has ended.)
    std::lock_guard lock(turn_mutex);
    if (caller_wake) signal(caller_wake);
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

bool JsonRpcConnection::Inner::dispatch_body(const frame::Body& body) {
  Result<RawMessage> message = message::parse_message(body.view());
  if (!message.ok()) {
    fail_transport(std::move(message).error());
    return false;
  }
  bool failed = false;
  dispatch(std::move(message).value(), failed);
  return !failed;
}

bool JsonRpcConnection::Inner::dispatch_buffered() {
  while (in_pos < in_end) {
    std::string_view bytes(in_buf.get() + in_pos, in_end - in_pos);
    Result<std::optional<frame::Body>> body = decoder.feed(bytes);
    in_pos = in_end - bytes.size();
    if (!body.ok()) {
      fail_transport(std::move(body).error());
      return false;
    }
    if (*body && !dispatch_body(**body)) return false;
  }
  in_pos = in_end = 0;
  return true;
}

bool JsonRpcConnection::Inner::read_and_dispatch() {
  // A large body's rest is read straight into it, the way FdReader reads what its buffer
  // cannot hold.
  std::span<std::uint8_t> rest = decoder.body_rest();
  bool direct = rest.size() >= kFdBufferSize;
  ssize_t r;
  do {
    r = direct ? ::read(stdout_fd.get(), rest.data(), rest.size()) : ::read(stdout_fd.get(), in_buf.get(), kFdBufferSize);
  } while (r < 0 && errno == EINTR);
  if (r < 0) {
    if (errno == EAGAIN || errno == EWOULDBLOCK) return true;
    fail_transport(FenroError::io(IoError::from_errno(errno)));
    return false;
  }
  if (r == 0) {
    fail_stream(decoder.end_of_stream());
    return false;
  }
  if (direct) {
    std::optional<frame::Body> body = decoder.body_filled(static_cast<std::size_t>(r));
    return !body || dispatch_body(*body);
  }
  in_pos = 0;
  in_end = static_cast<std::size_t>(r);
  return dispatch_buffered();
}

void JsonRpcConnection::Inner::caller_reading_threw() {
  {
    std::lock_guard lock(turn_mutex);
    if (!caller_panic) caller_panic = std::current_exception();
  }
  fail_transport(FenroError::join(fast::compact_format("jsonrpc reader thread panicked")));
}

void JsonRpcConnection::Inner::read_loop(const std::shared_ptr<Inner>& self) {
  Inner& in = *self;
  // With a request timeout the reader looks at the deadlines of the asynchronous requests (the
  // earliest of them, or one timeout from now when there are none, by which time no request
  // taken meanwhile can be due) and times them out, also while it stands back for a caller
  // that reads.
  std::optional<MonoClock::time_point> next_check;
  if (in.request_timeout) next_check = checked_deadline(*in.request_timeout);
  auto check_deadlines = [&] {
    std::optional<MonoClock::time_point> next = in.expire_due();
    next_check = next ? next : checked_deadline(*in.request_timeout);
  };
  // While an event loop reads, the reader looks at the pipe now and then: bytes that wait
  // there through two looks without the loop reading in between mean that its thread is busy
  // (or blocked waiting for a request that another thread made), and the reader reads what
  // is there for it.
  MonoClock::time_point stall_look{};
  bool seen_waiting = false;
  std::uint64_t seen_pumps = 0;
  auto loop_stalled = [&] {  // under turn_mutex
    pollfd p{in.stdout_fd.get(), POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0) {
      seen_waiting = false;
      return false;
    }
    if (seen_waiting && in.pumps == seen_pumps) return true;
    seen_waiting = true;
    seen_pumps = in.pumps;
    return false;
  };
  for (;;) {
    bool standing_in = false;
    {
      std::unique_lock lock(in.turn_mutex);
      bool take = false;
      while (!in.stream_ended) {
        MonoClock::time_point now = MonoClock::now();
        bool loop_reads = in.loop_reads();
        bool free = !in.turn_held && in.turn_waiters == 0 && !loop_reads;
        if (free && now >= in.linger_until) {
          take = true;
          break;
        }
        if (loop_reads && now >= stall_look) {
          stall_look = now + kLoopStall;
          if (!in.turn_held && in.turn_waiters == 0 && loop_stalled()) {
            take = standing_in = true;
            seen_waiting = false;
            break;
          }
        }
        if (next_check && now >= *next_check) {
          lock.unlock();
          check_deadlines();
          lock.lock();
          continue;
        }
        // A caller gives its turn back without waking the reader when nothing else waits: the
        // reader looks again when the linger ends, and now and then while a caller reads or is
        // about to (one that takes a free turn wakes nobody).
        MonoClock::time_point until = free ? in.linger_until : loop_reads ? stall_look : now + kLinger;
        in.turn_cv.wait_until(lock, *earliest(next_check, until));
      }
      if (!take) break;
      in.turn_held = true;
      in.reader_holds_turn = true;
      in.lingering.store(false);
    }
    bool ended = !in.dispatch_buffered();
    while (!ended) {
      // Standing in for the loop, the reader reads what the pipe holds without waiting on it.
      std::optional<MonoClock::time_point> until = standing_in ? std::optional(MonoClock::now()) : next_check;
      Result<FdReadiness> ready = wait_for_fd(in.stdout_fd.get(), POLLIN, in.kick.get(), until);
      if (!ready.ok()) {
        in.fail_transport(std::move(ready).error());
        ended = true;
      } else if (*ready == FdReadiness::Woken) {
        drain(in.kick);
        break;
      } else if (*ready == FdReadiness::DeadlinePassed) {
        if (standing_in) break;
        check_deadlines();
      } else {
        ended = !in.read_and_dispatch();
      }
    }
    in.release_turn(ended, false);
    if (ended) break;
  }
  std::lock_guard lock(in.turn_mutex);
  in.reader_exited = true;
  in.close_stdout_if_done();
}

void JsonRpcConnection::Inner::close_stdout_if_done() {
  // The child's stdout closes with the reader, unless an event loop still watches it or a
  // caller still reads; the turn's two wake descriptors go with it (the stream has ended, so
  // nobody takes the turn again). Otherwise they would stay open as long as a copy of the
  // connection does, which for a client is until JavaScript collects it.
  if (reader_exited && !loop_attached && !turn_held) {
    stdout_fd.reset();
    kick.reset();
    caller_wake.reset();
  }
}

bool JsonRpcConnection::Inner::take_turn(std::optional<MonoClock::time_point> deadline, bool loop_caller) {
  std::unique_lock lock(turn_mutex);
  auto loop_reads_instead = [&] { return !loop_caller && loop_reads(); };
  auto ready = [&] { return stream_ended || !turn_held || loop_reads_instead(); };
  ++turn_waiters;
  if (reader_holds_turn) signal(kick);
  bool in_time = true;
  if (deadline) {
    in_time = turn_cv.wait_until(lock, *deadline, ready);
  } else {
    turn_cv.wait(lock, ready);
  }
  --turn_waiters;
  if (!in_time || stream_ended || loop_reads_instead()) {
    turn_cv.notify_all();  // the reader may take the turn after all
    return false;
  }
  turn_held = true;
  lingering.store(false);
  return true;
}

void JsonRpcConnection::Inner::release_turn(bool ended, bool linger) {
  std::lock_guard lock(turn_mutex);
  turn_held = false;
  reader_holds_turn = false;
  if (ended) stream_ended = true;
  close_stdout_if_done();
  bool wake = ended || turn_waiters > 0;
  if (linger && !ended) {
    bool others;
    {
      std::lock_guard pending_lock(pending_mutex);
      others = !pending.empty();
    }
    if (others && !loop_attached) {
      linger_until = {};
      wake = true;  // the reader reads for those that wait
    } else {
      linger_until = MonoClock::now() + kLinger;
      lingering.store(true);
    }
  }
  if (wake) turn_cv.notify_all();
}

void JsonRpcConnection::Inner::end_linger() {
  if (!lingering.load()) return;
  {
    std::lock_guard lock(turn_mutex);
    lingering.store(false);
    linger_until = {};
  }
  turn_cv.notify_all();
}

bool JsonRpcConnection::Inner::may_take_turn(bool& loop_caller) {
  std::lock_guard lock(turn_mutex);
  if (stream_ended) return false;
  if (loop_reads()) {
    loop_caller = std::this_thread::get_id() == loop_thread;
    return loop_caller;
  }
  std::lock_guard pending_lock(pending_mutex);
  return pending.size() == 1;
}

channel::RecvStatus JsonRpcConnection::Inner::await_reply(channel::Receiver<Result<Json>>& rx,
                                                          std::optional<MonoClock::time_point> deadline,
                                                          std::optional<Result<Json>>& out) {
  bool loop_caller = false;
  if (may_take_turn(loop_caller) && take_turn(deadline, loop_caller)) {
    bool ended = false;
    try {
      ended = !dispatch_buffered();
      for (;;) {
        channel::RecvStatus got = rx.recv_until(MonoClock::now(), out);  // a look, without waiting
        if (got != channel::RecvStatus::Timeout) {
          release_turn(ended, true);
          return got;
        }
        if (ended) break;  // (the failure has put its error in the channel)
        Result<FdReadiness> ready = wait_for_fd(stdout_fd.get(), POLLIN, caller_wake.get(), deadline);
        if (!ready.ok()) {
          fail_transport(std::move(ready).error());
          ended = true;
        } else if (*ready == FdReadiness::Woken) {
          drain(caller_wake);
          bool handed_over;
          {
            std::lock_guard lock(turn_mutex);
            handed_over = !loop_caller && loop_reads();
          }
          if (handed_over) break;  // an event loop reads from now on, this reply included
        } else if (*ready == FdReadiness::DeadlinePassed) {
          release_turn(false, true);
          return channel::RecvStatus::Timeout;
        } else {
          ended = !read_and_dispatch();
        }
      }
    } catch (...) {
      caller_reading_threw();
      ended = true;
    }
    release_turn(ended, true);
  }
  return rx.recv_until(deadline, out);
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
  FdWriter writer(std::move(writer_fd));
  auto [outbound_tx, outbound_rx] = channel::bounded<RawMessage>(std::max<std::size_t>(1, options.outbound_capacity));
  auto inner = std::make_shared<Inner>();
  { auto dropped = inner->broadcast.subscribe(); }
  auto [exit_tx, exit_rx] = channel::bounded<std::exception_ptr>(1);
  inner->request_timeout = options.request_timeout;
  inner->handlers = std::move(options.handlers);
  inner->observer = std::move(options.observer);
  inner->child = std::move(options.child);
  inner->outbound = std::move(outbound_tx);
  inner->reader_exit.emplace(std::move(exit_rx));

  // Senders write small frames themselves when they can (send_outbound): the pipe is
  // non-blocking, and the writer waits on it with poll when it is full. Whoever holds the turn
  // reads the non-blocking stdout after poll says it is readable.
  inner->stdin_fd = writer.fd();
  for (int fd : {reader_fd.get(), writer.fd()}) {
    if (Status nonblocking = set_nonblocking(fd); !nonblocking.ok()) return std::move(nonblocking).error();
  }
  for (UniqueFd* event : {&inner->kick, &inner->caller_wake}) {
    *event = UniqueFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!*event) return FenroError::io(IoError::from_errno(errno));
  }
  inner->stdout_fd = std::move(reader_fd);
  inner->in_buf.reset(new char[kFdBufferSize]);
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
            FenroError error = std::move(written).error();
            bool closed_pipe = error.kind() == FenroError::Kind::Io && error.io_error().kind == IoErrorKind::BrokenPipe;
            if (closed_pipe) {
              inner->fail_stream(std::move(error));
            } else {
              inner->fail_transport(std::move(error));
            }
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
      "fenro-jsonrpc-reader", [inner, exit = std::move(exit_tx)]() mutable {
        std::exception_ptr panic;
        try {
          Inner::read_loop(inner);
        } catch (...) {
          panic = std::current_exception();
          inner->fail_transport(FenroError::join(fast::compact_format("jsonrpc reader thread panicked")));
          {
            std::lock_guard lock(inner->turn_mutex);
            if (inner->reader_holds_turn) {
              inner->turn_held = false;
              inner->reader_holds_turn = false;
            }
            inner->stream_ended = true;
            inner->reader_exited = true;
            inner->close_stdout_if_done();
          }
          inner->turn_cv.notify_all();
        }
        if (!panic) {
          std::lock_guard lock(inner->turn_mutex);
          panic = inner->caller_panic;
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
  if (in.closed.load()) return in.closed_error("jsonrpc connection");
  auto [reply_tx, reply_rx] = channel::bounded<Result<Json>>(1);
  bool settled = false;
  auto sent = in.send_request(method, std::move(params), PendingRequest{std::move(reply_tx), {}, {}}, settled);
  if (!sent.ok()) {
    // A failure of the connection (close included) that settled the request before its send
    // failed was its outcome, as for an asynchronous request.
    if (settled) {
      if (auto outcome = reply_rx.try_recv()) return std::move(*outcome);
    }
    return std::move(sent).error();
  }
  RequestId id = std::move(sent).value();
  std::optional<Result<Json>> reply;
  if (!in.request_timeout) {
    if (in.await_reply(reply_rx, std::nullopt, reply) != channel::RecvStatus::Ok) {
      return FenroError::process_closed("jsonrpc waiter");
    }
    return std::move(*reply);
  }
  if (in.await_reply(reply_rx, checked_deadline(*in.request_timeout), reply) == channel::RecvStatus::Ok) {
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
  if (in.closed.load()) return in.closed_error("jsonrpc connection");
  bool settled = false;
  auto sent = in.send_request(method, std::move(params), PendingRequest{{}, std::move(done), SmallString(method)}, settled);
  // A failure of the connection that settled it meanwhile was its outcome.
  if (!sent.ok() && !settled) return std::move(sent).error();
  // The reader thread reads this reply, unless an event loop does.
  in.end_linger();
  return {};
}

void JsonRpcConnection::close(std::chrono::nanoseconds shutdown_timeout) const {
  Inner& in = *inner_;
  auto deadline = checked_deadline(shutdown_timeout);
  if (!in.closed.exchange(true)) in.fail_pending(FenroError::process_closed("jsonrpc connection"));
  in.closing();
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

std::optional<int> JsonRpcConnection::attach_loop_reader() const {
  Inner& in = *inner_;
  std::lock_guard lock(in.turn_mutex);
  if (in.stream_ended || in.closed.load() || in.loop_attached) return std::nullopt;
  in.loop_attached = true;
  in.loop_thread = std::this_thread::get_id();
  in.lingering.store(false);
  in.linger_until = {};
  if (in.reader_holds_turn) {
    signal(in.kick);
  } else if (in.turn_held) {
    signal(in.caller_wake);  // a caller reading its own reply leaves the rest to the loop
  }
  return in.stdout_fd.get();
}

void JsonRpcConnection::detach_loop_reader() const {
  Inner& in = *inner_;
  {
    std::lock_guard lock(in.turn_mutex);
    if (!in.loop_attached) return;
    in.loop_attached = false;
    in.close_stdout_if_done();
  }
  in.turn_cv.notify_all();
}

bool JsonRpcConnection::pump() const {
  Inner& in = *inner_;
  {
    std::unique_lock lock(in.turn_mutex);
    if (in.stream_ended || !in.loop_reads()) return false;
    ++in.turn_waiters;
    if (in.reader_holds_turn) signal(in.kick);
    // Whoever holds the turn gives it up at once (the reader thread when kicked, a caller when
    // the loop attached); only a local handler running there holds it longer.
    in.turn_cv.wait(lock, [&] { return !in.turn_held || in.stream_ended; });
    --in.turn_waiters;
    if (in.stream_ended) return false;
    in.turn_held = true;
    ++in.pumps;
  }
  bool ended = false;
  try {
    ended = !in.dispatch_buffered() || !in.read_and_dispatch();
  } catch (...) {
    in.caller_reading_threw();
    ended = true;
  }
  in.release_turn(ended, false);
  return !ended && !in.closed.load();
}

}  // namespace fenro
