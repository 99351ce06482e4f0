#pragma once
// A mutex that reports poisoning: a guard destroyed while an exception unwinds through its
// scope marks the mutex poisoned, for good. Later lockers still get the lock and the value;
// the guard tells them that another task failed while holding it.
//
//   PoisonMutex<std::optional<ChildProcess>> slot;
//   auto guard = slot.lock();
//   if (guard.was_poisoned()) ...;
//   guard->reset();
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <utility>

namespace fenro {

template <class T>
class PoisonMutex {
 public:
  class Guard {
   public:
    Guard(Guard&& other) noexcept
        : owner_(std::exchange(other.owner_, nullptr)), lock_(std::move(other.lock_)),
          exceptions_(other.exceptions_), was_poisoned_(other.was_poisoned_) {}
    Guard& operator=(Guard&&) = delete;
    Guard(const Guard&) = delete;
    ~Guard() {
      if (owner_ && lock_.owns_lock() && std::uncaught_exceptions() > exceptions_) {
        owner_->poisoned_.store(true, std::memory_order_release);
      }
    }
    T& operator*() noexcept { return owner_->value_; }
    T* operator->() noexcept { return &owner_->value_; }
    // True when the mutex was already poisoned as this guard took it.
    bool was_poisoned() const noexcept { return was_poisoned_; }
    // Waits on `cv`, releasing the lock meanwhile.
    void wait(std::condition_variable& cv) { cv.wait(lock_); }

   private:
    friend class PoisonMutex;
    Guard(PoisonMutex* owner, std::unique_lock<std::mutex> lock) noexcept
        : owner_(owner), lock_(std::move(lock)), exceptions_(std::uncaught_exceptions()),
          was_poisoned_(owner->poisoned_.load(std::memory_order_acquire)) {}
    PoisonMutex* owner_;
    std::unique_lock<std::mutex> lock_;
    int exceptions_;
    bool was_poisoned_;
  };

  PoisonMutex() = default;
  explicit PoisonMutex(T value) : value_(std::move(value)) {}
  PoisonMutex(const PoisonMutex&) = delete;
  PoisonMutex& operator=(const PoisonMutex&) = delete;

  // Blocks until the lock is had; poisoned or not.
  Guard lock() { return Guard(this, std::unique_lock<std::mutex>(mutex_)); }
  // The lock when it is free right now, otherwise nothing.
  std::optional<Guard> try_lock() {
    std::unique_lock<std::mutex> l(mutex_, std::try_to_lock);
    if (!l.owns_lock()) return std::nullopt;
    return Guard(this, std::move(l));
  }
  bool is_poisoned() const noexcept { return poisoned_.load(std::memory_order_acquire); }

 private:
  std::mutex mutex_;
  std::atomic<bool> poisoned_{false};
  T value_{};
};

}  // namespace fenro
