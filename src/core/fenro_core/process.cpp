#include "fenro_core/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string_view>
#include <vector>

#include "fenro_core/deadline.h"
#include "fenro_core/fast.h"
#include "fenro_core/utf8.h"

extern char** environ;

namespace fenro {

namespace {

// Children started and not yet reaped. Node runs no finalisers on process.exit(), so a server
// that ignores the end of its input would outlive us; the exit handler kills what is left.
// An unreaped child's id cannot be reused, so the handler never hits a stranger.
struct LiveChildren {
  std::mutex mutex;
  std::vector<pid_t> pids;
};
LiveChildren* g_live_children = nullptr;

void kill_live_children() {
  LiveChildren* live = g_live_children;
  // Another thread may be starting or reaping a child right now; exit must not wait for it.
  if (live == nullptr || !live->mutex.try_lock()) return;
  for (pid_t pid : live->pids) ::kill(pid, SIGKILL);
  live->mutex.unlock();
}

LiveChildren& live_children() {
  // Never destroyed: the exit handler may run after static destructors.
  static LiveChildren* live = [] {
    g_live_children = new LiveChildren();
    std::atexit(&kill_live_children);
    return g_live_children;
  }();
  return *live;
}

void track_child(pid_t pid) {
  LiveChildren& live = live_children();
  std::lock_guard<std::mutex> lock(live.mutex);
  live.pids.push_back(pid);
}

void forget_child(pid_t pid) {
  LiveChildren& live = live_children();
  std::lock_guard<std::mutex> lock(live.mutex);
  std::erase(live.pids, pid);
}

}  // namespace

void UniqueFd::reset(int fd) noexcept {
  if (fd_ >= 0 && fd_ != fd) ::close(fd_);
  fd_ = fd;
}

Result<bool> ChildProcess::try_wait() {
  if (status_) return true;
  int status = 0;
  for (;;) {
    pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      status_ = status;
      forget_child(pid_);
      return true;
    }
    if (r == 0) return false;
    if (errno == EINTR) continue;
    return FenroError::io(IoError::from_errno(errno));
  }
}

Status ChildProcess::wait() {
  if (status_) return {};
  int status = 0;
  for (;;) {
    pid_t r = ::waitpid(pid_, &status, 0);
    if (r == pid_) {
      status_ = status;
      forget_child(pid_);
      return {};
    }
    if (errno == EINTR) continue;
    return FenroError::io(IoError::from_errno(errno));
  }
}

namespace process {

namespace {

FenroError nul_error(std::string_view what) {
  return FenroError::io(IoError::with_message(IoErrorKind::InvalidInput, fast::format("{} contains a NUL byte", what)));
}

bool has_nul(std::string_view s) { return s.find('\0') != std::string_view::npos; }

bool searches_path(const FenroCommand& command, ProgramLookup lookup) {
  return lookup == ProgramLookup::SearchPath && command.program.find('/') == std::string::npos;
}

// "cannot start {program}: {system error}", and where a bare name was looked for.
FenroError start_error(const FenroCommand& command, ProgramLookup lookup, int code) {
  IoError os = IoError::from_errno(code);
  std::string text = "cannot start " + utf8::lossy(command.program) + ": " + os.to_string();
  if (searches_path(command, lookup)) {
    text += std::getenv("PATH") != nullptr ? ", searched on PATH" : ", searched the default path (PATH is not set)";
  }
  return FenroError::io(IoError::with_message(os.kind, SmallString(text)));
}

// The child's environment: the inherited one with the command's pairs set on top.
std::vector<std::string> child_environment(const FenroCommand& command) {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) env.emplace_back(*e);
  for (const auto& [name, value] : command.environment) {
    std::string prefix = name.str() + "=";
    std::erase_if(env, [&](const std::string& entry) { return entry.compare(0, prefix.size(), prefix) == 0; });
    env.push_back(prefix + value.str());
  }
  return env;
}

struct SpawnResources {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  bool actions_ready = false;
  bool attr_ready = false;
  ~SpawnResources() {
    if (actions_ready) posix_spawn_file_actions_destroy(&actions);
    if (attr_ready) posix_spawnattr_destroy(&attr);
  }
};

}  // namespace

