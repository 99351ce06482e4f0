#include "fenro_client/api/msgpack_worker.h"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/fake_server.h"

namespace fenro {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::string text_of(const Result<WorkerResponse>& r) {
  return r.ok() ? "ok: " + std::string(r->begin(), r->end()) : r.error().to_string();
}

class ReadFileOnly : public ApiCallbacks {
 public:
  EnabledCallbacks enabled_callbacks() const override { return {true, false, false, false, false}; }
  std::optional<ReadFileAnswer> read_file(std::string_view p) const override { return ReadFileAnswer{"content of " + std::string(p)}; }
  std::optional<bool> file_exists(std::string_view) const override { return std::nullopt; }
  std::optional<bool> directory_exists(std::string_view) const override { return std::nullopt; }
  std::optional<AccessibleEntries> get_accessible_entries(std::string_view) const override { return std::nullopt; }
  std::optional<std::string> realpath(std::string_view) const override { return std::nullopt; }
};

class MsgpackWorkerTest : public ::testing::Test {
 protected:
  void SetUp() override { test::ignore_sigpipe(); }
  void TearDown() override { finish(); }

  void start(const std::string& scenario = "echo", MsgpackOptions options = {}, const std::string& log = {}) {
    ChildProcess child = test::spawn_fake_server("msgpack", scenario, log);
    pid_ = child.pid();
    if (!options.observer) options.observer = events_.observer();
    auto w = MsgpackWorker::spawn(std::move(child), std::move(options));
    ASSERT_TRUE(w.ok()) << w.error().to_string();
    worker_.emplace(std::move(w).value());
  }

  void finish() {
    if (worker_) {
      auto begin = Clock::now();
      Status s = worker_->close();
      EXPECT_TRUE(s.ok()) << s.error().to_string();
      EXPECT_LT(Clock::now() - begin, 1s);
      worker_.reset();
    }
    if (pid_) {
      EXPECT_TRUE(test::reaped(pid_));
    }
    pid_ = 0;
    EXPECT_TRUE(test::no_threads_named("fenro-msgpack"));
  }

  Result<WorkerResponse> call(std::string_view method, const Json& params = Json()) const {
    return worker_->request(method, params.dump());
  }

  test::EventLog events_;
  std::optional<MsgpackWorker> worker_;
  pid_t pid_ = 0;
};

TEST_F(MsgpackWorkerTest, RequestsGetTheirPayloads) {
  start();
  EXPECT_EQ(text_of(call("echo", Json{{"a", 1}})), R"(ok: {"a":1})");
  EXPECT_EQ(text_of(call("null")), "ok: null");
  EXPECT_EQ(text_of(call("empty")), "ok: ");
  EXPECT_EQ(text_of(call("fail", Json{{"message", "api: client error: snapshot 9 not found"}})),
            "protocol error: api: client error: snapshot 9 not found");
  EXPECT_EQ(text_of(call("fail", Json{{"hex", "61ff62"}})), "protocol error: a\xEF\xBF\xBD" "b");  // lossy UTF-8
  EXPECT_EQ(text_of(call("echo", 2)), "ok: 2");
}

TEST_F(MsgpackWorkerTest, ServesOneRequestAtATimeInQueueOrder) {
  start();
  std::vector<std::thread> callers;
  std::vector<std::string> got(6);
  auto begin = Clock::now();
  for (int i = 0; i < 6; ++i) callers.emplace_back([&, i] { got[i] = text_of(call("delay", Json{{"ms", 40}, {"value", i}})); });
  for (auto& t : callers) t.join();
  EXPECT_GE(Clock::now() - begin, 240ms);  // one after another
  for (int i = 0; i < 6; ++i) EXPECT_EQ(got[i], "ok: " + std::to_string(i));
}

TEST_F(MsgpackWorkerTest, CallbacksAreAnsweredWhileARequestIsServed) {
  start();
  // Without callbacks every callback call gets the fixed refusal.
  EXPECT_EQ(text_of(call("ask", Json{{"method", "readFile"}, {"params", "/a.ts"}})),
            R"(ok: {"answer":{"type":3,"method":"readFile","text":"no filesystem callbacks"}})");
  finish();

  MsgpackOptions options;
  options.callbacks = std::make_shared<ReadFileOnly>();
  start("echo", std::move(options));
  EXPECT_EQ(text_of(call("ask", Json{{"method", "readFile"}, {"params", "/a.ts"}})),
            R"(ok: {"answer":{"type":2,"method":"readFile","text":"{\"content\":\"content of /a.ts\"}"}})");
  EXPECT_EQ(text_of(call("ask", Json{{"method", "stat"}, {"params", "/a.ts"}})),
            R"(ok: {"answer":{"type":3,"method":"stat","text":"unsupported callback: stat"}})");
  EXPECT_EQ(text_of(call("ask", Json{{"method", "readFile"}, {"params", 5}})),
            R"(ok: {"answer":{"type":3,"method":"readFile","text":"invalid callback params for readFile: expected a string path"}})");
  // Callback params that are no JSON fail the request; the server gets no answer.
  auto bad = call("ask", Json{{"method", "readFile"}, {"rawParams", "{"}});
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().kind(), FenroError::Kind::Json);
}

