#include "fenro_core/process.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <mutex>
#include <string_view>
#include <utility>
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

// The parent of a process, read from /proc/<pid>/stat (0 when it cannot be read).
pid_t parent_of(pid_t pid) {
  char path[32];
  std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
  int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char buf[512];
  ssize_t n = ::read(fd, buf, sizeof buf - 1);
  ::close(fd);
  if (n <= 0) return 0;
  buf[n] = '\0';
  // "pid (comm) state ppid ...": the name may hold blanks and parentheses, the last ")" ends it.
  const char* end = std::strrchr(buf, ')');
  if (end == nullptr) return 0;
  char state = 0;
  int ppid = 0;
  if (std::sscanf(end + 1, " %c %d", &state, &ppid) != 2) return 0;
  return static_cast<pid_t>(ppid);
}

// Every live descendant of `root`. A launcher (the npm wrapper of a server, on a Node.js that
// cannot replace its own process) runs the real server as its own child on the same pipes:
// killing the launcher alone would leave the server running, holding them.
std::vector<pid_t> descendants_of(pid_t root) {
  std::vector<std::pair<pid_t, pid_t>> links;  // (parent, child)
  if (DIR* dir = ::opendir("/proc")) {
    while (dirent* e = ::readdir(dir)) {
      char* end = nullptr;
      long pid = std::strtol(e->d_name, &end, 10);
      if (end == e->d_name || *end != '\0' || pid <= 0) continue;
      if (pid_t parent = parent_of(static_cast<pid_t>(pid)); parent > 0) links.emplace_back(parent, static_cast<pid_t>(pid));
    }
    ::closedir(dir);
  }
  std::vector<pid_t> out;
  std::vector<pid_t> frontier{root};
  while (!frontier.empty()) {
    pid_t p = frontier.back();
    frontier.pop_back();
    for (const auto& [parent, child] : links) {
      if (parent == p && child != root && std::find(out.begin(), out.end(), child) == out.end()) {
        out.push_back(child);
        frontier.push_back(child);
      }
    }
  }
  return out;
}

// SIGKILL for a child and what it started. The child is stopped first so that it starts
// nothing more while its descendants are listed, and killed last so that they are still its
// own (once it has died they belong to another parent and could not be told apart).
int kill_child_tree(pid_t pid) {
  if (::kill(pid, SIGSTOP) != 0) return ::kill(pid, SIGKILL);
  for (pid_t d : descendants_of(pid)) ::kill(d, SIGKILL);
  return ::kill(pid, SIGKILL);
}

