#include "fenro_jsonrpc/jsonrpc/connection.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <condition_variable>
#include <list>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/fake_server.h"
#include "support/pipe.h"

namespace fenro {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::hex;

std::string framed(std::string_view body) { return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + std::string(body); }

std::string text_of(const Result<Json>& r) { return r.ok() ? "ok: " + r->dump() : r.error().to_string(); }

// The server's side of two pipes, played by a thread of the test: it answers each request with
// the bytes given for its id as soon as the request has arrived, so that no answer waits for
// another process to be scheduled. When its input ends it closes its output, as a server exits.
class PipePeer {
 public:
  explicit PipePeer(std::map<std::int64_t, std::string> answers) : answers_(std::move(answers)) {
    thread_ = std::thread([this] { serve(); });
  }
  ~PipePeer() { thread_.join(); }

  UniqueFd client_stdout() { return std::move(to_client_.read_end); }
  UniqueFd client_stdin() { return std::move(to_server_.write_end); }

 private:
  void serve() {
    std::string in;
    char buf[4096];
    for (;;) {
      ssize_t n = ::read(to_server_.read_end.get(), buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      in.append(buf, static_cast<std::size_t>(n));
      for (;;) {
        std::size_t end = in.find("\r\n\r\n");
        if (end == std::string::npos) break;
        std::size_t length = std::stoul(in.substr(in.find(':') + 1, end));
        if (in.size() < end + 4 + length) break;
        Json request = Json::parse(in.substr(end + 4, length));
        in.erase(0, end + 4 + length);
        auto answer = answers_.find(request.at("id").get<std::int64_t>());
        if (answer == answers_.end()) continue;  // never answered
        for (std::string_view rest = answer->second; !rest.empty();) {
          ssize_t w = ::write(to_client_.write_end.get(), rest.data(), rest.size());
          if (w < 0 && errno == EINTR) continue;
          if (w < 0) return;
          rest.remove_prefix(static_cast<std::size_t>(w));
        }
      }
    }
    to_client_.write_end.reset();
  }

  std::map<std::int64_t, std::string> answers_;
  test::Pipe to_client_, to_server_;
  std::thread thread_;
};

class ConnectionTest : public ::testing::Test {
 protected:
  void SetUp() override { test::ignore_sigpipe(); }
  void TearDown() override { finish(); }

  void start(const std::string& scenario = "echo", JsonRpcOptions options = {}, const std::string& log = {}) {
    ChildProcess child = test::spawn_fake_server("jsonrpc", scenario, log);
    pid_ = child.pid();
    UniqueFd in = child.take_stdin(), out = child.take_stdout();
    guard_ = std::make_shared<AsyncChildGuard>(std::move(child));
    options.child = guard_;  // as the client does: the errors of a closed stream say how it ended
    connect(std::move(out), std::move(in), std::move(options));
  }

  // A connection to the peer in this process that the test itself plays.
  void start_on(PipePeer& peer, JsonRpcOptions options) {
    connect(peer.client_stdout(), peer.client_stdin(), std::move(options));
  }

  void connect(UniqueFd out, UniqueFd in, JsonRpcOptions options) {
    if (!options.observer) options.observer = events_.observer();
    auto c = JsonRpcConnection::try_spawn_with_options(std::move(out), std::move(in), std::move(options));
    ASSERT_TRUE(c.ok()) << c.error().to_string();
    conn_.emplace(std::move(c).value());
  }

  // Closes within the deadline and checks that neither the child nor a thread is left.
  void finish() {
    if (conn_) {
      auto begin = Clock::now();
      Status s = conn_->shutdown(guard_.get(), 2s);
      EXPECT_TRUE(s.ok()) << s.error().to_string();
      EXPECT_LT(Clock::now() - begin, 3s);
      conn_.reset();
    }
    guard_.reset();
    if (pid_) {
      EXPECT_TRUE(test::reaped(pid_));
    }
    pid_ = 0;
    EXPECT_TRUE(test::no_threads_named("fenro-jsonrpc"));
  }

  Result<Json> call(std::string_view method, std::optional<Json> params = std::nullopt) {
    return conn_->request_value(method, std::move(params));
  }