class ThrowingCallbacks : public ReadFileOnly {
 public:
  std::optional<ReadFileAnswer> read_file(std::string_view) const override { throw std::runtime_error("callback failed"); }
};

// A callback that throws ends the transport: the child goes with it, every request fails from
// then on, and close reports the failure. The caller learns it at once, with the timeout it
// would otherwise have waited for (long, so that a slow start of the server cannot reach it).
TEST_F(MsgpackWorkerTest, AThrowingCallbackEndsTheWorkerAndClosesTheChild) {
  MsgpackOptions options;
  options.request_timeout = 600s;
  options.callbacks = std::make_shared<ThrowingCallbacks>();
  start("echo", std::move(options));
  EXPECT_EQ(text_of(call("ask", Json{{"method", "readFile"}, {"params", "/a"}})),
            "timeout: msgpack request `ask` timed out after 600000 ms");
  EXPECT_TRUE(test::reaped(pid_));
  Status s = worker_->close();
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().to_string(), "join error: msgpack worker");
  worker_.reset();
}

TEST_F(MsgpackWorkerTest, StrayFramesFailOnlyTheirRequest) {
  start();
  // A response for another method, then a callback whose name is not UTF-8.
  EXPECT_EQ(text_of(call("raw", Json{{"hex", "9304c4056f74686572c40178"}})), "unexpected message: msgpack type 4");
  EXPECT_EQ(text_of(call("echo", 1)), "ok: 1");
  EXPECT_EQ(text_of(call("raw", Json{{"hex", "9306c401ffc400"}})), "protocol error: callback method must be utf-8");
  EXPECT_EQ(text_of(call("echo", 2)), "ok: 2");
}

TEST_F(MsgpackWorkerTest, StreamFaults) {
  struct Case {
    const char* scenario;
    const char* error;
  } cases[] = {
      {"garbage", "protocol error: expected tuple marker, got 0"},
      {"close-mid-frame", "process is closed: msgpack stdout"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scenario);
    start(c.scenario);
    EXPECT_EQ(text_of(call("echo", 1)), c.error);
    finish();
  }
  // A server that is gone says how it ended, to this request and the later ones.
  start("die");
  for (int i = 0; i < 2; ++i) {
    std::string got = text_of(call("echo", 1));
    EXPECT_TRUE(got == "process is closed: msgpack stdin: API server exited with status 3" ||
                got == "process is closed: msgpack stdout: API server exited with status 3")
        << got;
  }
  finish();
  start();
  ASSERT_EQ(text_of(call("echo", 1)), "ok: 1");
  ::kill(pid_, SIGKILL);
  std::string got = text_of(call("echo", 1));
  EXPECT_TRUE(got == "process is closed: msgpack stdin: API server was killed by signal 9" ||
              got == "process is closed: msgpack stdout: API server was killed by signal 9")
      << got;
}