void kill_live_children() {
  LiveChildren* live = g_live_children;
  // Another thread may be starting or reaping a child right now; exit must not wait for it.
  if (live == nullptr || !live->mutex.try_lock()) return;
  for (pid_t pid : live->pids) kill_child_tree(pid);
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

void pause_for(std::chrono::nanoseconds pause) {
  timespec left{0, static_cast<long>(pause.count())};
  while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

// Looks every `pause` (under a second) whether `child` has exited, reaping it, until `limit`
// has passed: true once it has, false when it still runs then.
Result<bool> wait_for_exit(ChildProcess& child, std::chrono::nanoseconds limit, std::chrono::nanoseconds pause) {
  auto deadline = checked_deadline(limit);
  for (;;) {
    FENRO_TRY(bool exited, child.try_wait());
    if (exited) return true;
    if (deadline && MonoClock::now() >= *deadline) return false;
    pause_for(pause);
  }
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

// Where the child fails before it runs the program; it reports the stage and errno on a
// close-on-exec pipe, which simply closes when exec succeeds.
enum class Stage : int { Setup, WorkingDirectory, Exec };
struct ChildFailure {
  Stage stage;
  int code;
};

// Everything the child needs, made before the fork: between fork and exec the child of a
// multi-threaded process may only make async-signal-safe calls (no allocation, no locks).
struct StartPlan {
  std::vector<std::string> candidates;  // paths handed to execve, in order
  std::vector<const char*> candidate_ptrs;
  std::vector<char*> argv;
  std::vector<std::string> env;
  std::vector<char*> envp;
  const char* working_directory = nullptr;  // nullptr: stay in ours
  int stdin_fd = -1;                        // the child's ends, all above 2 (see lift_fd)
  int stdout_fd = -1;
  int stderr_fd = -1;                       // what becomes the child's descriptor 2
  int report_fd = -1;
  pid_t parent = 0;
  bool searched = false;   // a bare name looked up on PATH
  bool path_unset = false;  // ... in the default path, PATH being unset
};

// The directories a bare name is looked for in, as the path-searching exec functions do it:
// this process's PATH, or the system's default path when PATH is unset; an empty entry is the
// working directory.
std::vector<std::string> search_candidates(const std::string& name, bool& path_unset) {
  const char* path = std::getenv("PATH");
  std::string fallback;
  path_unset = path == nullptr;
  if (path_unset) {
    std::size_t n = ::confstr(_CS_PATH, nullptr, 0);
    fallback.assign(n > 0 ? n - 1 : 0, '\0');
    if (n > 0) ::confstr(_CS_PATH, fallback.data(), n);
    if (fallback.empty()) fallback = "/bin:/usr/bin";
    path = fallback.c_str();
  }
  std::vector<std::string> out;
  std::string_view rest(path);
  for (;;) {
    std::size_t colon = rest.find(':');
    std::string_view dir = rest.substr(0, colon);
    out.push_back(dir.empty() ? name : std::string(dir) + "/" + name);
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return out;
}

// Moves a descriptor above 0..2 (keeping close-on-exec), so that the child's dup2 onto 0, 1 and
// 2 always makes a copy and never overwrites another of its descriptors. Only matters when this
// process runs with a standard descriptor closed.
Status lift_fd(UniqueFd& fd) {
  if (fd.get() > STDERR_FILENO) return {};
  int lifted = ::fcntl(fd.get(), F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  if (lifted < 0) return FenroError::io(IoError::from_errno(errno));
  fd.reset(lifted);
  return {};
}

[[noreturn]] void report_and_exit(int fd, Stage stage, int code) noexcept {
  ChildFailure failure{stage, code};
  while (::write(fd, &failure, sizeof failure) < 0 && errno == EINTR) {
  }
  ::_exit(127);
}

// The child's side, from fork to exec: async-signal-safe calls only.
[[noreturn]] void run_child(const StartPlan& plan) noexcept {
  // Follow the parent: the kernel sends SIGKILL when the thread that forked us ends, and that
  // thread lives as long as the process (see ForkThread). If the parent is already gone (it
  // died between the fork and this call), nobody would ever send it: stop here.
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) report_and_exit(plan.report_fd, Stage::Setup, errno);
  if (::getppid() != plan.parent) ::_exit(127);
  // dup2 clears close-on-exec on the copy, so the server's complaints (a bad flag, a panic)
  // reach our stderr even though Node marks its own descriptor 2 close-on-exec.
  if (::dup2(plan.stdin_fd, STDIN_FILENO) < 0 || ::dup2(plan.stdout_fd, STDOUT_FILENO) < 0 ||
      ::dup2(plan.stderr_fd, STDERR_FILENO) < 0) {
    report_and_exit(plan.report_fd, Stage::Setup, errno);
  }
  if (plan.working_directory != nullptr && ::chdir(plan.working_directory) != 0) {
    report_and_exit(plan.report_fd, Stage::WorkingDirectory, errno);
  }
  // All signals are blocked here (the fork thread blocks them). Before unblocking, give every
  // caught signal its default action, so that a handler of the parent's (a copy of which this
  // process still has) never runs here; SIGPIPE, which Node ignores and exec would keep
  // ignored, gets its default too. Other ignored signals stay ignored, as exec leaves them.
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sig == SIGKILL || sig == SIGSTOP) continue;
    struct sigaction old {};
    if (::sigaction(sig, nullptr, &old) != 0) continue;  // reserved by the C library
    if (sig == SIGPIPE || (old.sa_handler != SIG_IGN && old.sa_handler != SIG_DFL)) {
      ::sigaction(sig, &default_action, nullptr);
    }
  }
  sigset_t empty;
  sigemptyset(&empty);
  ::sigprocmask(SIG_SETMASK, &empty, nullptr);
  // The candidates in order, with the error rules of the path-searching exec: a directory
  // without the file (or one that cannot be searched) moves on; a file found but not
  // executable is remembered as EACCES; any other error stops the search.
  int code = ENOENT;
  bool denied = false;
  for (const char* path : plan.candidate_ptrs) {
    if (path == nullptr) break;
    ::execve(path, plan.argv.data(), plan.envp.data());
    code = errno;
    if (code == EACCES) {
      denied = true;
    } else if (code != ENOENT && code != ENOTDIR && code != ESTALE && code != ENODEV && code != ETIMEDOUT) {
      report_and_exit(plan.report_fd, Stage::Exec, code);
    }
  }
  report_and_exit(plan.report_fd, Stage::Exec, denied ? EACCES : code);
}

// The one thread that forks every child, created on the first start and never ended.
//
// PR_SET_PDEATHSIG follows the *thread* that created the child, not the process: a child
// forked by a thread that later ends is killed then, and one whose parent thread ended before
// the child armed the signal is never killed at all (the race check above cannot see it: the
// child's parent process is still there). Children are started from the JavaScript thread
// (spawn), from the host's worker-pool threads (spawnAsync), from a Node worker's thread, and
// in C++ from any thread at all, some of them short-lived. Forking them all from this thread,
// which lives exactly as long as the process, makes the signal mean "the process has ended",
// whoever asked for the child. It runs with every signal blocked, so the process's signals are
// never delivered to it and the child starts with them blocked until it has reset them. Any
// thread of the process may wait for the children it forks.
class ForkThread {
 public:
  // This process's fork thread. A process made by fork() without exec has none (only the
  // forking thread is copied, and the copied lock may be held): it gets its own. Instances
  // are never destroyed; the thread may be in use while the process exits.
  static ForkThread& instance() {
    static std::atomic<ForkThread*> current{nullptr};
    pid_t self = ::getpid();
    ForkThread* t = current.load(std::memory_order_acquire);
    while (t == nullptr || t->owner_ != self) {
      auto* fresh = new ForkThread(self);
      if (current.compare_exchange_strong(t, fresh, std::memory_order_acq_rel)) return *fresh;
      delete fresh;  // another thread installed one first: `t` is now that one
    }
    return *t;
  }

  struct Forked {
    pid_t pid;  // -1: not forked, for `error`
    int error;
  };

  // Forks a child that runs `plan`: its pid, or the errno of a failed fork (or of a failure to
  // create this thread).
  Forked fork_child(const StartPlan& plan) {
    Job job{&plan};
    std::unique_lock<std::mutex> lock(mutex_);
    if (!started_) {
      if (int rc = start(); rc != 0) return {-1, rc};
      started_ = true;
    }
    jobs_.push_back(&job);
    wake_.notify_one();
    done_.wait(lock, [&] { return job.done; });
    return {job.pid, job.error};
  }

 private:
  explicit ForkThread(pid_t owner) : owner_(owner) {}

  struct Job {
    const StartPlan* plan;
    pid_t pid = -1;
    int error = 0;
    bool done = false;
  };

  int start() {
    sigset_t all, old;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &old);  // inherited by the new thread
    pthread_t id;
    int rc = ::pthread_create(&id, nullptr, &ForkThread::body, this);
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    if (rc != 0) return rc;
    ::pthread_setname_np(id, "fenro-spawner");
    ::pthread_detach(id);
    return 0;
  }

  static void* body(void* self) {
    auto* t = static_cast<ForkThread*>(self);
    std::unique_lock<std::mutex> lock(t->mutex_);
    for (;;) {
      t->wake_.wait(lock, [t] { return !t->jobs_.empty(); });
      Job* job = t->jobs_.front();
      t->jobs_.pop_front();
      lock.unlock();
      pid_t pid = ::fork();
      if (pid == 0) run_child(*job->plan);
      int error = errno;
      lock.lock();
      job->pid = pid;
      job->error = error;
      job->done = true;
      t->done_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  std::deque<Job*> jobs_;
  bool started_ = false;
  const pid_t owner_;
};

// "cannot start {program}: {system error}", and where a bare name was looked for.
FenroError start_error(const FenroCommand& command, const StartPlan& plan, ChildFailure failure) {
  IoError os = IoError::from_errno(failure.code);
  std::string text = "cannot start " + utf8::lossy(command.program);
  if (failure.stage == Stage::WorkingDirectory) text += " in " + utf8::lossy(command.working_directory);
  text += ": " + os.to_string();
  if (failure.stage == Stage::Exec && plan.searched) {
    text += plan.path_unset ? ", searched the default path (PATH is not set)" : ", searched on PATH";
  }
  return FenroError::io(IoError::with_message(os.kind, SmallString(text)));
}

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

  // The child's stderr is ours. Without one, it gets /dev/null: a descriptor 2 left free would
  // be taken by the first file the server opens, and its error output would go there. Asked
  // before any pipe is made, since a pipe would take a free descriptor 2.
  UniqueFd err_copy(::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, STDERR_FILENO + 1));
  if (!err_copy) {
    if (errno != EBADF) return FenroError::io(IoError::from_errno(errno));
    err_copy.reset(::open("/dev/null", O_WRONLY | O_CLOEXEC));
    if (!err_copy) return FenroError::io(IoError::from_errno(errno));
    FENRO_TRY_STATUS(lift_fd(err_copy));
  }

  // Every descriptor is close-on-exec, so no other child (ours or anyone's) inherits them; the
  // child's dup2 onto 0 and 1 makes the only inheritable copies. None stays on 0..2, where this
  // process's own reads and writes of its standard streams would reach the server.
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return FenroError::io(IoError::from_errno(errno));
  UniqueFd in_read(fds[0]), in_write(fds[1]);
  if (::pipe2(fds, O_CLOEXEC) != 0) return FenroError::io(IoError::from_errno(errno));
  UniqueFd out_read(fds[0]), out_write(fds[1]);
  if (::pipe2(fds, O_CLOEXEC) != 0) return FenroError::io(IoError::from_errno(errno));
  UniqueFd report_read(fds[0]), report_write(fds[1]);
  for (UniqueFd* fd : {&in_read, &in_write, &out_read, &out_write, &report_read, &report_write}) {
    FENRO_TRY_STATUS(lift_fd(*fd));
  }

  StartPlan plan;
  plan.searched = lookup == ProgramLookup::SearchPath && !command.program.empty() &&
                  command.program.find('/') == std::string::npos;
  if (plan.searched) {
    plan.candidates = search_candidates(command.program, plan.path_unset);
  } else {
    plan.candidates.push_back(command.program);
  }
  for (const std::string& c : plan.candidates) plan.candidate_ptrs.push_back(c.c_str());
  plan.candidate_ptrs.push_back(nullptr);
  plan.argv.reserve(args.size() + 2);
  plan.argv.push_back(const_cast<char*>(command.program.c_str()));
  for (const std::string& a : args) plan.argv.push_back(const_cast<char*>(a.c_str()));
  plan.argv.push_back(nullptr);
  plan.env = child_environment(command);
  plan.envp.reserve(plan.env.size() + 1);
  for (std::string& e : plan.env) plan.envp.push_back(e.data());
  plan.envp.push_back(nullptr);
  if (!command.working_directory.empty()) plan.working_directory = command.working_directory.c_str();
  plan.stdin_fd = in_read.get();
  plan.stdout_fd = out_write.get();
  plan.stderr_fd = err_copy.get();
  plan.report_fd = report_write.get();
  plan.parent = ::getpid();

  ForkThread::Forked forked = ForkThread::instance().fork_child(plan);
  if (forked.pid < 0) return start_error(command, plan, ChildFailure{Stage::Setup, forked.error});
  pid_t pid = forked.pid;
  track_child(pid);
  in_read.reset();
  out_write.reset();
  err_copy.reset();
  report_write.reset();
  ChildProcess child(pid, std::move(in_write), std::move(out_read));

  // End of file: exec succeeded. A failure record: the child has exited, reap it.
  ChildFailure failure{};
  ssize_t n;
  do {
    n = ::read(report_read.get(), &failure, sizeof failure);
  } while (n < 0 && errno == EINTR);
  if (n == 0) return child;
  int read_error = errno;
  (void)terminate_child_process(child);
  if (n == static_cast<ssize_t>(sizeof failure)) return start_error(command, plan, failure);
  return FenroError::io(IoError::from_errno(n < 0 ? read_error : EIO));
}

Status terminate_child_process(ChildProcess& child) {
  FENRO_TRY(bool exited, child.try_wait());
  if (exited) return {};
  if (kill_child_tree(child.pid()) == 0) {
    child.close_stdin();
    return child.wait();
  }
  int kill_error = errno;
  FENRO_TRY(bool exited_now, child.try_wait());
  if (exited_now) return {};
  return FenroError::io(IoError::from_errno(kill_error));
}

FenroError process_guard_poisoned() { return FenroError::join(SmallString("process guard lock poisoned")); }

std::string exit_text(int wait_status) {
  if (WIFEXITED(wait_status)) return fast::format("exited with status {}", WEXITSTATUS(wait_status)).str();
  if (WIFSIGNALED(wait_status)) return fast::format("was killed by signal {}", WTERMSIG(wait_status)).str();
  return fast::format("ended with wait status {}", wait_status).str();
}

std::string describe_server_end(ChildProcess& child, std::chrono::nanoseconds limit) {
  Result<bool> exited = wait_for_exit(child, limit, std::chrono::milliseconds(1));
  if (!exited.ok() || !exited.value()) return {};
  return "API server " + exit_text(*child.exit_status());
}

}  // namespace process