  test::EventLog events_;
  std::optional<PipePeer> peer_;  // outlives the connection, which TearDown closes
  std::optional<JsonRpcConnection> conn_;
  std::shared_ptr<AsyncChildGuard> guard_;
  pid_t pid_ = 0;
};

// The outcomes of asynchronous requests, in the order the requests were made, with the thread
// each completion ran on.
struct Completions {
  std::mutex mutex;
  std::condition_variable done;
  std::vector<std::optional<std::string>> got;
  std::vector<std::thread::id> threads;

  JsonRpcCompletion slot() {
    std::lock_guard lock(mutex);
    std::size_t i = got.size();
    got.emplace_back();
    threads.emplace_back();
    return [this, i](Result<Json> r) {
      std::lock_guard lock(mutex);
      EXPECT_FALSE(got[i].has_value()) << "completed twice";
      got[i] = text_of(r);
      threads[i] = std::this_thread::get_id();
      done.notify_all();
    };
  }
  // Waits until every request has its outcome.
  bool wait_all(std::chrono::milliseconds limit = 10s) {
    std::unique_lock lock(mutex);
    return done.wait_for(lock, limit, [&] {
      for (const auto& g : got) {
        if (!g) return false;
      }
      return true;
    });
  }
};

TEST_F(ConnectionTest, RequestsGetIdsFromOneAndTheirOwnResults) {
  start();
  EXPECT_EQ(text_of(call("id")), R"(ok: {"hasParams":false,"id":1})");  // absent params are left out
  EXPECT_EQ(text_of(call("id", Json::object())), R"(ok: {"hasParams":true,"id":2})");
  EXPECT_EQ(text_of(call("echo", Json{{"b", {1, 2}}, {"a", "x"}})), R"(ok: {"a":"x","b":[1,2]})");
  EXPECT_EQ(text_of(call("null")), "ok: null");  // a null result is a result
}

TEST_F(ConnectionTest, OutOfOrderRepliesReachTheirOwnCallers) {
  start();
  std::vector<std::thread> callers;
  std::vector<std::string> got(8);
  for (int i = 0; i < 8; ++i) {
    callers.emplace_back([&, i] { got[i] = text_of(call("delay", Json{{"ms", (8 - i) * 15}, {"value", i}})); });
  }
  for (auto& t : callers) t.join();
  for (int i = 0; i < 8; ++i) EXPECT_EQ(got[i], "ok: " + std::to_string(i));
}

TEST_F(ConnectionTest, AnErrorResponseCarriesCodeMessageAndData) {
  start();
  auto r = call("fail", Json{{"code", -32000}, {"message", "nope"}, {"data", {{"x", 1}}}});
  ASSERT_FALSE(r.ok());
  ASSERT_EQ(r.error().kind(), FenroError::Kind::Rpc);
  EXPECT_EQ(r.error().to_string(), "rpc error -32000: nope");
  EXPECT_EQ(r.error().rpc_error().data, (Json{{"x", 1}}));
  EXPECT_EQ(text_of(call("echo", 1)), "ok: 1");  // the connection goes on
}

// The late reply is written by the test itself, just before the reply to the next request,
// so the reader sees it first however slow the machine is; the timeout leaves the server
// (which may still be starting) ample time for that next request.
TEST_F(ConnectionTest, ATimeoutRemovesTheRequestAndItsLateReplyIsDropped) {
  JsonRpcOptions options;
  options.request_timeout = 2s;
  start("echo", std::move(options));
  EXPECT_EQ(text_of(call("delay", Json{{"ms", 600000}, {"value", "never"}})),  // id 1
            "timeout: jsonrpc request `delay` timed out after 2000 ms");
  EXPECT_EQ(conn_->pending_count(), 0u);
  auto timed_out = events_.of<FenroEvent::JsonRpcRequestTimedOut>();
  ASSERT_EQ(timed_out.size(), 1u);
  EXPECT_EQ(timed_out[0].method, "delay");
  EXPECT_EQ(timed_out[0].timeout, 2s);
  std::string late = framed(R"({"jsonrpc":"2.0","id":1,"result":"late"})");
  std::string fresh = framed(R"({"jsonrpc":"2.0","id":2,"result":"fresh"})");
  EXPECT_EQ(text_of(call("raw", Json{{"hex", hex(late + fresh)}})), R"(ok: "fresh")");  // id 2
  EXPECT_FALSE(conn_->is_closed());
  EXPECT_EQ(conn_->pending_count(), 0u);
  EXPECT_TRUE(events_.of<FenroEvent::JsonRpcPendingFailed>().empty());
  EXPECT_EQ(text_of(call("echo", "next")), R"(ok: "next")");
}

// A blocking caller that is alone reads its reply itself. Its time may run out in the middle
// of a frame: the rest of that frame is still read, by whoever reads next, and what follows
// it reaches its own caller. The peer is this process, so the replies that must arrive in time
// come the moment their requests do.
TEST_F(ConnectionTest, AFrameCutByATimeoutIsFinishedByTheNextReader) {
  std::string late = framed(R"({"jsonrpc":"2.0","id":1,"result":"late"})");
  std::string head = late.substr(0, late.size() - 10);
  // With an asynchronous request waiting too (ids 4 and 6, never answered), blocking callers
  // leave the reading to the reader thread, which finishes a cut frame the same way.
  std::string cut = framed(R"({"jsonrpc":"2.0","id":5,"result":"late"})");
  peer_.emplace(std::map<std::int64_t, std::string>{
      {1, head},  // half its reply
      {2, late.substr(head.size()) + framed(R"({"jsonrpc":"2.0","id":2,"result":"fresh"})")},
      {3, framed(R"({"jsonrpc":"2.0","id":3,"result":"next"})")},
      {5, cut.substr(0, 30)},
      {7, cut.substr(30) + framed(R"({"jsonrpc":"2.0","id":7,"result":"next"})")},
  });
  JsonRpcOptions options;
  options.request_timeout = 1s;
  start_on(*peer_, std::move(options));
  EXPECT_EQ(text_of(call("half")), "timeout: jsonrpc request `half` timed out after 1000 ms");  // id 1
  EXPECT_EQ(text_of(call("rest")), R"(ok: "fresh")");                                           // id 2
  EXPECT_FALSE(conn_->is_closed());
  EXPECT_EQ(text_of(call("next")), R"(ok: "next")");  // id 3
  Completions c;
  ASSERT_TRUE(conn_->request_async("never", std::nullopt, c.slot()).ok());  // id 4
  EXPECT_EQ(text_of(call("half")), "timeout: jsonrpc request `half` timed out after 1000 ms");  // id 5
  ASSERT_TRUE(conn_->request_async("never", std::nullopt, c.slot()).ok());  // id 6
  EXPECT_EQ(text_of(call("rest")), R"(ok: "next")");                       // id 7
  ASSERT_TRUE(c.wait_all());
  for (const auto& g : c.got) EXPECT_EQ(*g, "timeout: jsonrpc request `never` timed out after 1000 ms");
  EXPECT_FALSE(conn_->is_closed());
}

TEST_F(ConnectionTest, LocalHandlersAnswerServerRequests) {
  JsonRpcOptions options;
  // Handlers run on the reader thread; the order they keep with the test thread passes
  // through the server's pipes, which a race detector cannot see: hence the lock.
  std::mutex seen_mutex;
  Json seen_value;
  auto seen = [&] {
    std::lock_guard l(seen_mutex);
    return seen_value;
  };
  options.handlers["readFile"] = std::make_shared<const JsonRpcHandler>([&](const Json& params) -> JsonRpcHandlerResult {
    std::lock_guard l(seen_mutex);
    seen_value = params;
    return Json{{"content", "hi"}};
  });
  options.handlers["fileExists"] = std::make_shared<const JsonRpcHandler>(
      [](const Json&) -> JsonRpcHandlerResult { return RpcResponseError{-32000, SmallString("no"), std::nullopt}; });
  options.handlers["boom"] = std::make_shared<const JsonRpcHandler>(
      [](const Json&) -> JsonRpcHandlerResult { throw std::runtime_error("handler failed"); });
  start("echo", std::move(options));

  EXPECT_EQ(text_of(call("ask", Json{{"method", "readFile"}, {"params", "/a.ts"}})),
            R"(ok: {"answer":{"content":"hi"},"raw":"{\"jsonrpc\":\"2.0\",\"id\":\"api1\",\"result\":{\"content\":\"hi\"}}"})");
  EXPECT_EQ(seen(), "/a.ts");
  EXPECT_EQ(text_of(call("ask", Json{{"method", "readFile"}})).find(R"(\"id\":\"api2\")") != std::string::npos, true);
  EXPECT_TRUE(seen().is_null());  // no params: null
  EXPECT_EQ(text_of(call("ask", Json{{"method", "fileExists"}, {"params", "/b"}, {"id", 9}})),
            R"(ok: {"answer":{"code":-32000,"message":"no"},"raw":"{\"jsonrpc\":\"2.0\",\"id\":9,\"error\":{\"code\":-32000,\"message\":\"no\"}}"})");
  EXPECT_EQ(text_of(call("ask", Json{{"method", "boom"}, {"id", 10}})),
            R"(ok: {"answer":{"code":-32603,"message":"local JSON-RPC handler `boom` panicked"},"raw":"{\"jsonrpc\":\"2.0\",\"id\":10,\"error\":{\"code\":-32603,\"message\":\"local JSON-RPC handler `boom` panicked\"}}"})");
  auto panicked = events_.of<FenroEvent::JsonRpcHandlerPanicked>();
  ASSERT_EQ(panicked.size(), 1u);
  EXPECT_EQ(panicked[0].method, "boom");
  EXPECT_EQ(text_of(call("echo", 2)), "ok: 2");
}

TEST_F(ConnectionTest, AServerRequestWithoutHandlerOrSubscriberIsRefused) {
  start();
  EXPECT_EQ(text_of(call("ask", Json{{"method", "readFile"}, {"params", "/a"}, {"id", 5}})),
            R"(ok: {"answer":{"code":-32601,"message":"method not found: readFile"},"raw":"{\"jsonrpc\":\"2.0\",\"id\":5,\"error\":{\"code\":-32601,\"message\":\"method not found: readFile\"}}"})");
}

TEST_F(ConnectionTest, NotificationsGoToHandlersOrSubscribersAndAreNeverAnswered) {
  std::string log = test::temp_path("notify");
  ::unlink(log.c_str());
  JsonRpcOptions options;
  std::mutex handled_mutex;
  std::vector<Json> handled;
  options.handlers["seen"] = std::make_shared<const JsonRpcHandler>([&](const Json& p) -> JsonRpcHandlerResult {
    std::lock_guard l(handled_mutex);
    handled.push_back(p);
    return Json("ignored");
  });
  start("echo", std::move(options), log);
  auto rx = conn_->subscribe();
  EXPECT_EQ(text_of(call("notify", Json{{"method", "progress"}, {"params", {{"done", 1}}}})), "ok: true");
  EXPECT_EQ(text_of(call("notify", Json{{"method", "seen"}, {"params", 2}})), "ok: true");
  auto event = rx.try_recv();
  ASSERT_TRUE(event);
  auto* n = std::get_if<InboundEvent::Notification>(&event->value);
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->method, "progress");
  EXPECT_EQ(n->params, (Json{{"done", 1}}));
  EXPECT_FALSE(rx.try_recv());  // the handled one is not broadcast
  {
    std::lock_guard l(handled_mutex);
    EXPECT_EQ(handled, std::vector<Json>{2});
  }
  finish();
  EXPECT_EQ(test::read_file(log), "notify\nnotify\nEOF\n");  // nothing written back
  ::unlink(log.c_str());
}

// Every message that is neither request, notification nor response ends the connection;
// each waiting request gets its own copy of the error.
TEST_F(ConnectionTest, AnUnexpectedMessageFailsEveryWaiter) {
  struct Case {
    const char* body;
    const char* error;
  } cases[] = {
      {R"({"jsonrpc":"2.0","id":99})",
       R"(unexpected message: RawMessage { jsonrpc: "2.0", id: Some(Integer(99)), method: None, params: None, result: None, error: None })"},
      {R"({"jsonrpc":"2.0","id":99,"result":1,"error":{"code":1,"message":"m"}})", "unexpected message: RawMessage {"},
      {R"({"jsonrpc":"2.0","id":null,"error":{"code":1,"message":"m"}})", "unexpected message: RawMessage {"},
      {R"({"jsonrpc":"2.0"})", "unexpected message: RawMessage {"},
      {R"({"jsonrpc":"2.0","method":"x","result":1})", "unexpected message: RawMessage {"},
      // A batch is read as one message of the wrong shape: a JSON error, handed on as text.
      {R"([{"jsonrpc":"2.0","id":1,"result":1}])", "protocol error: invalid type: map, expected a string"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    events_.events.clear();
    start();
    std::string waiter;
    std::thread t([&] { waiter = text_of(call("delay", Json{{"ms", 10000}, {"value", 0}})); });
    while (conn_->pending_count() == 0) std::this_thread::sleep_for(1ms);
    std::string raw = text_of(call("raw", Json{{"hex", hex(framed(c.body))}}));
    t.join();
    for (const std::string& got : {raw, waiter}) EXPECT_EQ(got.rfind(c.error, 0), 0u) << got;
    auto failed = events_.of<FenroEvent::JsonRpcPendingFailed>();
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].pending, 2u);
    EXPECT_EQ(text_of(call("echo", 1)), "process is closed: jsonrpc connection");
    finish();
  }
}

