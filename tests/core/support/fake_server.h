#pragma once
// Test helpers for the transport: the scriptable fake API server as a child process, an
// event recorder, and checks that nothing is left behind (no zombie, no transport thread, no
// descriptor).
#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "fenro_core/observability.h"
#include "fenro_core/process.h"

namespace fenro::test {

// The pipes must not kill the test when a peer goes away; Node ignores SIGPIPE the same way.
inline void ignore_sigpipe() { ::signal(SIGPIPE, SIG_IGN); }

inline FenroCommand fake_server_command() {
  FenroCommand c;
  c.program = FENRO_NODE_EXECUTABLE;
  return c;
}

inline std::vector<std::string> fake_server_args(const std::string& mode, const std::string& scenario = "echo",
                                                 const std::string& log = {}) {
  std::vector<std::string> a{std::string(FENRO_SOURCE_DIR) + "/tests/fixtures/fake_api_server.js", "--mode", mode,
                             "--scenario", scenario};
  if (!log.empty()) {
    a.push_back("--log");
    a.push_back(log);
  }
  return a;
}

inline ChildProcess spawn_fake_server(const std::string& mode, const std::string& scenario = "echo",
                                      const std::string& log = {}) {
  auto args = fake_server_args(mode, scenario, log);
  auto child = process::spawn_child(fake_server_command(), args);
  EXPECT_TRUE(child.ok()) << child.error().to_string();
  return std::move(child).value();
}

// Polls `done` until it holds or `limit` has passed; true when it held. The limit is for a
// loaded machine: a passing check returns at once.
template <class F>
bool eventually(F done, std::chrono::milliseconds limit = std::chrono::milliseconds(10000)) {
  auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// True once `pid` is no child of ours any more (reaped by the code under test, not by this
// check: WNOWAIT leaves a zombie in place).
inline bool reaped(pid_t pid) {
  return eventually([pid] {
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) < 0 && errno == ECHILD;
  });
}

// The OS names of this process's threads that start with `prefix` (names are cut to 15 bytes).
inline std::vector<std::string> threads_named(const std::string& prefix) {
  std::vector<std::string> out;
  DIR* d = ::opendir("/proc/self/task");
  if (!d) return out;
  while (dirent* e = ::readdir(d)) {
    if (e->d_name[0] == '.') continue;
    std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
    std::string name;
    std::getline(comm, name);
    if (name.rfind(prefix, 0) == 0) out.push_back(name);
  }
  ::closedir(d);
  return out;
}

// Waits for every thread named with `prefix` to be gone.
inline bool no_threads_named(const std::string& prefix) {
  return eventually([&] { return threads_named(prefix).empty(); });
}

// How many descriptors this process has open.
inline std::size_t open_descriptors() {
  std::size_t n = 0;
  DIR* d = ::opendir("/proc/self/fd");
  if (!d) return 0;
  while (dirent* e = ::readdir(d)) {
    if (e->d_name[0] != '.') ++n;
  }
  ::closedir(d);
  return n - 1;  // the directory's own
}

// Collects observation events from any thread.
struct EventLog {
  std::mutex mutex;
  std::vector<FenroEvent> events;
  SharedObserver observer() {
    return std::make_shared<const FenroObserver>([this](const FenroEvent& e) {
      std::lock_guard l(mutex);
      events.push_back(e);
    });
  }
  template <class E>
  std::vector<E> of() {
    std::lock_guard l(mutex);
    std::vector<E> out;
    for (const auto& e : events) {
      if (const E* x = std::get_if<E>(&e.value)) out.push_back(*x);
    }
    return out;
  }
};

inline std::string read_file(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::string temp_path(const std::string& tag) {
  return std::string(FENRO_BINARY_DIR) + "/fenro-test-" + tag + "-" + std::to_string(::getpid()) + ".log";
}

}  // namespace fenro::test
