// Snapshots, the release queue, close and callbacks, against the scripted stand-in server.
#include <atomic>
#include <thread>

#include "api_test_support.h"

namespace fenro {
namespace {

using namespace fenro::testing;
using namespace std::chrono_literals;

// The id goes out as a JSON number and the client turns it into text: snapshot_reply(3) gives the
// handle "3".
Json snapshot_reply(int id) {
  return reply({{"snapshot", id}, {"projects", Json::array()}});
}

// Each test of this suite runs once per transport, from the instantiation at the end. Expectations
// that differ between the two branch on jsonrpc().
class Lifecycle : public ::testing::TestWithParam<ApiTransportMode> {
 protected:
  bool jsonrpc() const { return GetParam() == ApiTransportMode::JsonRpc; }
  ApiClient spawn(ApiSpawnConfig config) {
    auto c = ApiClient::spawn(std::move(config));
    // EXPECT and not ASSERT: a fatal gtest assertion returns without a value, so it compiles only
    // in a function that returns void.
    EXPECT_TRUE(c.ok()) << c.error().to_string();
    return std::move(c).value();
  }
  // Reads the script's record of requests, so it counts what reached the server and not what the
  // client attempted.
  static std::vector<Json> releases(const Script& script) {
    std::vector<Json> out;
    for (auto& r : script.requests()) {
      if (r["method"] == "release") out.push_back(r["params"]);
    }
    return out;
  }
};

TEST_P(Lifecycle, SnapshotOpensAndReleasesOnce) {
  Script script(Json{{"replies", {{"updateSnapshot", {snapshot_reply(3), snapshot_reply(4)}}}}});
  ApiClient client = spawn(script.config(GetParam()));
  UpdateSnapshotParams with_project{};
  with_project.open_project = "/p/tsconfig.json";
  auto s = client.update_snapshot(std::move(with_project));
  ASSERT_TRUE(s.ok()) << s.error().to_string();
  EXPECT_EQ(s->handle(), SnapshotHandle::from("3"));
  ASSERT_TRUE(s->release().ok());
  // Succeeds without a request: the method list below has a single release between the two
  // updates.
  ASSERT_TRUE(s->release().ok());
  auto opened = client.update_snapshot(UpdateSnapshotParams{});
  ASSERT_TRUE(opened.ok());
  // Held in an optional so that its destructor can be run at a chosen point. Dropped before the
  // checks below, it would add its own release to the lists they compare.
  std::optional<ManagedSnapshot> plain(std::move(opened).value());
  auto requests = script.requests();
  ASSERT_GE(requests.size(), 4u);
  // Index 0 is the initialize that this test doesn't ask for itself, so the updates sit at 1 and 3
  // with the release between them. The single open_project travels as a one-element array.
  EXPECT_EQ(requests[1]["params"], (Json{{"openProjects", {"/p/tsconfig.json"}}}));
  EXPECT_EQ(requests[3]["params"], Json::object());
  // No describeCapabilities without overlay changes; one release with the handle twice.
  EXPECT_EQ(script.methods(), (std::vector<std::string>{"initialize", "updateSnapshot", "release", "updateSnapshot"}));
  EXPECT_EQ(releases(script), (std::vector<Json>{Json{{"handle", "3"}, {"snapshot", 3}}}));
  plain.reset();  // dropped: queued to the release thread
  // This release comes from another thread, so its arrival has to be waited for. Log entries can
  // lack a method, hence value() with a default.
  ASSERT_TRUE(script.wait_for([](const Json& e) { return e.value("method", "") == "release" && e["params"]["snapshot"] == 4; }));
  ASSERT_TRUE(client.close().ok());
  expect_no_zombie();
}

// The capability is asked for before the first update with overlays and then remembered by the
// client: two rounds give one describeCapabilities.
TEST_P(Lifecycle, OverlaysNeedTheCapabilityOnce) {
  Script script(Json{{"replies",
                      {{"describeCapabilities", {reply({{"overlay", {{"updateSnapshotOverlayChanges", true}}}})}},
                       {"updateSnapshot", {snapshot_reply(1), snapshot_reply(2)}}}}});
  ApiClient client = spawn(script.config(GetParam()));
  for (int i = 0; i < 2; ++i) {
    UpdateSnapshotParams params{};
    // An empty OverlayChanges is enough, since the check depends on the field being set and not on
    // its holding a change.
    params.overlay_changes = OverlayChanges{};
    auto s = client.update_snapshot(std::move(params));
    ASSERT_TRUE(s.ok()) << s.error().to_string();
    ASSERT_TRUE(s->release().ok());
  }
  EXPECT_EQ(script.methods(), (std::vector<std::string>{"initialize", "describeCapabilities", "updateSnapshot",
                                                        "release", "updateSnapshot", "release"}));
  ASSERT_TRUE(client.close().ok());
}

TEST_P(Lifecycle, FailedReleaseRetriesAndDropAfterCloseSendsNothing) {
  Script script(Json{{"replies",
                      {{"updateSnapshot", {snapshot_reply(5)}},
                       {"release", {Json{{"error", {{"code", -32000}, {"message", "busy"}}}}, reply(true)}}}}});
  ApiClient client = spawn(script.config(GetParam()));
  auto s = client.update_snapshot(UpdateSnapshotParams{});
  ASSERT_TRUE(s.ok());
  auto failed = s->release();
  ASSERT_FALSE(failed.ok());
  // A failed release leaves the snapshot open, so the next call sends a request again. The two
  // counted below are the failed one and its retry.
  EXPECT_FALSE(s->released());
  ASSERT_TRUE(s->release().ok());
  EXPECT_EQ(releases(script).size(), 2u);

  // The script lists one updateSnapshot reply and this is the second such call, so the test relies
  // on the last reply being served again.
  auto reopened = client.update_snapshot(UpdateSnapshotParams{});
  ASSERT_TRUE(reopened.ok());
  std::optional<ManagedSnapshot> kept(std::move(reopened).value());
  ASSERT_TRUE(client.close().ok());
  auto after = kept->release();
  ASSERT_FALSE(after.ok());
  EXPECT_EQ(after.error().to_string(),
            jsonrpc() ? "process is closed: jsonrpc connection" : "process is closed: msgpack worker");
  EXPECT_FALSE(kept->released());
  kept.reset();  // dropped after close: nothing is sent
  // Still the two from before close: neither the refused release nor the destructor reached the
  // server.
  EXPECT_EQ(releases(script).size(), 2u);
  expect_no_zombie();
}

TEST_P(Lifecycle, DropsBeyondTheQueueAreReleasedOnTheDroppingThread) {
  // Every release takes a while, so the queue (capacity 1) fills behind the busy thread.
  Script script(Json{{"replies", {{"updateSnapshot", {snapshot_reply(10)}}, {"release", {Json{{"result", true}, {"delayMs", 150}}}}}}});
  ApiSpawnConfig config = script.config(GetParam());
  config.release_queue_capacity = 0;
  ApiClient client = spawn(std::move(config));
  std::vector<ManagedSnapshot> snapshots;
  for (int i = 0; i < 4; ++i) {
    auto s = client.update_snapshot(UpdateSnapshotParams{});
    ASSERT_TRUE(s.ok());
    // Moving a snapshot, here or when the vector grows, must not release it from the moved-from
    // object; that would raise the count of 4 checked at the end.
    snapshots.push_back(std::move(s).value());
  }
  auto start = std::chrono::steady_clock::now();
  snapshots.clear();  // 1 in flight on the thread, 1 queued, the rest released here
  // The server takes 150 ms per release, so clear() lasts this long only if this thread waited for
  // a release instead of handing them all over.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 150ms);
  ASSERT_TRUE(client.close().ok());  // the queue drains before the transport closes
  // All four carry the same id 10 and are still sent one by one; equal handles aren't merged.
  EXPECT_EQ(releases(script).size(), 4u);
  expect_no_zombie();
}

TEST_P(Lifecycle, CloseOfAServerThatIgnoresItsClosedInput) {
  // This server stays up when its stdin is closed, so close can't count on it leaving by itself.
  Script script(Json{{"onStdinEnd", "ignore"}});
  ApiSpawnConfig config = script.config(GetParam());
  config.shutdown_timeout = 300ms;
  ApiClient client = spawn(std::move(config));
  ASSERT_TRUE(client.initialize().ok());
  auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(client.close().ok());
  auto took = std::chrono::steady_clock::now() - start;
  // The lower bound is checked for JSON-RPC alone; the msgpack run has only the upper one.
  if (jsonrpc()) {
    EXPECT_GE(took, 300ms);  // polled until the deadline, then killed
  }
  EXPECT_LT(took, 2500ms);
  expect_no_zombie();
  EXPECT_TRUE(client.close().ok());
}

TEST_P(Lifecycle, CloseWithAZeroTimeoutAndWithADeadServer) {
  Script script(Json{{"replies", {{"die", {Json{{"die", true}}}}}}});
  ApiSpawnConfig config = script.config(GetParam());
  config.shutdown_timeout = 0ms;
  ApiClient client = spawn(std::move(config));
  ASSERT_TRUE(client.initialize().ok());
  // The server dies instead of answering, so the call fails and close then meets a process that is
  // already gone. That must not make close fail.
  EXPECT_FALSE(client.raw_json_request("die", Json()).ok());
  auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(client.close().ok());
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1000ms);
  expect_no_zombie();
}

TEST_P(Lifecycle, PendingRequestsFailAtClose) {
  Script script(Json{{"replies", {{"hang", {Json{{"hang", true}}}}}}, {"onStdinEnd", "ignore"}});
  ApiSpawnConfig config = script.config(GetParam());
  config.shutdown_timeout = 200ms;
  ApiClient client = spawn(std::move(config));
  ASSERT_TRUE(client.initialize().ok());
  // Written by the waiter thread and read only after join(), which orders the two, so no lock is
  // needed.
  std::optional<Result<Json>> pending;
  std::thread waiter([&] { pending.emplace(client.raw_json_request("hang", Json())); });
  // Wait until the server has the request. If close came first, the call would fail for being late
  // and the test would no longer cover a request in flight.
  ASSERT_TRUE(script.wait_for([](const Json& e) { return e.value("method", "") == "hang"; }));
  ASSERT_TRUE(client.close().ok());
  waiter.join();
  ASSERT_TRUE(pending.has_value());
  ASSERT_FALSE(pending->ok());
  EXPECT_EQ(pending->error().kind(), FenroError::Kind::ProcessClosed);
  expect_no_zombie();
}

// What an environment that ends does to the servers of the calls it has in flight: the call
// waiting for a server that never answers ends at once, later calls fail, and close still works.
TEST_P(Lifecycle, KilledServerEndsTheRequestsWaitingForIt) {
  // The answer never comes and a closed input is ignored, so neither can end the call before the
  // kill does.
  Script script(Json{{"replies", {{"hang", {Json{{"hang", true}}}}}}, {"onStdinEnd", "ignore"}});
  ApiClient client = spawn(script.config(GetParam()));
  ASSERT_TRUE(client.initialize().ok());
  std::optional<Result<Json>> pending;
  std::thread waiter([&] { pending.emplace(client.raw_json_request("hang", Json())); });
  ASSERT_TRUE(script.wait_for([](const Json& e) { return e.value("method", "") == "hang"; }));
  client.driver().kill_server("environment end");
  waiter.join();
  ASSERT_TRUE(pending.has_value());
  ASSERT_FALSE(pending->ok());
  // The exact kind is left open; what counts is that the call didn't end by running out of time.
  EXPECT_NE(pending->error().kind(), FenroError::Kind::Timeout) << pending->error().to_string();
  auto later = client.raw_json_request("echo", Json());
  ASSERT_FALSE(later.ok());
  client.driver().kill_server("environment end");  // nothing left to kill
  (void)client.close();
  expect_no_zombie();
}

TEST_P(Lifecycle, HugeRequestTimeoutMeansNoLimit) {
  Script script(Json{{"replies", {{"slow", {Json{{"result", 1}, {"delayMs", 100}}}}}}});
  ApiSpawnConfig config = script.config(GetParam());
  // This is the largest value the counter holds, so adding it to a clock reading overflows and
  // could give a deadline in the past. The reply delayed by 100 ms shows that the call still
  // waits.
  config.request_timeout = std::chrono::nanoseconds::max();
  config.shutdown_timeout = std::chrono::nanoseconds::max();
  ApiClient client = spawn(std::move(config));
  auto r = client.raw_json_request("slow", Json());
  ASSERT_TRUE(r.ok()) << r.error().to_string();
  EXPECT_EQ(*r, 1);
  ASSERT_TRUE(client.close().ok());
  expect_no_zombie();
}

// Filesystem callbacks answered through the host's callbacks, over both transports.
class DiskCallbacks : public ApiCallbacks {
 public:
  // The flags follow the order of the methods below: readFile, fileExists and realpath are on,
  // directoryExists and getAccessibleEntries are off.
  EnabledCallbacks enabled{true, true, false, false, true};
  EnabledCallbacks enabled_callbacks() const override { return enabled; }
  std::optional<ReadFileAnswer> read_file(std::string_view path) const override {
    if (path == "/virtual.ts") return ReadFileAnswer{std::string("export {}")};
    return std::nullopt;
  }
  std::optional<bool> file_exists(std::string_view path) const override { return path == "/virtual.ts"; }
  // Would answer true if asked. Its flag is off, so the error expected for directoryExists shows
  // that the flag decides and not the override.
  std::optional<bool> directory_exists(std::string_view) const override { return true; }
  std::optional<AccessibleEntries> get_accessible_entries(std::string_view) const override { return std::nullopt; }
  std::optional<std::string> realpath(std::string_view path) const override { return std::string(path); }
};

TEST_P(Lifecycle, FilesystemCallbacks) {
  // One call per outcome: a file with content, a plain false, a callback that isn't enabled, and a
  // parameter of the wrong type.
  Json calls = Json::array({Json{{"method", "readFile"}, {"params", "/virtual.ts"}},
                            Json{{"method", "fileExists"}, {"params", "/nope"}},
                            Json{{"method", "directoryExists"}, {"params", "/d"}},
                            Json{{"method", "readFile"}, {"params", 5}}});
  Script script(Json{{"replies", {{"probe", {Json{{"result", "done"}, {"callbacks", calls}}}}}}});
  ApiSpawnConfig config = script.config(GetParam());
  config.callbacks = std::make_shared<DiskCallbacks>();
  ApiClient client = spawn(std::move(config));
  auto r = client.raw_json_request("probe", Json());
  ASSERT_TRUE(r.ok()) << r.error().to_string();
  EXPECT_EQ(*r, "done");
  auto log = script.log();
  std::vector<std::string> expected_argv = {"--api"};
  if (jsonrpc()) expected_argv.push_back("--async");
  expected_argv.insert(expected_argv.end(), {"--cwd", project_dir(), "--callbacks=readFile,fileExists,realpath"});
  // The first log entry holds the server's command line. The --async switch is for JSON-RPC only,
  // and --callbacks names just the enabled ones.
  EXPECT_EQ(log[0]["argv"].get<std::vector<std::string>>(), expected_argv);
  std::vector<Json> answers;
  for (auto& e : log) {
    // Callback entries are taken in log order, so answers[i] belongs to calls[i].
    if (e.contains("callback")) answers.push_back(e["reply"]);
  }
  ASSERT_EQ(answers.size(), 4u);
  // JSON-RPC wraps each answer in result or error; -32601 is the standard's code for an unknown
  // method and -32602 for invalid params.
  if (jsonrpc()) {
    EXPECT_EQ(answers[0], (Json{{"result", {{"content", "export {}"}}}}));
    EXPECT_EQ(answers[1], (Json{{"result", false}}));
    // Not enabled: no handler on the connection.
    EXPECT_EQ(answers[2]["error"]["code"], -32601);
    EXPECT_EQ(answers[2]["error"]["message"], "method not found: directoryExists");
    EXPECT_EQ(answers[3]["error"]["code"], -32602);
  } else {
    // Over msgpack an answer is a type, 2 for a result or 3 for an error, and a payload. A
    // result's payload is JSON written as text, so false is five characters; an error's is the
    // bare message.
    EXPECT_EQ(answers[0], (Json{{"type", 2}, {"payload", "{\"content\":\"export {}\"}"}}));
    EXPECT_EQ(answers[1], (Json{{"type", 2}, {"payload", "false"}}));
    // Not enabled: refused like over JSON-RPC.
    EXPECT_EQ(answers[2], (Json{{"type", 3}, {"payload", "unsupported callback: directoryExists"}}));
    EXPECT_EQ(answers[3], (Json{{"type", 3}, {"payload", "invalid callback params for readFile: expected a string path"}}));
  }
  ASSERT_TRUE(client.close().ok());
  expect_no_zombie();
}

// Names each run after its mode instead of an index. gtest requires such names to be unique and
// made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Transports, Lifecycle, ::testing::Values(ApiTransportMode::JsonRpc, ApiTransportMode::Msgpack),
                         [](const auto& info) { return std::string(mode_name(info.param)); });

}  // namespace
}  // namespace fenro