TEST_F(ConnectionTest, StreamFaultsEndTheConnection) {
  struct Case {
    const char* scenario;
    const char* error;
  } cases[] = {
      {"bad-header", "protocol error: missing Content-Length"},
      {"oversized", "protocol error: jsonrpc body is too large: 536870913 bytes exceeds 536870912 byte safety limit"},
      {"garbage", "protocol error: "},
      {"close-mid-frame", "failed to fill whole buffer"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scenario);
    start(c.scenario);
    std::string got = text_of(call("echo", 1));
    EXPECT_EQ(got.rfind(c.error, 0), 0u) << got;
    EXPECT_TRUE(conn_->is_closed());
    EXPECT_EQ(text_of(call("echo", 1)), "process is closed: jsonrpc connection");
    finish();
  }
}

// The requests failed by a server that ended, and the later ones, say how it ended.
TEST_F(ConnectionTest, TheServerExitingFailsWaitersAndLaterRequests) {
  start();
  EXPECT_EQ(text_of(call("exit", Json{{"code", 0}})), "process is closed: jsonrpc reader: API server exited with status 0");
  EXPECT_EQ(text_of(call("echo", 1)), "process is closed: jsonrpc connection: API server exited with status 0");
  finish();
  start("die");
  auto r = call("echo", 1);
  ASSERT_FALSE(r.ok());
  // The pipe to it or the pipe from it closes first.
  EXPECT_TRUE(r.error().kind() == FenroError::Kind::ProcessClosed || r.error().kind() == FenroError::Kind::Io)
      << r.error().to_string();
  ASSERT_NE(r.error().cause(), nullptr) << r.error().to_string();
  EXPECT_EQ(*r.error().cause(), "API server exited with status 3");
  EXPECT_EQ(text_of(call("echo", 1)), "process is closed: jsonrpc connection: API server exited with status 3");
  finish();
  // Killed by a signal; a request waiting from another thread gets the same cause.
  start();
  std::string waiting;
  std::thread waiter([&] { waiting = text_of(call("delay", Json{{"ms", 600000}, {"value", 0}})); });
  while (conn_->pending_count() < 1) std::this_thread::sleep_for(1ms);
  ::kill(pid_, SIGKILL);
  waiter.join();
  EXPECT_EQ(waiting, "process is closed: jsonrpc reader: API server was killed by signal 9");
}

