// Transport benchmarks: round trips against the fake API server over JSON-RPC and MessagePack
// with 1, 8 and 64 concurrent callers, next to a bare pipe ping-pong with a node echo process
// (the floor); and JSON-RPC framing throughput for 1 MB and 64 MB bodies.
//
//   build/bench/fenro_transport_bench
// Latency counters: p50_us and p99_us per round trip over every call of the run.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "fenro_client/api/msgpack_worker.h"
#include "fenro_core/process.h"
#include "fenro_jsonrpc/jsonrpc/connection.h"
#include "fenro_jsonrpc/jsonrpc/frame.h"

// The replaced operators below pair malloc with free; GCC cannot see that through them.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {

// Shared by every thread of the process. BM_ReadFrame uses the difference between two loads, never
// the absolute value.
std::atomic<std::size_t> g_allocations{0};

}  // namespace

// Counts every allocation, to show how many a frame costs.
void* operator new(std::size_t n) {
  // Relaxed order is enough, since the counter guards no other data. The default array form
  // forwards here and is counted too; the over-aligned forms do not.
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  // malloc(0) may return null, which would read as out of memory, so an empty request asks for one
  // byte.
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace fenro {
namespace {

using Clock = std::chrono::steady_clock;
// Calls made in one benchmark iteration, shared out among the callers.
constexpr int kCallsPerRun = 4000;

std::vector<std::string> server_args(const char* mode) {
  return {std::string(FENRO_SOURCE_DIR) + "/tests/fixtures/fake_api_server.js", "--mode", mode};
}

FenroCommand node() { return FenroCommand{FENRO_NODE_EXECUTABLE, "", {}}; }

// Sorts `us` in place and reads the percentiles by index, so it must not be empty. With 4000
// latencies, p50 is element 2000 and p99 element 3960.
void report(benchmark::State& state, std::vector<double>& us) {
  std::sort(us.begin(), us.end());
  state.counters["p50_us"] = us[us.size() / 2];
  state.counters["p99_us"] = us[us.size() * 99 / 100];
}

// N callers, each making kCallsPerRun / N sequential calls; every call timed.
template <class Call>
void run_callers(benchmark::State& state, Call call) {
  // Must be between 1 and kCallsPerRun: above that, per_caller becomes 0 and report gets no
  // latencies.
  int callers = static_cast<int>(state.range(0));
  // The division drops the remainder: 64 callers make 62 calls each, 3968 in all, not 4000.
  int per_caller = kCallsPerRun / callers;
  for (auto _ : state) {
    // One vector per caller, so the threads record their latencies without a lock.
    std::vector<std::vector<double>> lat(callers);
    std::vector<std::thread> threads;
    for (int c = 0; c < callers; ++c) {
      // `c` is copied because the loop goes on changing it. The rest is captured by reference,
      // which holds because the threads are joined before these locals go away. All callers share
      // the one `call`, so it must allow concurrent use.
      threads.emplace_back([&, c] {
        // Reserved up front so that recording a latency does not reallocate between calls.
        lat[c].reserve(per_caller);
        for (int i = 0; i < per_caller; ++i) {
          auto t0 = Clock::now();
          // A failed call ends the program, so its latency cannot slip into the percentiles.
          if (!call()) std::abort();
          lat[c].push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
        }
      });
    }
    for (auto& t : threads) t.join();
    std::vector<double> all;
    for (auto& l : lat) all.insert(all.end(), l.begin(), l.end());
    report(state, all);
    // Overwritten on each iteration. The benchmarks that use run_callers are registered with
    // Iterations(1), so this is also the run's total.
    state.SetItemsProcessed(static_cast<int64_t>(all.size()));
  }
}

// The floor: a 60-byte message written to a node process that echoes its input, read back.
void BM_BarePipePingPong(benchmark::State& state) {
  std::vector<std::string> args{"-e", "const fs=require('fs');process.stdin.on('data',d=>fs.writeSync(1,d));"};
  auto child = process::spawn_child(node(), args);
  if (!child.ok()) return state.SkipWithError(child.error().to_string().c_str());
  // The streams are taken out before `child` is moved into the guard below.
  UniqueFd in = child->take_stdin(), out = child->take_stdout();
  std::string msg(60, 'x');
  std::vector<double> us;
  for (auto _ : state) {
    us.clear();
    for (int i = 0; i < kCallsPerRun; ++i) {
      auto t0 = Clock::now();
      // 60 bytes is below PIPE_BUF, so the pipe takes the message whole and a short count means
      // failure.
      if (::write(in.get(), msg.data(), msg.size()) != 60) std::abort();
      char buf[64];
      std::size_t got = 0;
      // A read may return part of the echo, say 40 bytes, and the next one then asks for the
      // remaining 20. Each part overwrites the start of `buf`, since only the count matters.
      while (got < 60) {
        ssize_t n = ::read(out.get(), buf, 60 - got);
        if (n <= 0) std::abort();
        got += static_cast<std::size_t>(n);
      }
      us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
    report(state, us);
  }
  // Closing the child's stdin gives node its end of input, so it can exit by itself before the
  // guard's two seconds run out.
  in.reset();
  AsyncChildGuard guard(std::move(child).value());
  (void)guard.shutdown(std::chrono::seconds(2));
}
// One iteration already holds kCallsPerRun round trips. Real time is used because this thread
// mostly waits for the other process, which its CPU time would not show.
BENCHMARK(BM_BarePipePingPong)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same echo server spoken to directly from this thread: a frame written, a frame read, no
// transport threads or queues in between. The floor per protocol.
void BM_BareJsonRpcPingPong(benchmark::State& state) {
  auto child = process::spawn_child(node(), server_args("jsonrpc"));
  if (!child.ok()) return state.SkipWithError(child.error().to_string().c_str());
  FdWriter writer(child->take_stdin());
  FdReader reader(child->take_stdout());
  std::string body = R"({"jsonrpc":"2.0","id":1,"method":"echo","params":[1]})";
  // The header carries the body's size in bytes, here 53. The same request with id 1 can be sent
  // every time because only one is outstanding at once.
  std::string request = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  std::vector<double> us;
  for (auto _ : state) {
    us.clear();
    for (int i = 0; i < kCallsPerRun; ++i) {
      auto t0 = Clock::now();
      // The flush has to precede the read: a request still held in the writer would leave both
      // sides waiting for each other.
      if (!writer.write_all(as_bytes(request)).ok() || !writer.flush().ok()) std::abort();
      // Only the framing is read; the reply's JSON is not parsed, which keeps that cost out of the
      // floor.
      if (!frame::read_frame(reader).ok()) std::abort();
      us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
    report(state, us);
  }
  writer.close();
  AsyncChildGuard guard(std::move(child).value());
  (void)guard.shutdown(std::chrono::seconds(2));
}
BENCHMARK(BM_BareJsonRpcPingPong)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The MessagePack floor: the codec is called directly on the pipes, one tuple out and one back,
// without MsgpackWorker.
void BM_BareMsgpackPingPong(benchmark::State& state) {
  auto child = process::spawn_child(node(), server_args("msgpack"));
  if (!child.ok()) return state.SkipWithError(child.error().to_string().c_str());
  FdWriter writer(child->take_stdin());
  FdReader reader(child->take_stdout());
  std::vector<double> us;
  for (auto _ : state) {
    us.clear();
    for (int i = 0; i < kCallsPerRun; ++i) {
      auto t0 = Clock::now();
      if (!msgpack_codec::write_tuple(writer, 1, as_bytes("echo"), as_bytes("[1]")).ok()) std::abort();
      if (!msgpack_codec::read_tuple(reader).ok()) std::abort();
      us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
    report(state, us);
  }
  writer.close();
  AsyncChildGuard guard(std::move(child).value());
  (void)guard.shutdown(std::chrono::seconds(2));
}
BENCHMARK(BM_BareMsgpackPingPong)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_JsonRpcRoundTrip(benchmark::State& state) {
  auto child = process::spawn_child(node(), server_args("jsonrpc"));
  if (!child.ok()) return state.SkipWithError(child.error().to_string().c_str());
  UniqueFd in = child->take_stdin(), out = child->take_stdout();
  AsyncChildGuard guard(std::move(child).value());
  JsonRpcOptions options;
  options.request_timeout = std::chrono::seconds(30);
  // The child's stdout is passed first, as the side to read from, and its stdin second, as the
  // side to write to.
  auto conn = JsonRpcConnection::try_spawn_with_options(std::move(out), std::move(in), std::move(options));
  if (!conn.ok()) return state.SkipWithError(conn.error().to_string().c_str());
  Json params = Json::array({1});
  // All callers send the same `params` through one connection, so 64 callers means up to 64
  // requests in flight on one pipe pair.
  run_callers(state, [&] { return conn->request_value("echo", params).ok(); });
  (void)conn->shutdown(&guard, std::chrono::seconds(2));
}
BENCHMARK(BM_JsonRpcRoundTrip)->Arg(1)->Arg(8)->Arg(64)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MsgpackRoundTrip(benchmark::State& state) {
  auto child = process::spawn_child(node(), server_args("msgpack"));
  if (!child.ok()) return state.SkipWithError(child.error().to_string().c_str());
  MsgpackOptions options;
  options.request_timeout = std::chrono::seconds(30);
  // The worker takes over the whole child with its streams, so closing the worker is the only
  // teardown here, with no separate guard.
  auto worker = MsgpackWorker::spawn(std::move(child).value(), std::move(options));
  if (!worker.ok()) return state.SkipWithError(worker.error().to_string().c_str());
  run_callers(state, [&] { return worker->request("echo", "[1]").ok(); });
  (void)worker->close();
}
BENCHMARK(BM_MsgpackRoundTrip)->Arg(1)->Arg(8)->Arg(64)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same comparison without node: an echo thread of this process at the other end of the
// pipes, so that the figures show the transport's own cost with less noise from the server.
struct PipePair {
  UniqueFd client_read, server_write, server_read, client_write;
  PipePair() {
    int a[2], b[2];
    // Pipe `a` carries server to client and `b` client to server. O_CLOEXEC keeps the ends out of
    // spawned node processes, where an inherited write end would hold back the end of input the
    // echo threads wait for.
    if (::pipe2(a, O_CLOEXEC) != 0 || ::pipe2(b, O_CLOEXEC) != 0) std::abort();
    client_read.reset(a[0]);
    server_write.reset(a[1]);
    server_read.reset(b[0]);
    client_write.reset(b[1]);
  }
};

void BM_InProcessBarePingPong(benchmark::State& state) {
  PipePair p;
  // The thread owns the server's two ends.
  std::thread server([in = std::move(p.server_read), out = std::move(p.server_write)] {
    char buf[64];
    for (ssize_t n; (n = ::read(in.get(), buf, sizeof buf)) > 0;) {
      if (::write(out.get(), buf, static_cast<std::size_t>(n)) != n) return;
    }
  });
  std::string msg(60, 'x');
  std::vector<double> us;
  for (auto _ : state) {
    for (int i = 0; i < kCallsPerRun; ++i) {
      auto t0 = Clock::now();
      if (::write(p.client_write.get(), msg.data(), msg.size()) != 60) std::abort();
      char buf[64];
      for (std::size_t got = 0; got < 60;) {
        ssize_t n = ::read(p.client_read.get(), buf, 60 - got);
        if (n <= 0) std::abort();
        got += static_cast<std::size_t>(n);
      }
      us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
    report(state, us);
  }
  // With the only write end closed, the echo thread's read returns 0 and its loop ends. Joining
  // before this would wait forever.
  p.client_write.reset();
  server.join();
}
BENCHMARK(BM_InProcessBarePingPong)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_InProcessJsonRpcRoundTrip(benchmark::State& state) {
  PipePair p;
  // `mutable` lets the body move the captured descriptors on into the reader and writer.
  std::thread server([in = std::move(p.server_read), out = std::move(p.server_write)]() mutable {
    FdReader reader(std::move(in));
    FdWriter writer(std::move(out));
    for (;;) {
      auto body = frame::read_frame(reader);
      if (!body.ok()) return;
      auto m = message::parse_message(body->view());
      if (!m.ok()) return;
      RawMessage reply;
      // The id is carried over so that the connection can match the reply to its caller; the
      // params come back as the result, whatever the method.
      reply.id = m->id;
      reply.result = std::move(m->params);
      if (!frame::write_frame(reply, writer).ok()) return;
    }
  });
  {
    // The connection lives in an inner scope so that it is gone before the join: the echo thread
    // returns once read_frame fails on the closed pipe.
    JsonRpcOptions options;
    options.request_timeout = std::chrono::seconds(30);
    auto conn = JsonRpcConnection::try_spawn_with_options(std::move(p.client_read), std::move(p.client_write),
                                                          std::move(options));
    if (!conn.ok()) return state.SkipWithError(conn.error().to_string().c_str());
    Json params = Json::array({1});
    run_callers(state, [&] { return conn->request_value("echo", params).ok(); });
    conn->close(std::chrono::seconds(2));
    (void)conn->join_reader(std::chrono::seconds(2));
  }
  server.join();
}
BENCHMARK(BM_InProcessJsonRpcRoundTrip)->Arg(1)->Arg(8)->Arg(64)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Reading frames of the given body size from a pipe that a thread keeps full.
void BM_ReadFrame(benchmark::State& state) {
  std::size_t size = static_cast<std::size_t>(state.range(0));
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return state.SkipWithError("pipe");
  ::fcntl(fds[1], F_SETPIPE_SZ, 1 << 20);
  // This string does not hide the `frame` namespace below, because lookup of a name before `::`
  // ignores variables.
  std::string frame = "Content-Length: " + std::to_string(size) + "\r\n\r\n" + std::string(size, 'x');
  // Holds `frame` by reference, so it must be joined before the function returns.
  std::thread writer([fd = fds[1], &frame] {
    for (;;) {
      const char* p = frame.data();
      std::size_t left = frame.size();
      while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        // The normal way out: once the reader has closed its end, write fails with EPIPE.
        if (n <= 0) {
          ::close(fd);
          return;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
      }
    }
  });
  std::size_t allocations = 0, frames = 0;
  {
    // The braces matter: with parentheses this would declare a function. The scope closes the read
    // end, which stops the writer thread before the join.
    FdReader reader{UniqueFd(fds[0])};
    for (auto _ : state) {
      std::size_t before = g_allocations.load();
      auto body = frame::read_frame(reader);
      // The counter covers the whole process, but the writer's loop allocates nothing, so the
      // difference belongs to read_frame.
      allocations += g_allocations.load() - before;
      ++frames;
      if (!body.ok() || body->size() != size) std::abort();
      benchmark::DoNotOptimize(body->data());
    }
  }
  writer.join();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
  state.counters["allocs_per_frame"] = static_cast<double>(allocations) / static_cast<double>(frames);
}
BENCHMARK(BM_ReadFrame)->Arg(1 << 20)->Arg(64 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();

// Writing frames of the given body size to a pipe that a thread drains.
void BM_WriteFrame(benchmark::State& state) {
  std::size_t size = static_cast<std::size_t>(state.range(0));
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return state.SkipWithError("pipe");
  ::fcntl(fds[1], F_SETPIPE_SZ, 1 << 20);
  // Discards what it reads until every write end is closed and read returns 0.
  std::thread drain([fd = fds[0]] {
    std::vector<char> buf(1 << 20);
    while (::read(fd, buf.data(), buf.size()) > 0) {
    }
    ::close(fd);
  });
  RawMessage m;
  m.id = RequestId::integer(1);
  // Built once before the loop, so making the string is not timed.
  m.result = Json(std::string(size, 'x'));
  {
    // Leaving this scope closes the write end, without which the drain thread would never finish.
    FdWriter writer{UniqueFd(fds[1])};
    for (auto _ : state) {
      if (!frame::write_frame(m, writer).ok()) std::abort();
    }
  }
  drain.join();
  // Counts only the string's characters, not the header or the JSON around them.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}
BENCHMARK(BM_WriteFrame)->Arg(1 << 20)->Arg(64 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace fenro

// Has its own main because SIGPIPE must be ignored before any benchmark runs: its default action
// would kill the process when BM_ReadFrame's writer meets the closed pipe, instead of letting
// write return an error.
int main(int argc, char** argv) {
  ::signal(SIGPIPE, SIG_IGN);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
