// getTypeAtPosition against the real API server, through ApiClient over each transport, from
// 1 and from 8 threads, next to a raw exchange of the same request bytes with the same server
// in the same run (the floor). Reports p50 and p99 latency per request in microseconds.
//
//   build/bench/fenro_api_client_bench [--benchmark_filter=...]
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "fenro_core/json.h"
#include "real_server.h"

namespace {

using namespace fenro;
using bench::kServer;
using Clock = std::chrono::steady_clock;

const std::string kProject = bench::kSourceDir + "/tests/fixtures/ts-project";
const std::string kFile = kProject + "/src/a.ts";

// The byte offset of the first "answer" in the file is sent as the position, so the text before
// that word must stay ASCII for byte and character offsets to agree. The word must also be
// present, since a failed find would be cast to 4294967295.
std::uint32_t answer_position() { return static_cast<std::uint32_t>(bench::read_file(kFile).find("answer")); }

// Latencies of one benchmark run, merged over its threads.
struct Latencies {
  // Guards `us`, which the threads of a run append to as each one finishes its loop.
  std::mutex mutex;
  std::vector<double> us;
  void add(const std::vector<double>& mine) {
    std::lock_guard lock(mutex);
    us.insert(us.end(), mine.begin(), mine.end());
  }
  // Clearing at the end matters because one global instance serves both transports and both thread
  // counts; samples left behind would leak into the next run's percentiles.
  void report(benchmark::State& state) {
    std::lock_guard lock(mutex);
    bench::set_latency_counters(state, us);
    us.clear();
  }
};

// ---- Through ApiClient ----

struct ClientFixture : bench::ProjectClient {
  std::uint32_t position = answer_position();

  explicit ClientFixture(ApiTransportMode mode) : ProjectClient(mode, kProject) {}
};

// Both fixtures are built on the first call, whichever mode is asked for. Initialisation of local
// statics is thread-safe, so with 8 threads one builds them while the others wait.
ClientFixture& fixture(ApiTransportMode mode) {
  static ClientFixture jsonrpc(ApiTransportMode::JsonRpc);
  static ClientFixture msgpack(ApiTransportMode::Msgpack);
  return mode == ApiTransportMode::JsonRpc ? jsonrpc : msgpack;
}

Latencies client_latencies;

// Runs once per thread. The threads share one client but collect samples in their own vector, so
// the mutex of `client_latencies` is taken once after the loop and never between requests.
void BM_ClientGetTypeAtPosition(benchmark::State& state, ApiTransportMode mode) {
  ClientFixture& f = fixture(mode);
  std::vector<double> mine;
  for (auto _ : state) {
    auto start = Clock::now();
    auto t = f.client->get_type_at_position(f.snapshot->handle(), f.project, kFile, f.position);
    // The clock is read before the result is checked and stored, which keeps that bookkeeping out
    // of the sample.
    auto took = Clock::now() - start;
    if (!t.ok() || !t.value()) state.SkipWithError("request failed");
    mine.push_back(std::chrono::duration<double, std::micro>(took).count());
  }
  client_latencies.add(mine);
}

// ---- The floor: the same request bytes over a bare pipe pair ----

class RawServer {
 public:
  // `in` carries bytes from the benchmark to the server and `out` carries them back. The handshake
  // is completed here, so a constructed object is ready for batch().
  explicit RawServer(bool jsonrpc) : jsonrpc_(jsonrpc) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) std::exit(1);
    pid_ = fork();
    if (pid_ == 0) {
      // The pipe ends become the child's stdin and stdout, after which the originals are closed. A
      // write end of `in` left open in the child would keep it from seeing end of input.
      dup2(in[0], 0);
      dup2(out[1], 1);
      close(in[0]);
      close(in[1]);
      close(out[0]);
      close(out[1]);
      if (chdir(kProject.c_str()) != 0) _exit(127);
      if (jsonrpc) {
        execl(kServer.c_str(), kServer.c_str(), "--api", "--async", "--cwd", kProject.c_str(), nullptr);
      } else {
        execl(kServer.c_str(), kServer.c_str(), "--api", "--cwd", kProject.c_str(), nullptr);
      }
      // Reached when execl fails. _exit skips the exit handlers and stdio buffers inherited from
      // the parent.
      _exit(127);
    }
    // The parent drops the child's ends; if it kept `out[1]`, a read after the server's death
    // would block instead of returning 0.
    close(in[0]);
    close(out[1]);
    to_ = in[1];
    from_ = out[0];
    // Order matters: initialize comes first, then updateSnapshot, whose reply supplies the project
    // id and snapshot handle that `params_` needs.
    exchange_one("initialize", "null");
    Json snap = Json::parse(exchange_one("updateSnapshot", "{\"openProjects\":[\"" + kProject + "/tsconfig.json\"]}"));
    params_ = json::dump(Json{{"file", kFile},
                              {"position", answer_position()},
                              {"project", snap["projects"][0]["id"]},
                              {"snapshot", snap["snapshot"]}});
  }
  ~RawServer() {
    close(to_);
    close(from_);
    // The server is killed without waiting for a clean shutdown, and waitpid then reaps it so that
    // no zombie stays behind.
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }

  // Writes `k` getTypeAtPosition requests back to back and reads the `k` replies; each
  // latency runs from the start of the batch to its reply.
  void batch(int k, std::vector<double>& out) {
    // All frames are built before the clock starts and sent together. With k = 8 the eighth sample
    // therefore includes the time spent on the seven replies before it.
    std::string wire;
    for (int i = 0; i < k; ++i) wire += frame("getTypeAtPosition", params_);
    auto start = Clock::now();
    write_all(wire);
    for (int i = 0; i < k; ++i) {
      read_reply();
      out.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
  }

 private:
  // Takes the next reply as the answer, so it may be called only while no other request is
  // outstanding.
  std::string exchange_one(const std::string& method, const std::string& params) {
    write_all(frame(method, params));
    return read_reply();
  }
  std::string frame(const std::string& method, const std::string& params) {
    if (jsonrpc_) {
      std::string body = "{\"id\":" + std::to_string(++id_) + ",\"jsonrpc\":\"2.0\",\"method\":\"" + method +
                         "\",\"params\":" + params + "}";
      return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    }
    // A MessagePack array of three elements: the message type 1, then the method and the JSON
    // parameters, both as binary strings.
    std::string out = "\x93\x01";
    out += bin(method);
    out += bin(params);
    return out;
  }
  // Picks the shortest MessagePack binary header, with a big-endian length. 300 bytes exceed 0xff,
  // so the header is c5 01 2c.
  static std::string bin(const std::string& bytes) {
    std::string out;
    std::size_t n = bytes.size();
    if (n < 0x100) {
      out += '\xc4';
      out += static_cast<char>(n);
    } else if (n < 0x10000) {
      out += '\xc5';
      out += static_cast<char>(n >> 8);
      out += static_cast<char>(n & 0xff);
    } else {
      out += '\xc6';
      for (int s = 24; s >= 0; s -= 8) out += static_cast<char>((n >> s) & 0xff);
    }
    return out + bytes;
  }
  void write_all(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      // A pipe may accept only part of the data, so the loop continues from the first unwritten
      // byte.
      ssize_t n = write(to_, bytes.data() + done, bytes.size() - done);
      if (n <= 0) std::exit(1);
      done += static_cast<std::size_t>(n);
    }
  }
  // May read past `n`; the surplus stays in `buffer_` for the next reply, which matters when
  // several replies arrive in one read.
  void fill(std::size_t n) {
    while (buffer_.size() < n) {
      char chunk[65536];
      ssize_t got = read(from_, chunk, sizeof chunk);
      if (got <= 0) std::exit(1);
      buffer_.append(chunk, static_cast<std::size_t>(got));
    }
  }
  std::string take(std::size_t n) {
    fill(n);
    std::string out = buffer_.substr(0, n);
    buffer_.erase(0, n);
    return out;
  }
  std::string read_bin() {
    auto tag = static_cast<unsigned char>(take(1)[0]);
    std::size_t len = 0;
    int bytes = tag == 0xc4 ? 1 : tag == 0xc5 ? 2 : 4;
    std::string l = take(static_cast<std::size_t>(bytes));
    // Rebuilds the big-endian length: bytes 01 2c give 1 << 8 | 0x2c = 300.
    for (char c : l) len = len << 8 | static_cast<unsigned char>(c);
    return take(len);
  }
  std::string read_reply() {
    if (jsonrpc_) {
      // Asking for one byte more than is held forces another read before the blank line is
      // searched for again.
      std::size_t end;
      while ((end = buffer_.find("\r\n\r\n")) == std::string::npos) fill(buffer_.size() + 1);
      // stoul skips the space after the colon and stops at the first character that is not a
      // digit.
      std::size_t len = std::stoul(buffer_.substr(buffer_.find(':') + 1, end));
      buffer_.erase(0, end + 4);
      Json reply = Json::parse(take(len));
      return reply.contains("result") ? reply["result"].dump() : std::string("null");
    }
    take(2);  // 0x93 and the type
    // The first binary string is the method name, dropped here; the second is the payload.
    read_bin();
    return read_bin();
  }

  bool jsonrpc_;
  pid_t pid_ = -1;
  int to_ = -1, from_ = -1;
  int id_ = 0;
  std::string buffer_;
  std::string params_;
};