TEST_F(ConnectionTest, CloseFailsWaitersOnceAndIsIdempotent) {
  start();
  std::vector<std::string> got(2);
  std::vector<std::thread> waiters;
  for (int i = 0; i < 2; ++i) waiters.emplace_back([&, i] { got[i] = text_of(call("delay", Json{{"ms", 10000}, {"value", i}})); });
  while (conn_->pending_count() < 2) std::this_thread::sleep_for(1ms);
  conn_->close(2s);
  for (auto& t : waiters) t.join();
  for (const auto& g : got) EXPECT_EQ(g, "process is closed: jsonrpc connection");
  auto failed = events_.of<FenroEvent::JsonRpcPendingFailed>();
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0].pending, 2u);
  EXPECT_EQ(failed[0].error, "process is closed: jsonrpc connection");
  conn_->close(2s);
  EXPECT_EQ(events_.of<FenroEvent::JsonRpcPendingFailed>().size(), 1u);
  EXPECT_EQ(text_of(call("echo", 1)), "process is closed: jsonrpc connection");
}

// Shutting down gives back every descriptor of the connection, though it lives on as long as
// a copy of it does.
TEST_F(ConnectionTest, ShutdownGivesBackEveryDescriptor) {
  std::size_t before = test::open_descriptors();
  start();
  EXPECT_EQ(text_of(call("echo", 1)), "ok: 1");
  ASSERT_TRUE(conn_->shutdown(guard_.get(), 2s).ok());
  EXPECT_TRUE(test::eventually([&] { return test::open_descriptors() == before; }));
  EXPECT_EQ(text_of(call("echo", 1)), "process is closed: jsonrpc connection");
}

