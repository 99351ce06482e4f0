#include "fenro_client/api/msgpack_worker.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>

#include "fenro_core/deadline.h"
#include "fenro_core/fast.h"
#include "fenro_core/json.h"
#include "fenro_runtime/fd_io.h"

namespace fenro {

using ChildSlot = PoisonMutex<std::optional<ChildProcess>>;

namespace {

// How long close waits for an exchange in progress to give the pipes back. The exchange is
// woken at once; only a filesystem callback that does not return could hold it longer, and
// its pipes are then closed by the last request instead.
constexpr std::chrono::seconds kCloseWait{2};

std::span<const std::uint8_t> bytes_of(std::string_view s) { return as_bytes(s); }

// Replaces each invalid UTF-8 sequence (maximal subpart) by U+FFFD.
std::string from_utf8_lossy(const Bytes& b) {
  std::string out;
  out.reserve(b.size());
  std::size_t i = 0, n = b.size();
  while (i < n) {
    std::uint8_t c = b[i];
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      ++i;
      continue;
    }
    std::size_t len = 0;
    std::uint8_t lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    }
    if (len == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
      continue;
    }
    std::size_t j = 1;
    for (; j < len && i + j < n; ++j) {
      std::uint8_t d = b[i + j];
      std::uint8_t l = j == 1 ? lo : 0x80, h = j == 1 ? hi : 0xBF;
      if (d < l || d > h) break;
    }
    if (j == len) {
      out.append(reinterpret_cast<const char*>(b.data() + i), len);
    } else {
      out += "\xEF\xBF\xBD";
    }
    i += j;
  }
  return out;
}

// The server's end of a pipe is gone: it exited, or was stopped.
bool is_closed_pipe(const FenroError& e) {
  if (e.kind() == FenroError::Kind::ProcessClosed) return true;
  return e.kind() == FenroError::Kind::Io &&
         (e.io_error().kind == IoErrorKind::BrokenPipe || e.io_error().kind == IoErrorKind::UnexpectedEof);
}

bool is_utf8(const Bytes& b) {
  std::string lossy = from_utf8_lossy(b);
  return lossy.size() == b.size() && std::equal(b.begin(), b.end(), lossy.begin(),
                                                [](std::uint8_t x, char y) { return x == static_cast<std::uint8_t>(y); });
}

// Kills the child in the slot, if it is still there; the event is reported under the lock.
void kill_in_slot(ChildSlot& slot, const SharedObserver* observer, std::string_view reason) {
  auto guard = slot.lock();
  std::optional<ChildProcess>& child = *guard;
  if (!child) return;
  (void)process::terminate_child_process(*child);
  if (observer) {
    observability::observe(*observer, FenroEvent{FenroEvent::MsgpackProcessTerminated{SmallString(reason)}});
  }
  child->close_pipes();
  child.reset();
}

// One request, from writing its frame to its outcome.
Result<WorkerResponse> serve(FdWriter& writer, FdReader& reader, const ApiCallbacks* callbacks,
                             std::string_view request_method, std::string_view payload) {
  auto method = bytes_of(request_method);
  FENRO_TRY_STATUS(msgpack_codec::write_tuple(writer, 1, method, bytes_of(payload)));
  for (;;) {
    FENRO_TRY(MsgpackTuple frame, msgpack_codec::read_tuple(reader));
    if (frame.type == 6) {
      if (!is_utf8(frame.method)) return FenroError::protocol(fast::compact_format("callback method must be utf-8"));
      std::string_view name(reinterpret_cast<const char*>(frame.method.data()), frame.method.size());
      if (!callbacks) {
        FENRO_TRY_STATUS(msgpack_codec::write_tuple(writer, 3, frame.method, bytes_of("no filesystem callbacks")));
        continue;
      }
      std::string_view text(reinterpret_cast<const char*>(frame.payload.data()), frame.payload.size());
      FENRO_TRY(Json params, json::parse(text));
      JsonRpcHandlerResult answer = callbacks::invoke_callback(*callbacks, name, params);
      if (auto* value = std::get_if<Json>(&answer)) {
        std::string out;
        out.reserve(128);
        out += json::dump(*value);
        FENRO_TRY_STATUS(msgpack_codec::write_tuple(writer, 2, frame.method, bytes_of(out)));
      } else {
        const RpcResponseError& e = std::get<RpcResponseError>(answer);
        FENRO_TRY_STATUS(msgpack_codec::write_tuple(writer, 3, frame.method, bytes_of(e.message.view())));
      }
      continue;
    }
    bool same_method = frame.method.size() == method.size() && std::equal(method.begin(), method.end(), frame.method.begin());
    if (frame.type == 4 && same_method) return std::move(frame.payload);
    if (frame.type == 5 && same_method) return FenroError::protocol(SmallString(from_utf8_lossy(frame.payload)));
    return FenroError::unexpected_message(fast::compact_format("msgpack type {}", static_cast<unsigned>(frame.type)));
  }
}

}  // namespace