void BM_RawExchange(benchmark::State& state, bool jsonrpc, int in_flight) {
  static RawServer raw_jsonrpc(true);
  static RawServer raw_msgpack(false);
  RawServer& raw = jsonrpc ? raw_jsonrpc : raw_msgpack;
  std::vector<double> mine;
  for (auto _ : state) raw.batch(in_flight, mine);
  // Counts requests rather than batches, so items per second compare between 1 and 8 in flight.
  state.SetItemsProcessed(state.iterations() * in_flight);
  bench::set_latency_counters(state, mine);
}

}  // namespace

// The client benchmarks merge the latencies of all their threads: each thread adds its share
// when it leaves the loop, and the last one to leave reports.
namespace {
std::atomic<int> leaving{0};
void client_threads(benchmark::State& s, ApiTransportMode m) {
  BM_ClientGetTypeAtPosition(s, m);
  // Each thread has added its samples before it increments, so the one that reaches the thread
  // count sees them all. The counter returns to 0 for the next run.
  if (++leaving == s.threads()) {
    leaving = 0;
    client_latencies.report(s);
  }
}
}  // namespace

// Most of the work happens in the server process, which this process's CPU time would miss, hence
// real time.
BENCHMARK_CAPTURE(client_threads, jsonrpc, ApiTransportMode::JsonRpc)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK_CAPTURE(BM_RawExchange, jsonrpc_1, true, 1)->UseRealTime();
BENCHMARK_CAPTURE(BM_RawExchange, jsonrpc_8, true, 8)->UseRealTime();
BENCHMARK_CAPTURE(client_threads, msgpack, ApiTransportMode::Msgpack)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK_CAPTURE(BM_RawExchange, msgpack_1, false, 1)->UseRealTime();
BENCHMARK_CAPTURE(BM_RawExchange, msgpack_8, false, 8)->UseRealTime();

BENCHMARK_MAIN();
