#include "fenro_core/process.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "support/fake_server.h"
#include "support/pipe.h"

namespace fenro {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class ProcessTest : public ::testing::Test {
 protected:
  void SetUp() override { test::ignore_sigpipe(); }

  static ChildProcess spawn(std::vector<std::string> args, FenroCommand command = {}) {
    if (command.program.empty()) command.program = "/bin/sh";
    auto child = process::spawn_child(command, args);
    EXPECT_TRUE(child.ok()) << child.error().to_string();
    return std::move(child).value();
  }

  static std::string read_all(UniqueFd fd) {
    std::string out;
    char buf[4096];
    for (ssize_t n; (n = ::read(fd.get(), buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
    return out;
  }
};

TEST_F(ProcessTest, PipesWorkingDirectoryAndEnvironment) {
  FenroCommand command{"/bin/sh", "/tmp", {{SmallString("FENRO_A"), SmallString("one")}, {SmallString("FENRO_A"), SmallString("two")}}};
  ChildProcess child = spawn({"-c", "read line; echo \"$line|$(pwd)|$FENRO_A|${PATH:+inherited}\""}, command);
  UniqueFd in = child.take_stdin();
  ASSERT_EQ(::write(in.get(), "hello\n", 6), 6);
  in.reset();
  EXPECT_EQ(read_all(child.take_stdout()), "hello|/tmp|two|inherited\n");
  ASSERT_TRUE(child.wait().ok());
  EXPECT_TRUE(WIFEXITED(*child.exit_status()));
}

TEST_F(ProcessTest, RefusesNulBytes) {
  FenroCommand nul_program{std::string("/bin/sh\0x", 9), "", {}};
  auto r1 = process::spawn_child(nul_program, std::vector<std::string>{});
  ASSERT_FALSE(r1.ok());
  EXPECT_EQ(r1.error().to_string(), "program path contains a NUL byte");

  FenroCommand sh{"/bin/sh", "", {}};
  std::vector<std::string> args{"-c", std::string("echo\0x", 6)};
  auto r2 = process::spawn_child(sh, args);
  ASSERT_FALSE(r2.ok());
  EXPECT_EQ(r2.error().to_string(), "argument 2 contains a NUL byte");
}

// Sets PATH (or unsets it, for nullptr) for one scope.
class ScopedPath {
 public:
  explicit ScopedPath(const char* value) {
    if (const char* old = std::getenv("PATH")) saved_ = old;
    if (value) ::setenv("PATH", value, 1);
    else ::unsetenv("PATH");
  }
  ~ScopedPath() {
    if (saved_) ::setenv("PATH", saved_->c_str(), 1);
    else ::unsetenv("PATH");
  }

 private:
  std::optional<std::string> saved_;
};

// A bare name is searched for only when asked, on this process's PATH (the default path when
// PATH is unset); a path with "/" is used as given, a relative one from the working directory.
TEST_F(ProcessTest, ProgramLookup) {
  using process::ProgramLookup;
  struct Case {
    const char* program;
    const char* working_directory;
    const char* path;  // nullptr: PATH unset
    ProgramLookup lookup;
    const char* error;  // nullptr: starts
  } cases[] = {
      {"sh", "", "/nonexistent:/bin", ProgramLookup::SearchPath, nullptr},
      {"sh", "", nullptr, ProgramLookup::SearchPath, nullptr},
      {"sh", "", "/bin", ProgramLookup::AsGiven, "cannot start sh: No such file or directory (os error 2)"},
      {"fenro-no-such-server", "", "/bin:/usr/bin", ProgramLookup::SearchPath,
       "cannot start fenro-no-such-server: No such file or directory (os error 2), searched on PATH"},
      {"fenro-no-such-server", "", nullptr, ProgramLookup::SearchPath,
       "cannot start fenro-no-such-server: No such file or directory (os error 2), searched the default path "
       "(PATH is not set)"},
      {"./sh", "/bin", "/nonexistent", ProgramLookup::SearchPath, nullptr},
      {"./sh", "/bin", "/nonexistent", ProgramLookup::AsGiven, nullptr},
      {"bin/sh", "/", nullptr, ProgramLookup::SearchPath, nullptr},
      {"./sh", "/tmp", "/bin", ProgramLookup::SearchPath, "cannot start ./sh: No such file or directory (os error 2)"},
      {"/etc/passwd", "", "/bin", ProgramLookup::AsGiven, "cannot start /etc/passwd: Permission denied (os error 13)"},
      {"sh", "/nonexistent-fenro-dir", "/bin", ProgramLookup::SearchPath,
       "cannot start sh in /nonexistent-fenro-dir: No such file or directory (os error 2)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.program) + " in " + c.working_directory + " PATH=" + (c.path ? c.path : "(unset)"));
    ScopedPath path(c.path);
    FenroCommand command{c.program, c.working_directory, {}};
    auto child = process::spawn_child(command, std::vector<std::string>{"-c", "echo started"}, c.lookup);
    if (c.error) {
      ASSERT_FALSE(child.ok());
      EXPECT_EQ(child.error().to_string(), c.error);
      EXPECT_EQ(child.error().kind(), FenroError::Kind::Io);
      continue;
    }
    ASSERT_TRUE(child.ok()) << child.error().to_string();
    EXPECT_EQ(read_all(child->take_stdout()), "started\n");
    ASSERT_TRUE(child->wait().ok());
  }
}

// The child starts with no signal blocked and SIGPIPE at its default, whatever the thread
// that asked for it had.
TEST_F(ProcessTest, ChildStartsWithDefaultSignals) {
  sigset_t block, old;
  sigemptyset(&block);
  sigaddset(&block, SIGUSR1);
  ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &block, &old), 0);
  ChildProcess child = spawn({"/proc/self/status"}, FenroCommand{"/bin/cat", "", {}});
  ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
  std::string status = read_all(child.take_stdout());
  EXPECT_NE(status.find("\nSigBlk:\t0000000000000000\n"), std::string::npos) << status;
  EXPECT_NE(status.find("\nSigIgn:\t0000000000000000\n"), std::string::npos) << status;
  ASSERT_TRUE(child.wait().ok());
}

// True while `pid` runs (a zombie waiting for its new parent counts as gone).
bool running(pid_t pid) {
  std::string stat = test::read_file("/proc/" + std::to_string(pid) + "/stat");
  std::size_t paren = stat.rfind(')');
  return paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] != 'Z';
}

// A child lives as long as the process that started it, not as long as the thread: started
// from a thread that has ended, it still answers.
TEST_F(ProcessTest, ChildOutlivesTheThreadThatStartedIt) {
  std::optional<ChildProcess> cat;
  std::thread([&] { cat.emplace(spawn({}, FenroCommand{"/bin/cat", "", {}})); }).join();
  ASSERT_TRUE(cat);
  std::this_thread::sleep_for(200ms);  // a signal sent at the thread's end would have come
  UniqueFd in = cat->take_stdin();
  ASSERT_EQ(::write(in.get(), "ping\n", 5), 5);
  in.reset();
  EXPECT_EQ(read_all(cat->take_stdout()), "ping\n");
  ASSERT_TRUE(cat->wait().ok());
  EXPECT_TRUE(WIFEXITED(*cat->exit_status()));
}

// Run as its own process by ChildIsKilledWithItsProcess (this program started again with
// FENRO_TEST_KILLED_PARENT set), before any test: starts a child that ignores its input, writes
// the child's pid to stdout and is killed.
const bool run_as_killed_parent = [] {
  if (std::getenv("FENRO_TEST_KILLED_PARENT") == nullptr) return false;
  auto child = process::spawn_child(FenroCommand{"/bin/sh", "", {}}, std::vector<std::string>{"-c", "exec sleep 60"});
  std::string pid = child.ok() ? std::to_string(child->pid()) : "0";
  (void)!::write(STDOUT_FILENO, pid.data(), pid.size());
  ::raise(SIGKILL);
  return true;
}();

// A child whose process is killed is killed too, even one that ignores the end of its input.
TEST_F(ProcessTest, ChildIsKilledWithItsProcess) {
  FenroCommand self{"/proc/self/exe", "", {{SmallString("FENRO_TEST_KILLED_PARENT"), SmallString("1")}}};
  ChildProcess parent = spawn({}, self);
  std::string text = read_all(parent.take_stdout());
  ASSERT_TRUE(parent.wait().ok());
  EXPECT_TRUE(WIFSIGNALED(*parent.exit_status()) && WTERMSIG(*parent.exit_status()) == SIGKILL);
  pid_t server = static_cast<pid_t>(std::atoi(text.c_str()));
  ASSERT_GT(server, 0) << text;
  EXPECT_TRUE(test::eventually([&] { return !running(server); }, 5000ms)) << "pid " << server << " outlived its process";
  if (running(server)) ::kill(server, SIGKILL);
}

// A second child must not inherit the first one's pipes, or the first would never see the
// end of its input while the second lives.
TEST_F(ProcessTest, PipesAreNotInheritedBySiblings) {
  ChildProcess cat = spawn({}, FenroCommand{"/bin/cat", "", {}});
  ChildProcess sleeper = spawn({"-c", "exec sleep 5"});
  cat.close_stdin();
  AsyncChildGuard guard(std::move(cat));
  pid_t cat_pid = guard.slot().lock()->value().pid();
  auto start = Clock::now();
  ASSERT_TRUE(guard.shutdown(3s).ok());
  EXPECT_LT(Clock::now() - start, 2s);
  EXPECT_TRUE(test::reaped(cat_pid));
  ASSERT_TRUE(process::terminate_child_process(sleeper).ok());
}

// The child's descriptor 2 is this process's stderr, also when that is marked close-on-exec
// (as Node marks it); a process without one gives the child /dev/null there, so that the
// server's first open file does not become its error output.
TEST_F(ProcessTest, TheChildWritesToOurStderr) {
  int saved = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);  // -1: this process has no stderr
  bool had_stderr = saved >= 0;
  if (!had_stderr) {  // hold descriptor 2, so that the test's own pipes do not take it
    int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);  // takes 2 if 0 and 1 are open
    ASSERT_GE(null_fd, 0);
    saved = ::fcntl(null_fd, F_DUPFD_CLOEXEC, 3);
    ::dup2(saved, STDERR_FILENO);
    if (null_fd != STDERR_FILENO) ::close(null_fd);
  }
  struct Case {
    bool have_stderr;
    const char* expected;
  } cases[] = {{true, "complaint\n"}, {false, "/dev/null\n"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    test::Pipe err;
    if (c.have_stderr) {
      ASSERT_EQ(::dup2(err.write_end.get(), STDERR_FILENO), STDERR_FILENO);
      ASSERT_EQ(::fcntl(STDERR_FILENO, F_SETFD, FD_CLOEXEC), 0);
    } else {
      ::close(STDERR_FILENO);
    }
    ChildProcess child = spawn({"-c", "echo complaint >&2; readlink /proc/self/fd/2"});
    ::dup2(saved, STDERR_FILENO);
    err.write_end.reset();
    std::string out = read_all(child.take_stdout());
    ASSERT_TRUE(child.wait().ok());
    if (c.have_stderr) {
      EXPECT_EQ(err.drain(), c.expected);
    } else {
      EXPECT_EQ(out, c.expected);
    }
  }
  ::close(saved);
  if (!had_stderr) ::close(STDERR_FILENO);
}

// A process started with its standard input and error closed: the pipes made for the child take
// none of the free descriptors, so the child's input ends when ours to it closes (a write end
// on its descriptor 2 would keep it open for ever) and its error output is /dev/null.
TEST_F(ProcessTest, StandardDescriptorsClosedHereAreNotTakenByThePipes) {
  // Either may be closed already (a test runner without standard input).
  int saved[] = {::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3), ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3)};
  const int standard[] = {STDIN_FILENO, STDERR_FILENO};
  for (int fd : standard) ::close(fd);
  auto started = process::spawn_child(FenroCommand{"/bin/sh", "", {}},
                                      std::vector<std::string>{"-c", "cat; readlink /proc/self/fd/2"});
  bool low_free = ::fcntl(STDIN_FILENO, F_GETFD) < 0 && ::fcntl(STDERR_FILENO, F_GETFD) < 0;
  for (int i = 0; i < 2; ++i) {
    if (saved[i] < 0) continue;
    ::dup2(saved[i], standard[i]);
    ::close(saved[i]);
  }
  ASSERT_TRUE(started.ok()) << started.error().to_string();
  ChildProcess child = std::move(started).value();
  EXPECT_TRUE(low_free);
  UniqueFd in = child.take_stdin();
  ASSERT_EQ(::write(in.get(), "ping\n", 5), 5);
  in.reset();
  std::string end = process::describe_server_end(child, 10s);
  if (end.empty()) {  // its input never ended
    ASSERT_TRUE(process::terminate_child_process(child).ok());
  }
  EXPECT_EQ(end, "API server exited with status 0");
  EXPECT_EQ(read_all(child.take_stdout()), "ping\n/dev/null\n");
}

