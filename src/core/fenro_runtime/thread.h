#pragma once
// Named threads whose body can never take the process down: anything the body throws is
// captured as the thread's outcome and handed to whoever joins it.
//
// Linux keeps at most 15 bytes of a thread name; the system's names are longer, so the OS
// gets the first 15 bytes while the full name stays available through name() and
// this_thread_name().
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "fenro_core/error.h"

namespace fenro {

class NamedThread {
 public:
  NamedThread() = default;
  NamedThread(NamedThread&&) noexcept = default;
  NamedThread& operator=(NamedThread&& o) noexcept {
    if (this != &o) {
      detach();
      thread_ = std::move(o.thread_);
      state_ = std::move(o.state_);
    }
    return *this;
  }
  NamedThread(const NamedThread&) = delete;
  // Never joins: a thread still running is detached.
  ~NamedThread() { detach(); }

  // Starts `body` on a new thread called `name`. Failing to start is FenroError::Io with the
  // system's error.
  // `body` may own move-only values; they are released on the thread, before its end is
  // announced to wait_until().
  template <class F>
  static Result<NamedThread> spawn(std::string name, F body) {
    auto holder = std::make_shared<F>(std::move(body));
    return spawn_impl(std::move(name), [holder]() mutable {
      auto owned = std::move(holder);
      (*owned)();
    });
  }

  bool joinable() const noexcept { return thread_.joinable(); }
  const std::string& name() const noexcept;
  // Waits until the body has ended or the deadline passed (without limit when there is
  // none); true when it has ended.
  bool wait_until(std::optional<std::chrono::steady_clock::time_point> deadline) const;
  // Joins; the captured exception, or nullptr after a normal end.
  std::exception_ptr join();
  void detach() noexcept;

 private:
  static Result<NamedThread> spawn_impl(std::string name, std::function<void()> body);
  struct State {
    std::string name;
    std::mutex mutex;
    std::condition_variable done_cv;
    bool done = false;
    std::exception_ptr failure;
  };
  std::thread thread_;
  std::shared_ptr<State> state_;
};

// The full name of the calling thread when NamedThread started it; empty otherwise.
const std::string& this_thread_name() noexcept;

}  // namespace fenro