// Without close: dropping the child guard kills the child, which ends the reader, which
// ends the writer; the last of them frees what the connection shared.
TEST_F(ConnectionTest, DroppingConnectionAndGuardLeavesNothingBehind) {
  start("ignore-stdin-end");
  EXPECT_EQ(text_of(call("echo", 1)), "ok: 1");
  conn_.reset();
  guard_.reset();
  EXPECT_TRUE(test::reaped(pid_));
  EXPECT_TRUE(test::no_threads_named("fenro-jsonrpc"));
}

// The server stops reading: the queue fills behind the blocked writer and is never waited for.
TEST_F(ConnectionTest, AFullOutboundQueueFailsAtOnce) {
  JsonRpcOptions options;
  options.outbound_capacity = 0;  // counts as 1
  start("hang", std::move(options));
  std::string big(4 << 20, 'x');
  std::vector<std::string> got(2);
  std::thread blocked([&] { got[0] = text_of(call("echo", big)); });  // taken by the writer, stuck in the pipe
  while (conn_->pending_count() < 1) std::this_thread::sleep_for(1ms);
  // No event says the writer took it: room for a loaded machine to schedule the writer.
  std::this_thread::sleep_for(500ms);
  std::thread queued([&] { got[1] = text_of(call("echo", 1)); });
  while (conn_->pending_count() < 2) std::this_thread::sleep_for(1ms);
  std::this_thread::sleep_for(300ms);  // from its pending entry to the queue
  EXPECT_EQ(text_of(call("echo", 2)), "protocol error: jsonrpc outbound queue is full");
  EXPECT_EQ(events_.of<FenroEvent::JsonRpcOutboundQueueFull>().size(), 1u);
  EXPECT_EQ(conn_->pending_count(), 2u);  // the refused request left no entry
  // Close cannot wait for the stuck writer: it kills the child at the deadline.
  auto begin = Clock::now();
  ASSERT_TRUE(conn_->shutdown(guard_.get(), 300ms).ok());
  EXPECT_LT(Clock::now() - begin, 1500ms);
  blocked.join();
  queued.join();
  for (const auto& g : got) EXPECT_EQ(g, "process is closed: jsonrpc connection");
}

