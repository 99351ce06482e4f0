#pragma once
// Child processes: starting the API server with piped stdin and stdout, killing and reaping it,
// and the guard that owns the child of a JSON-RPC client.
//
//   FENRO_TRY(ChildProcess child, process::spawn_child(command, {"--api", "--async"}));
//   UniqueFd in = child.take_stdin(), out = child.take_stdout();
//   auto guard = std::make_shared<AsyncChildGuard>(std::move(child));
//   ...
//   FENRO_TRY_STATUS(guard->shutdown(std::chrono::seconds(2)));   // wait, then SIGKILL, reap
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "fenro_core/error.h"
#include "fenro_core/small_string.h"
#include "fenro_core/sync.h"

namespace fenro {

// An owned file descriptor, closed on destruction.
class UniqueFd {
 public:
  UniqueFd() noexcept = default;
  explicit UniqueFd(int fd) noexcept : fd_(fd) {}
  UniqueFd(UniqueFd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& o) noexcept {
    if (this != &o) reset(std::exchange(o.fd_, -1));
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  int get() const noexcept { return fd_; }
  explicit operator bool() const noexcept { return fd_ >= 0; }
  int release() noexcept { return std::exchange(fd_, -1); }
  void reset(int fd = -1) noexcept;

 private:
  int fd_ = -1;
};

// How to start the server process.
struct FenroCommand {
  std::string program;            // the executable; see ProgramLookup for how it is found
  std::string working_directory;  // empty: the parent's current directory
  // Set in the child on top of the inherited environment, in list order (a later pair for
  // the same name wins).
  std::vector<std::pair<SmallString, SmallString>> environment;
};

// A started child: its id, its exit status once reaped, and the parent's ends of its stdin
// and stdout pipes. Destroying it closes the pipes it still holds; it neither kills nor reaps.
// A child not yet reaped when this process exits is killed then, and the kernel kills it when
// this process ends in any other way (SIGKILL included).
class ChildProcess {
 public:
  ChildProcess(pid_t pid, UniqueFd stdin_fd, UniqueFd stdout_fd) noexcept
      : pid_(pid), stdin_(std::move(stdin_fd)), stdout_(std::move(stdout_fd)) {}
  ChildProcess(ChildProcess&&) noexcept = default;
  ChildProcess& operator=(ChildProcess&&) noexcept = default;

  pid_t pid() const noexcept { return pid_; }
  // The wait status (as waitpid gives it) once the child has been reaped; its id must not
  // be used again then.
  std::optional<int> exit_status() const noexcept { return status_; }
  UniqueFd take_stdin() noexcept { return std::move(stdin_); }
  UniqueFd take_stdout() noexcept { return std::move(stdout_); }
  bool has_stdin() const noexcept { return static_cast<bool>(stdin_); }
  bool has_stdout() const noexcept { return static_cast<bool>(stdout_); }
  void close_stdin() noexcept { stdin_.reset(); }
  void close_pipes() noexcept {
    stdin_.reset();
    stdout_.reset();
  }

  // Non-blocking wait: true once the child has exited (its status recorded).
  Result<bool> try_wait();
  // Blocking wait, repeated when a signal interrupts it.
  Status wait();

 private:
  pid_t pid_;
  std::optional<int> status_;
  UniqueFd stdin_;
  UniqueFd stdout_;
};

namespace process {

// How the process start finds the program.
enum class ProgramLookup : std::uint8_t {
  // The path exactly as given, a relative one taken from the child's working directory; no
  // search. What every child gets unless its starter asks for more.
  AsGiven,
  // As the path-searching process start does it: a name without "/" is looked up in the
  // directories of this process's PATH (the system's default path when PATH is unset); a path
  // with "/" is used as given.
  SearchPath,
};

// Starts `command.program` with argv = program, then `args`; stdin and stdout piped (close-on-exec
// in the parent, so no other child inherits them), stderr this process's stderr (also when it is
// marked close-on-exec, as Node marks it; /dev/null when this process has none), the working directory and
// environment pairs of the command applied. No shell is involved. The child starts with the
// default SIGPIPE disposition and an empty signal mask, and is killed (SIGKILL) by the kernel
// when this process ends, whichever thread started it. A NUL byte in the program, an argument
// or an environment pair is refused with FenroError::Io (invalid input) before anything starts;
// a program that cannot be started is FenroError::Io with the system's error and names it.
Result<ChildProcess> spawn_child(const FenroCommand& command, std::span<const std::string> args,
                                 ProgramLookup lookup = ProgramLookup::AsGiven);

// Kills the child with SIGKILL and reaps it; nothing when it has already been reaped or has
// exited. Closes the parent's end of its stdin before the blocking wait. Failures are
// FenroError::Io.
Status terminate_child_process(ChildProcess& child);

// FenroError::Join "process guard lock poisoned".
FenroError process_guard_poisoned();

// How a reaped child ended, from its wait status: "exited with status 2", "was killed by
// signal 9".
std::string exit_text(int wait_status);

// How the API server ended, for the error of a request that found its pipes closed: "API
// server exited with status 2", "API server was killed by signal 9". A child closes its pipes
// as it exits, so this waits up to `limit` for the exit (and reaps the child); empty when the
// child still runs then.
std::string describe_server_end(ChildProcess& child, std::chrono::nanoseconds limit);

// How long describe_server_end waits for a child whose pipes have closed.
inline constexpr std::chrono::milliseconds kServerEndWait{500};

}  // namespace process

// The shared slot holding a JSON-RPC client's server child. Destroying it kills a child still
// in the slot, unless another thread holds the slot's lock at that moment.
class AsyncChildGuard {
 public:
  explicit AsyncChildGuard(ChildProcess child) : slot_(std::optional<ChildProcess>(std::move(child))) {}
  AsyncChildGuard(const AsyncChildGuard&) = delete;
  AsyncChildGuard& operator=(const AsyncChildGuard&) = delete;
  ~AsyncChildGuard();

  // Takes the child out, waits up to `timeout` for it to exit (checking every 10 ms, the first
  // check at once), then kills and reaps it. The slot stays empty, so a second call succeeds at
  // once. Fails with the I/O error of a wait or kill, else with process_guard_poisoned() when
  // the lock was poisoned.
  Status shutdown(std::chrono::nanoseconds timeout);

  PoisonMutex<std::optional<ChildProcess>>& slot() noexcept { return slot_; }

  // process::describe_server_end of the child in the slot; empty when the slot is empty.
  std::string describe_server_end(std::chrono::nanoseconds limit);

 private:
  PoisonMutex<std::optional<ChildProcess>> slot_;
};

}  // namespace fenro