Result<ChildProcess> spawn_child(const FenroCommand& command, std::span<const std::string> args,
                                 ProgramLookup lookup) {
  if (has_nul(command.program)) return nul_error("program path");
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (has_nul(args[i])) return nul_error(fast::format("argument {}", i + 1));
  }
  if (has_nul(command.working_directory)) return nul_error("working directory");
  for (const auto& [name, value] : command.environment) {
    if (has_nul(name.view()) || has_nul(value.view())) return nul_error("environment pair");
    if (name.empty() || name.view().find('=') != std::string_view::npos) {
      return FenroError::io(IoError::with_message(IoErrorKind::InvalidInput,
                                                  fast::format("invalid environment variable name: {}", name)));
    }
  }

  int in_pipe[2];
  int out_pipe[2];
  if (::pipe2(in_pipe, O_CLOEXEC) != 0) return FenroError::io(IoError::from_errno(errno));
  UniqueFd in_read(in_pipe[0]), in_write(in_pipe[1]);
  if (::pipe2(out_pipe, O_CLOEXEC) != 0) return FenroError::io(IoError::from_errno(errno));
  UniqueFd out_read(out_pipe[0]), out_write(out_pipe[1]);

  SpawnResources res;
  int rc = posix_spawn_file_actions_init(&res.actions);
  if (rc != 0) return FenroError::io(IoError::from_errno(rc));
  res.actions_ready = true;
  rc = posix_spawnattr_init(&res.attr);
  if (rc != 0) return FenroError::io(IoError::from_errno(rc));
  res.attr_ready = true;

  // dup2 onto 0 and 1 clears close-on-exec on the copies; the originals close at exec.
  if ((rc = posix_spawn_file_actions_adddup2(&res.actions, in_read.get(), STDIN_FILENO)) != 0 ||
      (rc = posix_spawn_file_actions_adddup2(&res.actions, out_write.get(), STDOUT_FILENO)) != 0) {
    return FenroError::io(IoError::from_errno(rc));
  }
  if (!command.working_directory.empty()) {
    rc = posix_spawn_file_actions_addchdir_np(&res.actions, command.working_directory.c_str());
    if (rc != 0) return FenroError::io(IoError::from_errno(rc));
  }
  // Node ignores SIGPIPE, and ignored signals survive exec: give the child the defaults.
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigset_t empty_mask;
  sigemptyset(&empty_mask);
  if ((rc = posix_spawnattr_setsigdefault(&res.attr, &defaults)) != 0 ||
      (rc = posix_spawnattr_setsigmask(&res.attr, &empty_mask)) != 0 ||
      (rc = posix_spawnattr_setflags(&res.attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK)) != 0) {
    return FenroError::io(IoError::from_errno(rc));
  }

  std::vector<char*> argv;
  argv.reserve(args.size() + 2);
  argv.push_back(const_cast<char*>(command.program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  std::vector<std::string> env = child_environment(command);
  std::vector<char*> envp;
  envp.reserve(env.size() + 1);
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid = 0;
  // posix_spawnp looks a bare name up on this process's PATH (not the child's environment),
  // falling back to the system's default path when PATH is unset.
  auto start = lookup == ProgramLookup::SearchPath ? ::posix_spawnp : ::posix_spawn;
  rc = start(&pid, command.program.c_str(), &res.actions, &res.attr, argv.data(), envp.data());
  if (rc != 0) return start_error(command, lookup, rc);
  track_child(pid);
  return ChildProcess(pid, std::move(in_write), std::move(out_read));
}

Status terminate_child_process(ChildProcess& child) {
  FENRO_TRY(bool exited, child.try_wait());
  if (exited) return {};
  if (::kill(child.pid(), SIGKILL) == 0) {
    child.close_stdin();
    return child.wait();
  }
  int kill_error = errno;
  FENRO_TRY(bool exited_now, child.try_wait());
  if (exited_now) return {};
  return FenroError::io(IoError::from_errno(kill_error));
}

FenroError process_guard_poisoned() { return FenroError::join(SmallString("process guard lock poisoned")); }

}  // namespace process

namespace {
void sleep_10ms() {
  timespec left{0, 10'000'000};
  while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}
}  // namespace

Status AsyncChildGuard::shutdown(std::chrono::nanoseconds timeout) {
  auto guard = slot_.lock();
  bool poisoned = guard.was_poisoned();
  std::optional<ChildProcess> child = std::move(*guard);
  guard->reset();
  if (!child) {
    if (poisoned) return process::process_guard_poisoned();
    return {};
  }
  auto deadline = checked_deadline(timeout);
  Status result;
  for (;;) {
    Result<bool> exited = child->try_wait();
    if (!exited.ok()) {
      result = std::move(exited).error();
      break;
    }
    if (exited.value()) break;
    if (deadline && MonoClock::now() >= *deadline) {
      result = process::terminate_child_process(*child);
      break;
    }
    sleep_10ms();
  }
  child.reset();  // closes the pipe ends it still holds
  if (!result.ok()) return result;
  if (poisoned) return process::process_guard_poisoned();
  return {};
}

AsyncChildGuard::~AsyncChildGuard() {
  auto guard = slot_.try_lock();
  if (!guard) return;
  std::optional<ChildProcess>& child = **guard;
  if (child) (void)process::terminate_child_process(*child);
}

}  // namespace fenro