struct MsgpackWorker::State {
  SharedObserver observer;
  std::optional<std::chrono::nanoseconds> request_timeout;
  std::shared_ptr<const ApiCallbacks> callbacks;
  std::size_t capacity = 1;
  std::shared_ptr<ChildSlot> child;

  std::mutex mutex;
  std::condition_variable changed;  // the pipes were given back, the line moved, or close began
  bool open = true;                 // false once close began
  bool busy = false;                // a caller is inside an exchange
  bool ended = false;               // a callback threw out of an exchange: the transport is gone
  bool end_reported = false;        // close has reported that failure
  std::uint64_t next_ticket = 0;
  std::deque<std::uint64_t> line;   // tickets of the callers waiting for the pipes, in order
  std::string stop_cause;           // why the client stopped the child, once it did

  // Used only by the caller inside an exchange, or by close once nobody is.
  FdWait wait;
  UniqueFd wake;  // an eventfd: readable once close began
  FdWriter writer{UniqueFd()};
  FdReader reader{UniqueFd()};

  ~State() {
    kill_in_slot(*child, nullptr, {});
    reader.close();
    writer.close();
  }

  // The outcome when the transport ended under a request: what a caller whose reply can no
  // longer come gets.
  Result<WorkerResponse> reply_lost(std::string_view method, const MsgpackWorker& self) {
    if (!request_timeout) return FenroError::process_closed("msgpack worker");
    observability::observe(observer,
                           FenroEvent{FenroEvent::MsgpackRequestTimedOut{SmallString(method), *request_timeout}});
    FenroError timed_out =
        FenroError::timeout(fast::compact_format("msgpack request `{}`", method).view(), *request_timeout);
    {
      // Said by every request that finds the pipes closed from now on.
      std::lock_guard lock(mutex);
      if (stop_cause.empty()) stop_cause = "API server was stopped after " + timed_out.text().str();
    }
    self.terminate_process("request timeout");
    return timed_out;
  }

  // How the server ended, for a request that found its pipes closed: as its exit status says,
  // or as the client stopped it.
  std::string end_cause() {
    {
      auto guard = child->lock();
      std::optional<ChildProcess>& c = *guard;
      if (c) return process::describe_server_end(*c, process::kServerEndWait);
    }
    std::lock_guard lock(mutex);
    return stop_cause;
  }
};

MsgpackWorker::MsgpackWorker(std::shared_ptr<State> state) : state_(std::move(state)) {}
MsgpackWorker::MsgpackWorker(MsgpackWorker&&) noexcept = default;
MsgpackWorker& MsgpackWorker::operator=(MsgpackWorker&&) noexcept = default;
MsgpackWorker::~MsgpackWorker() = default;

Result<MsgpackWorker> MsgpackWorker::spawn(ChildProcess child, MsgpackOptions options) {
  // A child that cannot be served is stopped and reaped here: the caller gave it away.
  if (!child.has_stdin() || !child.has_stdout()) {
    bool no_stdin = !child.has_stdin();
    (void)process::terminate_child_process(child);
    return FenroError::process_closed(no_stdin ? "msgpack stdin" : "msgpack stdout");
  }
  UniqueFd in = child.take_stdin();
  UniqueFd out = child.take_stdout();
  auto state = std::make_shared<State>();
  state->child = std::make_shared<ChildSlot>(std::optional<ChildProcess>(std::move(child)));
  Status ready = set_nonblocking(in.get());
  if (ready.ok()) ready = set_nonblocking(out.get());
  if (ready.ok()) {
    state->wake = UniqueFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!state->wake) ready = FenroError::io(IoError::from_errno(errno));
  }
  if (!ready.ok()) return std::move(ready).error();  // the state's end kills the child
  state->observer = std::move(options.observer);
  state->request_timeout = options.request_timeout;
  state->callbacks = std::move(options.callbacks);
  state->capacity = std::max<std::size_t>(1, options.outbound_capacity);
  state->wait.wake_fd = state->wake.get();
  state->writer = FdWriter(std::move(in));
  state->reader = FdReader(std::move(out));
  state->writer.set_wait(&state->wait);
  state->reader.set_wait(&state->wait);
  return MsgpackWorker(std::move(state));
}