TEST_F(ConnectionTest, AsynchronousRequestsCompleteOnTheReaderInAnyOrder) {
  start();
  Completions c;
  for (int i = 0; i < 16; ++i) {
    ASSERT_TRUE(conn_->request_async("delay", Json{{"ms", (16 - i) * 10}, {"value", i}}, c.slot()).ok());
  }
  ASSERT_TRUE(conn_->request_async("fail", Json{{"code", -32000}, {"message", "nope"}}, c.slot()).ok());
  ASSERT_TRUE(c.wait_all());
  for (int i = 0; i < 16; ++i) EXPECT_EQ(*c.got[i], "ok: " + std::to_string(i));
  EXPECT_EQ(*c.got[16], "rpc error -32000: nope");
  for (const auto& t : c.threads) EXPECT_NE(t, std::this_thread::get_id());
  EXPECT_EQ(conn_->pending_count(), 0u);
  EXPECT_EQ(text_of(call("id")), R"(ok: {"hasParams":false,"id":18})");  // one id sequence for both forms
}

// No thread waits for an asynchronous request: the reader times it out at its deadline, while
// the replies to the others still come in.
TEST_F(ConnectionTest, AnAsynchronousRequestTimesOutAtItsDeadline) {
  JsonRpcOptions options;
  options.request_timeout = 1500ms;  // room for the other reply on a loaded machine
  start("echo", std::move(options));
  ASSERT_EQ(text_of(call("echo", 0)), "ok: 0");  // the server is up
  Completions c;
  auto begin = Clock::now();
  ASSERT_TRUE(conn_->request_async("delay", Json{{"ms", 600000}, {"value", "never"}}, c.slot()).ok());
  ASSERT_TRUE(conn_->request_async("echo", 1, c.slot()).ok());
  ASSERT_TRUE(c.wait_all());
  EXPECT_GE(Clock::now() - begin, 1500ms);
  EXPECT_EQ(*c.got[0], "timeout: jsonrpc request `delay` timed out after 1500 ms");
  EXPECT_EQ(*c.got[1], "ok: 1");
  auto timed_out = events_.of<FenroEvent::JsonRpcRequestTimedOut>();
  ASSERT_EQ(timed_out.size(), 1u);
  EXPECT_EQ(timed_out[0].method, "delay");
  EXPECT_EQ(conn_->pending_count(), 0u);
  EXPECT_FALSE(conn_->is_closed());
  // An idle reader still looks at the clock: a request made after a quiet spell times out too.
  std::this_thread::sleep_for(1600ms);
  Completions later;
  ASSERT_TRUE(conn_->request_async("delay", Json{{"ms", 600000}, {"value", "never"}}, later.slot()).ok());
  ASSERT_TRUE(later.wait_all(6s));
  EXPECT_EQ(*later.got[0], "timeout: jsonrpc request `delay` timed out after 1500 ms");
}