Status AsyncChildGuard::shutdown(std::chrono::nanoseconds timeout) {
  auto guard = slot_.lock();
  bool poisoned = guard.was_poisoned();
  std::optional<ChildProcess> child = std::move(*guard);
  guard->reset();
  if (!child) {
    if (poisoned) return process::process_guard_poisoned();
    return {};
  }
  Status result;
  Result<bool> exited = wait_for_exit(*child, timeout, std::chrono::milliseconds(10));
  if (!exited.ok()) {
    result = std::move(exited).error();
  } else if (!exited.value()) {
    result = process::terminate_child_process(*child);
  }
  child.reset();  // closes the pipe ends it still holds
  if (!result.ok()) return result;
  if (poisoned) return process::process_guard_poisoned();
  return {};
}

std::string AsyncChildGuard::describe_server_end(std::chrono::nanoseconds limit) {
  auto guard = slot_.lock();
  std::optional<ChildProcess>& child = *guard;
  if (!child) return {};
  return process::describe_server_end(*child, limit);
}

AsyncChildGuard::~AsyncChildGuard() {
  auto guard = slot_.try_lock();
  if (!guard) return;
  std::optional<ChildProcess>& child = **guard;
  if (child) (void)process::terminate_child_process(*child);
}

}  // namespace fenro