TEST_F(MsgpackWorkerTest, ATimeoutKillsTheChildAndLaterRequestsFail) {
  MsgpackOptions options;
  options.request_timeout = 100ms;
  start("echo", std::move(options));
  EXPECT_EQ(text_of(call("delay", Json{{"ms", 5000}, {"value", 1}})), "timeout: msgpack request `delay` timed out after 100 ms");
  auto timed_out = events_.of<FenroEvent::MsgpackRequestTimedOut>();
  ASSERT_EQ(timed_out.size(), 1u);
  EXPECT_EQ(timed_out[0].method, "delay");
  EXPECT_EQ(timed_out[0].timeout, 100ms);
  auto terminated = events_.of<FenroEvent::MsgpackProcessTerminated>();
  ASSERT_EQ(terminated.size(), 1u);
  EXPECT_EQ(terminated[0].reason, "request timeout");
  EXPECT_TRUE(test::reaped(pid_));
  // Every later request says why the server is gone.
  for (int i = 0; i < 2; ++i) {
    std::string got = text_of(call("echo", 1));
    std::string cause = ": API server was stopped after msgpack request `delay` timed out after 100 ms";
    EXPECT_TRUE(got == "process is closed: msgpack stdin" + cause || got == "process is closed: msgpack stdout" + cause)
        << got;
  }
  finish();
  EXPECT_EQ(events_.of<FenroEvent::MsgpackProcessTerminated>().size(), 1u);  // close found no child
}

TEST_F(MsgpackWorkerTest, AFullQueueFailsAtOnceAndSendsNothing) {
  std::string log = test::temp_path("msgpack-full");
  ::unlink(log.c_str());
  MsgpackOptions options;
  options.outbound_capacity = 1;
  start("echo", std::move(options), log);
  std::vector<std::string> got(2);
  // The server holds the first request long enough for the rest to happen on a loaded machine.
  std::thread busy([&] { got[0] = text_of(call("delay", Json{{"ms", 2000}, {"value", "a"}})); });
  ASSERT_TRUE(test::eventually([&] { return test::read_file(log).find("delay") != std::string::npos; }));
  std::thread queued([&] { got[1] = text_of(call("echo", "b")); });
  std::this_thread::sleep_for(300ms);  // no event says it is queued
  EXPECT_EQ(text_of(call("null")), "protocol error: msgpack worker queue is full");
  auto full = events_.of<FenroEvent::MsgpackQueueFull>();
  ASSERT_EQ(full.size(), 1u);
  EXPECT_EQ(full[0].method, "null");
  busy.join();
  queued.join();
  EXPECT_EQ(got[0], R"(ok: "a")");
  EXPECT_EQ(got[1], R"(ok: "b")");
  finish();
  EXPECT_EQ(test::read_file(log).find("null"), std::string::npos);
  ::unlink(log.c_str());
}

TEST_F(MsgpackWorkerTest, CloseKillsTheChildAtOnceAndIsIdempotent) {
  start("ignore-stdin-end");
  std::string waiting;
  std::thread t([&] { waiting = text_of(call("delay", Json{{"ms", 10000}, {"value", 0}})); });
  std::this_thread::sleep_for(150ms);
  auto begin = Clock::now();
  ASSERT_TRUE(worker_->close().ok());
  EXPECT_LT(Clock::now() - begin, 500ms);
  t.join();
  EXPECT_TRUE(waiting == "process is closed: msgpack stdout" || waiting == "process is closed: msgpack stdin") << waiting;
  auto terminated = events_.of<FenroEvent::MsgpackProcessTerminated>();
  ASSERT_EQ(terminated.size(), 1u);
  EXPECT_EQ(terminated[0].reason, "close");
  EXPECT_TRUE(worker_->close().ok());
  EXPECT_EQ(text_of(call("echo", 1)), "process is closed: msgpack worker");
}