TEST_F(ConnectionTest, AsynchronousRequestsFailWithTheConnection) {
  start("ignore-stdin-end");
  Completions c;
  ASSERT_TRUE(conn_->request_async("delay", Json{{"ms", 600000}, {"value", 1}}, c.slot()).ok());
  ASSERT_TRUE(conn_->request_async("delay", Json{{"ms", 600000}, {"value", 2}}, c.slot()).ok());
  ASSERT_TRUE(conn_->shutdown(guard_.get(), 300ms).ok());
  ASSERT_TRUE(c.wait_all());
  for (const auto& g : c.got) EXPECT_EQ(*g, "process is closed: jsonrpc connection");
  // Refused at once on a closed connection: the completion is never called.
  bool called = false;
  Status refused = conn_->request_async("echo", 1, [&](Result<Json>) { called = true; });
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().to_string(), "process is closed: jsonrpc connection");
  EXPECT_FALSE(called);
  conn_.reset();
  finish();

  start();
  Completions dying;
  ASSERT_TRUE(conn_->request_async("delay", Json{{"ms", 600000}, {"value", 1}}, dying.slot()).ok());
  ASSERT_TRUE(conn_->request_async("exit", Json{{"code", 0}}, dying.slot()).ok());
  ASSERT_TRUE(dying.wait_all());
  for (const auto& g : dying.got) EXPECT_EQ(*g, "process is closed: jsonrpc reader: API server exited with status 0");
}

// An event loop reads for its thread: the completions run there, a blocking call made there
// reads for everyone, and the reader thread reads again once the loop detaches or the
// connection closes.
TEST_F(ConnectionTest, AnAttachedLoopReadsOnItsOwnThread) {
  start();
  ASSERT_EQ(text_of(call("echo", 0)), "ok: 0");
  std::optional<int> fd = conn_->attach_loop_reader();
  ASSERT_TRUE(fd.has_value());
  EXPECT_FALSE(conn_->attach_loop_reader().has_value());  // one loop at a time
  auto loop_until = [&](const std::function<bool()>& done) {
    auto end = Clock::now() + 10s;
    while (!done() && Clock::now() < end) {
      pollfd p{*fd, POLLIN, 0};
      if (::poll(&p, 1, 100) > 0 && !conn_->pump()) return false;
    }
    return done();
  };
  // Whether every completion ran on this thread. The reader thread stands in when the loop
  // leaves a reply unread for a few milliseconds, which a loaded machine can make this thread
  // do now and then: so a few tries, of which one must see the loop read everything.
  std::list<Completions> tries;  // outlive the connection's completions, whatever fails
  auto loop_completes_all = [&] {
    Completions& c = tries.emplace_back();
    for (int i = 0; i < 8; ++i) {
      EXPECT_TRUE(conn_->request_async("delay", Json{{"ms", (8 - i) * 10}, {"value", i}}, c.slot()).ok());
    }
    EXPECT_TRUE(conn_->request_async("delay", Json{{"ms", 300}, {"value", "slow"}}, c.slot()).ok());
    // Nobody pumps while this thread blocks: it reads the replies itself.
    EXPECT_EQ(text_of(call("delay", Json{{"ms", 100}, {"value", "blocking"}})), R"(ok: "blocking")");
    EXPECT_TRUE(loop_until([&] {
      std::lock_guard lock(c.mutex);
      return std::all_of(c.got.begin(), c.got.end(), [](const auto& g) { return g.has_value(); });
    }));
    std::lock_guard lock(c.mutex);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(c.got[i].value_or(""), "ok: " + std::to_string(i));
    EXPECT_EQ(c.got[8].value_or(""), R"(ok: "slow")");
    return std::all_of(c.threads.begin(), c.threads.end(), [](auto t) { return t == std::this_thread::get_id(); });
  };
  bool on_this_thread = false;
  for (int attempt = 0; attempt < 5 && !on_this_thread && !HasFailure(); ++attempt) on_this_thread = loop_completes_all();
  EXPECT_TRUE(on_this_thread) << "in five tries, some completion always ran on another thread";
  // Another thread's blocking call is answered through the loop.
  std::string other;
  std::atomic<bool> answered{false};
  std::thread caller([&] {
    other = text_of(call("echo", "other"));
    answered.store(true);
  });
  EXPECT_TRUE(loop_until([&] { return answered.load(); }));
  caller.join();
  EXPECT_EQ(other, R"(ok: "other")");
  conn_->detach_loop_reader();
  EXPECT_FALSE(conn_->pump());  // not attached
  Completions after;
  ASSERT_TRUE(conn_->request_async("echo", 1, after.slot()).ok());
  ASSERT_TRUE(after.wait_all());
  EXPECT_NE(after.threads[0], std::this_thread::get_id());
  // Closing while attached: the reader thread reads to the end, the loop is told to stop, and
  // the descriptor stays open until the loop detaches.
  fd = conn_->attach_loop_reader();
  ASSERT_TRUE(fd.has_value());
  Completions closed;
  ASSERT_TRUE(conn_->request_async("delay", Json{{"ms", 600000}, {"value", 1}}, closed.slot()).ok());
  ASSERT_TRUE(conn_->shutdown(guard_.get(), 2s).ok());
  ASSERT_TRUE(closed.wait_all());
  EXPECT_EQ(*closed.got[0], "process is closed: jsonrpc connection");
  EXPECT_FALSE(conn_->pump());
  EXPECT_TRUE(test::no_threads_named("fenro-jsonrpc"));
  EXPECT_GE(::fcntl(*fd, F_GETFD), 0);
  conn_->detach_loop_reader();
  EXPECT_LT(::fcntl(*fd, F_GETFD), 0);
  EXPECT_FALSE(conn_->attach_loop_reader().has_value());
}

