#include "fenro_client/api/msgpack_worker.h"

#include <algorithm>
#include <mutex>

#include "fenro_core/deadline.h"
#include "fenro_core/fast.h"
#include "fenro_core/json.h"
#include "fenro_runtime/thread.h"

namespace fenro {

using ChildSlot = PoisonMutex<std::optional<ChildProcess>>;

struct MsgpackWorker::State {
  std::mutex worker_mutex;
  NamedThread worker;
  SharedObserver observer;
  std::mutex command_mutex;
  channel::Sender<WorkerCommand> commands;  // empty once close took it
  std::shared_ptr<ChildSlot> child;
  std::optional<std::chrono::nanoseconds> request_timeout;
};

namespace {

// How long the worker (for the next command) and a caller (for its reply) spin before they
// park. A request crosses two thread handoffs, and waking a parked thread costs 20-40 us on a
// loaded virtual machine, as much as the server takes for a typical query (20-90 us): at 50 us
// most replies still found the caller parked. A caller blocks for its reply anyway: the spin
// only keeps its core busy, at most this long per wait before it parks as before. JSON-RPC
// does not spin: its replies take longer than any sensible bound, and its waiters are often
// many pool threads at once, whose spinning cost throughput.
constexpr std::chrono::microseconds kSpinBound{100};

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
                             const WorkerCommand::Request& request) {
  auto method = bytes_of(request.method.view());
  FENRO_TRY_STATUS(msgpack_codec::write_tuple(writer, 1, method, bytes_of(request.payload)));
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

MsgpackWorker::MsgpackWorker(std::unique_ptr<State> state) : state_(std::move(state)) {}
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
  auto slot = std::make_shared<ChildSlot>(std::optional<ChildProcess>(std::move(child)));
  auto [tx, rx] = channel::bounded<WorkerCommand>(std::max<std::size_t>(1, options.outbound_capacity));

  auto thread = NamedThread::spawn(
      "fenro-msgpack-worker", [rx = std::move(rx), slot, callbacks = std::move(options.callbacks),
                               writer = FdWriter(std::move(in)), reader = FdReader(std::move(out))]() mutable {
        // The child goes with the worker, also when a callback throws out of the loop (the
        // exception then becomes the thread's outcome, which close reports).
        struct KillOnExit {
          std::shared_ptr<ChildSlot> slot;
          ~KillOnExit() { kill_in_slot(*slot, nullptr, {}); }
        } kill_on_exit{slot};
        for (;;) {
          std::optional<WorkerCommand> command = rx.recv(kSpinBound);
          if (!command || std::holds_alternative<WorkerCommand::Shutdown>(command->value)) break;
          auto& request = std::get<WorkerCommand::Request>(command->value);
          Result<WorkerResponse> outcome = serve(writer, reader, callbacks.get(), request);
          (void)request.reply.try_send(std::move(outcome));
        }
        kill_in_slot(*slot, nullptr, {});
        reader.close();
        writer = FdWriter(UniqueFd());  // writes out what it still buffers, closes stdin
        rx.reset();
        callbacks.reset();
        slot.reset();
      });
  if (!thread.ok()) {
    kill_in_slot(*slot, nullptr, {});
    return std::move(thread).error();
  }

  auto state = std::make_unique<State>();
  state->worker = std::move(thread).value();
  state->observer = std::move(options.observer);
  state->commands = std::move(tx);
  state->child = std::move(slot);
  state->request_timeout = options.request_timeout;
  return MsgpackWorker(std::move(state));
}

Result<WorkerResponse> MsgpackWorker::request(std::string_view method, std::string payload) const {
  State& s = *state_;
  auto [reply_tx, reply_rx] = channel::bounded<Result<WorkerResponse>>(1);
  channel::Sender<WorkerCommand> commands;
  {
    std::lock_guard lock(s.command_mutex);
    if (!s.commands) return FenroError::process_closed("msgpack worker");
    commands = s.commands;
  }
  WorkerCommand command{WorkerCommand::Request{SmallString(method), std::move(payload), std::move(reply_tx)}};
  switch (commands.try_send(std::move(command))) {
    case channel::SendStatus::Ok: break;
    case channel::SendStatus::Full:
      observability::observe(s.observer, FenroEvent{FenroEvent::MsgpackQueueFull{SmallString(method)}});
      return FenroError::protocol(fast::compact_format("msgpack worker queue is full"));
    case channel::SendStatus::Disconnected: return FenroError::process_closed("msgpack worker");
  }
  commands.reset();
  if (!s.request_timeout) {
    std::optional<Result<WorkerResponse>> reply = reply_rx.recv(kSpinBound);
    if (!reply) return FenroError::process_closed("msgpack worker");
    return std::move(*reply);
  }
  std::optional<Result<WorkerResponse>> reply;
  if (reply_rx.recv_until(checked_deadline(*s.request_timeout), reply, kSpinBound) == channel::RecvStatus::Ok) {
    return std::move(*reply);
  }
  observability::observe(s.observer,
                         FenroEvent{FenroEvent::MsgpackRequestTimedOut{SmallString(method), *s.request_timeout}});
  terminate_process("request timeout");
  return FenroError::timeout(fast::compact_format("msgpack request `{}`", method).view(), *s.request_timeout);
}

void MsgpackWorker::terminate_process(std::string_view reason) const {
  kill_in_slot(*state_->child, &state_->observer, reason);
}

Status MsgpackWorker::close() const {
  State& s = *state_;
  {
    std::lock_guard lock(s.command_mutex);
    if (s.commands) {
      WorkerCommand shutdown{WorkerCommand::Shutdown{}};
      (void)s.commands.try_send(std::move(shutdown));
      s.commands.reset();
    }
  }
  terminate_process("close");
  std::lock_guard lock(s.worker_mutex);
  if (s.worker.joinable() && s.worker.join()) return FenroError::join(SmallString("msgpack worker"));
  return {};
}

}  // namespace fenro
