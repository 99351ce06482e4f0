#pragma once
// Starting clients against the real API server and the scripted stand-in, for the tests.
#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "fenro_client/api/client.h"
#include "fenro_client/api/snapshot.h"
#include "fenro_core/json.h"

namespace fenro::testing {

inline std::string source_dir() { return FENRO_SOURCE_DIR; }
// The platform binary itself: the package's bin script would stay in between as a launcher.
inline std::string real_server() {
  return source_dir() + "/node_modules/@typescript/native-preview-linux-x64/lib/tsgo";
}
inline std::string scripted_server() { return source_dir() + "/tests/fixtures/scripted_api_server.js"; }
inline std::string project_dir() { return source_dir() + "/tests/fixtures/ts-project"; }
inline std::string tsconfig() { return project_dir() + "/tsconfig.json"; }
inline std::string file_a() { return project_dir() + "/src/a.ts"; }
inline std::string file_b() { return project_dir() + "/src/b.ts"; }

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The offset of the first occurrence of `needle` in a fixture file (ASCII, so it is also the
// UTF-16 offset the server wants), plus `shift`.
inline std::uint32_t offset_of(const std::string& path, std::string_view needle, std::size_t shift = 0) {
  std::string text = read_file(path);
  auto at = text.find(needle);
  EXPECT_NE(at, std::string::npos) << needle;
  return static_cast<std::uint32_t>(at + shift);
}

inline ApiSpawnConfig config_for(const std::string& executable, ApiTransportMode mode,
                                 const std::string& cwd = project_dir()) {
  // A server that goes away must not kill the test through a pipe; Node ignores SIGPIPE too.
  ::signal(SIGPIPE, SIG_IGN);
  ApiSpawnConfig config;
  config.command.program = executable;
  config.command.working_directory = cwd;
  config.mode = mode;
  config.request_timeout = std::chrono::seconds(20);
  return config;
}

// A scripted stand-in: writes the script to a temporary file and points the server at it.
class Script {
 public:
  explicit Script(Json script) {
    static int counter = 0;
    std::string base = ::testing::TempDir() + "fenro_script_" + std::to_string(getpid()) + "_" + std::to_string(++counter);
    path_ = base + ".json";
    log_ = base + ".log";
    std::remove(log_.c_str());
    script["log"] = log_;
    std::ofstream(path_) << json::dump(script);
  }
  ~Script() {
    std::remove(path_.c_str());
    std::remove(log_.c_str());
  }
  ApiSpawnConfig config(ApiTransportMode mode) const {
    ApiSpawnConfig c = config_for(scripted_server(), mode);
    c.command.environment.emplace_back(SmallString("FENRO_SCRIPT"), SmallString(path_));
    c.request_timeout = std::chrono::seconds(10);
    return c;
  }
  // Every logged line, parsed.
  std::vector<Json> log() const {
    std::vector<Json> out;
    std::ifstream in(log_);
    std::string line;
    while (std::getline(in, line)) {
      auto v = json::parse(line);
      if (v.ok()) out.push_back(std::move(v).value());
    }
    return out;
  }
  // The requests the server received, in order.
  std::vector<Json> requests() const {
    std::vector<Json> out;
    for (auto& e : log()) {
      if (e.contains("method")) out.push_back(e);
    }
    return out;
  }
  std::vector<std::string> methods() const {
    std::vector<std::string> out;
    for (auto& e : requests()) out.push_back(e["method"].get<std::string>());
    return out;
  }
  // Waits until the log holds an entry for which `pred` holds, or the time is up.
  template <class P>
  bool wait_for(P pred, std::chrono::milliseconds limit = std::chrono::milliseconds(10000)) const {
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      for (auto& e : log()) {
        if (pred(e)) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

 private:
  std::string path_;
  std::string log_;
};

// No child of this process is left unreaped.
inline void expect_no_zombie() {
  int status = 0;
  pid_t pid = waitpid(-1, &status, WNOHANG);
  EXPECT_TRUE(pid == -1 && errno == ECHILD) << "unreaped or running child " << pid;
}

// Scripted replies: a result, or an error whose message the server sends (over JSON-RPC with
// code -32603, as the real server does).
inline Json reply(Json result) { return Json{{"result", std::move(result)}}; }
inline Json server_error(std::string message) {
  return Json{{"error", Json{{"code", -32603}, {"message", std::move(message)}}}};
}

inline const char* mode_name(ApiTransportMode mode) { return mode == ApiTransportMode::JsonRpc ? "jsonrpc" : "msgpack"; }

}  // namespace fenro::testing