// A server that reads nothing: the request frame fills the pipe, and the request still ends at
// its deadline (the write waits on the pipe with the time left) and kills the child.
TEST_F(MsgpackWorkerTest, ARequestTheServerNeverReadsEndsAtItsDeadline) {
  MsgpackOptions options;
  options.request_timeout = 300ms;
  start("hang", std::move(options));
  auto begin = Clock::now();
  EXPECT_EQ(text_of(call("echo", std::string(4 << 20, 'x'))), "timeout: msgpack request `echo` timed out after 300 ms");
  EXPECT_LT(Clock::now() - begin, 5s);
  auto terminated = events_.of<FenroEvent::MsgpackProcessTerminated>();
  ASSERT_EQ(terminated.size(), 1u);
  EXPECT_EQ(terminated[0].reason, "request timeout");
  EXPECT_TRUE(test::reaped(pid_));
}

// Close ends the exchange in progress at once even when the dead child's output stays open
// (a grandchild holds it): the pipe wait also watches close's wake.
TEST_F(MsgpackWorkerTest, CloseEndsAnExchangeWhosePipeOutlivesTheChild) {
  std::string log = test::temp_path("msgpack-orphan");
  ::unlink(log.c_str());
  start("orphan-pipes", {}, log);
  pid_t grandchild = 0;
  ASSERT_TRUE(test::eventually([&] {
    std::string text = test::read_file(log);
    auto at = text.find("grandchild ");
    if (at == std::string::npos) return false;
    grandchild = static_cast<pid_t>(std::stoi(text.substr(at + 11)));
    return true;
  }));
  std::string waiting;
  std::thread t([&] { waiting = text_of(call("delay", Json{{"ms", 10000}, {"value", 0}})); });
  ASSERT_TRUE(test::eventually([&] { return test::read_file(log).find("delay") != std::string::npos; }));
  auto begin = Clock::now();
  ASSERT_TRUE(worker_->close().ok());
  EXPECT_LT(Clock::now() - begin, 1s);
  t.join();
  EXPECT_EQ(waiting, "process is closed: msgpack stdout");
  ::kill(grandchild, SIGKILL);
  ::unlink(log.c_str());
}

// Close gives back every descriptor of the transport, though the worker itself lives on as
// long as a copy of its client does.
TEST_F(MsgpackWorkerTest, CloseGivesBackEveryDescriptor) {
  std::size_t before = test::open_descriptors();
  start();
  EXPECT_EQ(text_of(call("echo", 1)), "ok: 1");
  ASSERT_TRUE(worker_->close().ok());
  EXPECT_EQ(test::open_descriptors(), before);
  EXPECT_TRUE(worker_->close().ok());
}

TEST_F(MsgpackWorkerTest, DroppingTheWorkerKillsTheChild) {
  start("ignore-stdin-end");
  EXPECT_EQ(text_of(call("echo", 1)), "ok: 1");
  worker_.reset();  // no close: the worker sees its queue disconnect
  EXPECT_TRUE(test::reaped(pid_));
}

TEST_F(MsgpackWorkerTest, ChildWithoutPipesIsRefused) {
  ChildProcess child = test::spawn_fake_server("msgpack");
  pid_ = child.pid();
  UniqueFd in = child.take_stdin();
  ChildProcess copy = std::move(child);
  auto w = MsgpackWorker::spawn(std::move(copy), {});
  ASSERT_FALSE(w.ok());
  EXPECT_EQ(w.error().to_string(), "process is closed: msgpack stdin");
  // The refused child is not left behind as a zombie: spawn stopped and reaped it.
}

}  // namespace
}  // namespace fenro
