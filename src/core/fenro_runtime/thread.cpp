/*
 * Runs a body on a std::thread and carries its outcome back through a State block that the handle
 * and the running thread share. The thread stores the failure and sets done under the mutex, then
 * notifies; wait_until() reads done under that mutex, and join() reads the failure once the thread
 * has ended. Each side holds its own reference, so a detached thread can still record its end
 * after the handle is gone.
 */
#include "fenro_runtime/thread.h"

#include <pthread.h>

#include <system_error>

namespace fenro {

namespace {
thread_local std::string t_name;
// name() returns a reference, so a handle without state needs a string that outlives the call.
const std::string kNoName;
}  // namespace

const std::string& this_thread_name() noexcept { return t_name; }

const std::string& NamedThread::name() const noexcept { return state_ ? state_->name : kNoName; }

Result<NamedThread> NamedThread::spawn_impl(std::string name, std::function<void()> body) {
  NamedThread t;
  t.state_ = std::make_shared<State>();
  t.state_->name = std::move(name);
  try {
    t.thread_ = std::thread([state = t.state_, body = std::move(body)]() mutable noexcept {
      t_name = state->name;
      std::string os_name = state->name.substr(0, 15);
      pthread_setname_np(pthread_self(), os_name.c_str());
      std::exception_ptr failure;
      try {
        body();
      } catch (...) {
        failure = std::current_exception();
      }
      // The body's captures go before the end is announced, so a joiner that sees the end
      // also sees everything they owned released.
      body = nullptr;
      {
        std::lock_guard l(state->mutex);
        state->failure = std::move(failure);
        state->done = true;
      }
      state->done_cv.notify_all();
    });
  } catch (const std::system_error& e) {
    return FenroError::io(IoError::from_errno(e.code().value()));
  } catch (const std::exception& e) {
    return FenroError::io(IoError::with_message(IoErrorKind::Other, SmallString(e.what())));
  }
  return t;
}

bool NamedThread::wait_until(std::optional<std::chrono::steady_clock::time_point> deadline) const {
  // A default-constructed or moved-from handle has nothing to wait for and counts as ended.
  if (!state_) return true;
  std::unique_lock l(state_->mutex);
  if (!deadline) {
    state_->done_cv.wait(l, [&] { return state_->done; });
    return true;
  }
  return state_->done_cv.wait_until(l, *deadline, [&] { return state_->done; });
}

std::exception_ptr NamedThread::join() {
  if (!thread_.joinable()) return nullptr;
  // std::thread::join throws when a thread joins itself, so the handle lets go instead.
  if (thread_.get_id() == std::this_thread::get_id()) {
    thread_.detach();
    return nullptr;
  }
  thread_.join();
  std::lock_guard l(state_->mutex);
  return state_->failure;
}

void NamedThread::detach() noexcept {
  if (thread_.joinable()) thread_.detach();
}

}  // namespace fenro