// How a child ended, in the words of a request's error; a child that still runs when its
// pipes are gone has no end to tell.
TEST_F(ProcessTest, DescribesHowTheServerEnded) {
  struct Case {
    const char* script;
    bool kill;
    const char* text;
  } cases[] = {
      {"exit 2", false, "API server exited with status 2"},
      {"exit 0", false, "API server exited with status 0"},
      {"exec sleep 30", true, "API server was killed by signal 9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    ChildProcess child = spawn({"-c", c.script});
    if (c.kill) ::kill(child.pid(), SIGKILL);
    EXPECT_EQ(process::describe_server_end(child, 60s), c.text);
    EXPECT_TRUE(test::reaped(child.pid()));
  }
  ChildProcess running = spawn({"-c", "exec sleep 30"});
  EXPECT_EQ(process::describe_server_end(running, 0ns), "");
  EXPECT_FALSE(running.exit_status());
  ASSERT_TRUE(process::terminate_child_process(running).ok());
}

TEST_F(ProcessTest, TerminateKillsReapsAndIsIdempotent) {
  ChildProcess child = spawn({"-c", "exec sleep 30"});
  ASSERT_TRUE(process::terminate_child_process(child).ok());
  ASSERT_TRUE(child.exit_status());
  EXPECT_TRUE(WIFSIGNALED(*child.exit_status()));
  EXPECT_EQ(WTERMSIG(*child.exit_status()), SIGKILL);
  EXPECT_FALSE(child.has_stdin());
  EXPECT_TRUE(process::terminate_child_process(child).ok());  // status recorded: nothing done
  EXPECT_TRUE(test::reaped(child.pid()));
}

TEST_F(ProcessTest, ShutdownWaitsForExitThenKills) {
  struct Case {
    const char* script;
    std::chrono::nanoseconds timeout;
    bool killed;
  } cases[] = {
      {"exit 0", 2s, false},                  // exits within the timeout: no signal
      {"exec sleep 30", 100ms, true},              // ignores its input: killed at the deadline
      {"exec sleep 30", 0ns, true},                // timeout 0: one check, then killed
      {"exit 0", std::chrono::nanoseconds::max(), false},  // a deadline beyond the clock
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    ChildProcess child = spawn({"-c", c.script});
    pid_t pid = child.pid();
    AsyncChildGuard guard(std::move(child));
    auto start = Clock::now();
    ASSERT_TRUE(guard.shutdown(c.timeout).ok());
    auto elapsed = Clock::now() - start;
    if (c.killed) {
      EXPECT_GE(elapsed, c.timeout);
    }
    EXPECT_LT(elapsed, 1500ms);
    EXPECT_TRUE(test::reaped(pid));
    EXPECT_TRUE(guard.shutdown(1s).ok());  // empty slot: at once
  }
}

TEST_F(ProcessTest, DroppingTheGuardKillsTheChild) {
  ChildProcess child = spawn({"-c", "exec sleep 30"});
  pid_t pid = child.pid();
  { AsyncChildGuard guard(std::move(child)); }
  EXPECT_TRUE(test::reaped(pid));
}

TEST_F(ProcessTest, PoisonedGuardStillStopsTheChild) {
  ChildProcess child = spawn({"-c", "exec sleep 30"});
  pid_t pid = child.pid();
  AsyncChildGuard guard(std::move(child));
  try {
    auto slot = guard.slot().lock();
    throw std::runtime_error("task failed while holding the guard");
  } catch (const std::runtime_error&) {
  }
  ASSERT_TRUE(guard.slot().is_poisoned());
  Status s = guard.shutdown(0ns);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().to_string(), "join error: process guard lock poisoned");
  EXPECT_TRUE(test::reaped(pid));
}

}  // namespace
}  // namespace fenro