// A loop that is attached but does not read (its thread busy, or blocked waiting for a request
// another thread made) delays nobody for long: the reader thread reads for it.
TEST_F(ConnectionTest, TheReaderReadsForALoopThatDoesNotRead) {
  start();
  ASSERT_TRUE(conn_->attach_loop_reader().has_value());
  Completions c;
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(conn_->request_async("echo", i, c.slot()).ok());
  ASSERT_TRUE(c.wait_all());
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(*c.got[i], "ok: " + std::to_string(i));
    EXPECT_NE(c.threads[i], std::this_thread::get_id());
  }
  std::string other;
  std::thread caller([&] { other = text_of(call("echo", "other")); });
  caller.join();
  EXPECT_EQ(other, R"(ok: "other")");
  EXPECT_FALSE(conn_->is_closed());
  EXPECT_EQ(text_of(call("echo", "here")), R"(ok: "here")");  // the loop's own thread reads for itself
  conn_->detach_loop_reader();
}

// Over pipes the test holds: the child's stdout never ends, so the reader cannot end either.
TEST(ConnectionPipeTest, CloseLeavesAReaderThatDoesNotEndInTime) {
  test::ignore_sigpipe();
  int out_pipe[2], in_pipe[2];
  ASSERT_EQ(::pipe2(out_pipe, O_CLOEXEC), 0);
  ASSERT_EQ(::pipe2(in_pipe, O_CLOEXEC), 0);
  UniqueFd server_out(out_pipe[1]), server_in(in_pipe[0]);
  auto conn = JsonRpcConnection::try_spawn_with_options(UniqueFd(out_pipe[0]), UniqueFd(in_pipe[1]), {});
  ASSERT_TRUE(conn.ok());
  conn->close(1s);
  char c;
  EXPECT_EQ(::read(server_in.get(), &c, 1), 0);  // the writer ended and closed stdin
  auto begin = Clock::now();
  EXPECT_TRUE(conn->join_reader(100ms).ok());
  EXPECT_GE(Clock::now() - begin, 100ms);
  EXPECT_EQ(test::threads_named("fenro-jsonrpc-r").size(), 1u);
  server_out.reset();  // end of stream: the reader ends now
  EXPECT_TRUE(conn->join_reader(2s).ok());
  EXPECT_TRUE(test::no_threads_named("fenro-jsonrpc"));
  EXPECT_TRUE(conn->join_reader(2s).ok());  // nothing left to wait for
}

}  // namespace
}  // namespace fenro