Result<WorkerResponse> MsgpackWorker::request(std::string_view method, std::string_view payload) const {
  std::shared_ptr<State> keep = state_;  // a request in progress keeps the pipes alive
  State& s = *keep;
  std::optional<MonoClock::time_point> deadline;
  if (s.request_timeout) deadline = checked_deadline(*s.request_timeout);
  {
    std::unique_lock lock(s.mutex);
    if (!s.open || s.ended) return FenroError::process_closed("msgpack worker");
    if (s.busy || !s.line.empty()) {
      if (s.line.size() >= s.capacity) {
        lock.unlock();
        observability::observe(s.observer, FenroEvent{FenroEvent::MsgpackQueueFull{SmallString(method)}});
        return FenroError::protocol(fast::compact_format("msgpack worker queue is full"));
      }
      std::uint64_t ticket = s.next_ticket++;
      s.line.push_back(ticket);
      auto my_turn = [&] { return !s.open || s.ended || (!s.busy && s.line.front() == ticket); };
      bool turn = true;
      if (deadline) {
        turn = s.changed.wait_until(lock, *deadline, my_turn);
      } else {
        s.changed.wait(lock, my_turn);
      }
      s.line.erase(std::find(s.line.begin(), s.line.end(), ticket));
      if (!turn || s.ended) {
        // Its time ran out while it waited, or the transport ended under it.
        s.changed.notify_all();
        lock.unlock();
        return s.reply_lost(method, *this);
      }
      if (!s.open) {
        // Close began while it waited: the child is gone, so its frame could not be written.
        s.changed.notify_all();
        return FenroError::process_closed("msgpack stdin");
      }
    }
    if (!s.stop_cause.empty()) {
      // A request timed out and the client stopped the server. Whatever still holds its pipes
      // (the server itself, when what was started is a launcher that runs it as its own child)
      // is not spoken to again: what it says next answers a request that has given up.
      s.changed.notify_all();
      return FenroError::process_closed("msgpack stdin").with_cause(s.stop_cause);
    }
    s.busy = true;
  }

  s.wait.deadline = deadline;
  Result<WorkerResponse> outcome = FenroError::process_closed("msgpack worker");
  bool threw = false;
  try {
    outcome = serve(s.writer, s.reader, s.callbacks.get(), method, payload);
  } catch (...) {
    // A callback threw: as when the transport's thread ended, the child goes and every request
    // from now on fails; close reports it.
    threw = true;
    kill_in_slot(*s.child, nullptr, {});
  }
  {
    std::lock_guard lock(s.mutex);
    s.busy = false;
    if (threw) s.ended = true;
  }
  s.changed.notify_all();
  if (threw) return s.reply_lost(method, *this);
  if (!outcome.ok() && is_deadline_passed(outcome.error())) return s.reply_lost(method, *this);
  if (!outcome.ok() && is_closed_pipe(outcome.error())) outcome.error().set_cause(s.end_cause());
  return outcome;
}

void MsgpackWorker::terminate_process(std::string_view reason) const {
  kill_in_slot(*state_->child, &state_->observer, reason);
}

Status MsgpackWorker::close() const {
  State& s = *state_;
  {
    std::lock_guard lock(s.mutex);
    s.open = false;
  }
  s.changed.notify_all();
  terminate_process("close");
  std::unique_lock lock(s.mutex);
  // Ends an exchange that still waits on a pipe (a grandchild may hold the child's ends open).
  // Under the lock, since a close that found the transport idle closes the wake.
  std::uint64_t one = 1;
  if (s.wake) (void)!::write(s.wake.get(), &one, sizeof one);
  bool idle = s.changed.wait_for(lock, kCloseWait, [&] { return !s.busy && s.line.empty(); });
  if (idle) {
    // No exchange is in progress and none can start: every descriptor goes now, not when the
    // last copy of the client does.
    s.reader.close();
    s.writer.close();
    s.wait.wake_fd = -1;
    s.wake.reset();
  }
  if (s.ended && !s.end_reported) {
    s.end_reported = true;
    return FenroError::join(SmallString("msgpack worker"));
  }
  return {};
}

}  // namespace fenro
