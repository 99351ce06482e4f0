#pragma once
// Channels between threads: bounded (offered only without waiting) or unbounded, with
// disconnect semantics. The receiver sees "disconnected" once every sender is gone and the
// queue is drained; a sender sees it once the receiver is gone.
//
//   auto [tx, rx] = channel::bounded<Msg>(256);
//   if (tx.try_send(std::move(msg)) == channel::SendStatus::Full) ...;
//   std::optional<Msg> m = rx.recv();                  // nullopt: disconnected
//   auto r = rx.recv_until(checked_deadline(timeout)); // value, timeout or disconnected
//   auto m2 = rx.recv(std::chrono::microseconds(100)); // spins up to 100 us before parking
//
// A blocking receive can spin for a bounded while before it parks on the condition variable.
// Waking a parked thread costs tens of microseconds on a loaded virtual machine; a receiver
// whose value usually arrives sooner (the reply to a fast request) saves that by spinning. The
// spin is bounded by time, so a receiver that waits longer burns at most the bound of CPU
// before it sleeps as without one, and it never runs past a receive's deadline. No spin is the
// default: spinning threads take processor time from the threads they wait for, which costs
// throughput when many wait at once.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <variant>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace fenro::channel {

enum class SendStatus : unsigned char { Ok, Full, Disconnected };
enum class RecvStatus : unsigned char { Ok, Timeout, Disconnected };

namespace detail {

// Tells the processor this is a spin-wait loop (less power, no memory-order mis-speculation
// on exit, the sibling hyperthread runs faster).
inline void cpu_relax() noexcept {
#if defined(__x86_64__) || defined(__i386__)
  _mm_pause();
#elif defined(__aarch64__)
  __asm__ __volatile__("yield");
#endif
}

template <class T>
struct State {
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<T> queue;
  std::size_t capacity = 0;  // 0: unbounded
  std::size_t senders = 1;
  bool receiver_alive = true;
  // Set (under the mutex) when a value is queued or the last sender left: what a spinning
  // receiver polls without taking the mutex. Only a hint; the mutex-guarded state decides.
  std::atomic<bool> news{false};
};

// Spins until the channel may have news or `until` passes, whichever is first.
template <class T>
void spin_until(const State<T>& s, std::chrono::steady_clock::time_point until) noexcept {
  while (!s.news.load(std::memory_order_acquire)) {
    for (int i = 0; i < 32; ++i) cpu_relax();  // a few pauses between clock reads (vDSO, cheap)
    if (std::chrono::steady_clock::now() >= until) return;
  }
}

}  // namespace detail

template <class T>
class Sender {
 public:
  Sender() = default;
  explicit Sender(std::shared_ptr<detail::State<T>> s) noexcept : s_(std::move(s)) {}
  Sender(const Sender& o) : s_(o.s_) {
    if (s_) {
      std::lock_guard l(s_->mutex);
      ++s_->senders;
    }
  }
  Sender(Sender&& o) noexcept : s_(std::move(o.s_)) {}
  Sender& operator=(Sender o) noexcept {
    std::swap(s_, o.s_);
    return *this;
  }
  ~Sender() { reset(); }

  explicit operator bool() const noexcept { return static_cast<bool>(s_); }

  // Offers the value without waiting. It is moved from only when accepted.
  SendStatus try_send(T&& value) {
    if (!s_) return SendStatus::Disconnected;
    {
      std::lock_guard l(s_->mutex);
      if (!s_->receiver_alive) return SendStatus::Disconnected;
      if (s_->capacity != 0 && s_->queue.size() >= s_->capacity) return SendStatus::Full;
      s_->queue.push_back(std::move(value));
      s_->news.store(true, std::memory_order_release);
    }
    s_->ready.notify_one();
    return SendStatus::Ok;
  }

  // Drops this sender; the last one disconnects the channel.
  void reset() noexcept {
    if (!s_) return;
    bool last = false;
    {
      std::lock_guard l(s_->mutex);
      last = --s_->senders == 0;
      if (last) s_->news.store(true, std::memory_order_release);
    }
    if (last) s_->ready.notify_all();
    s_.reset();
  }

 private:
  std::shared_ptr<detail::State<T>> s_;
};

template <class T>
class Receiver {
 public:
  Receiver() = default;
  explicit Receiver(std::shared_ptr<detail::State<T>> s) noexcept : s_(std::move(s)) {}
  Receiver(Receiver&&) noexcept = default;
  Receiver& operator=(Receiver&& o) noexcept {
    if (this != &o) {
      reset();
      s_ = std::move(o.s_);
    }
    return *this;
  }
  Receiver(const Receiver&) = delete;
  ~Receiver() { reset(); }

  explicit operator bool() const noexcept { return static_cast<bool>(s_); }

  // Waits without limit; std::nullopt once every sender is gone and nothing is left. `spin`:
  // how long to spin before parking.
  std::optional<T> recv(std::chrono::microseconds spin = {}) {
    if (spin.count() > 0) detail::spin_until(*s_, std::chrono::steady_clock::now() + spin);
    std::unique_lock l(s_->mutex);
    s_->ready.wait(l, [&] { return !s_->queue.empty() || s_->senders == 0; });
    return pop(l);
  }

  // Waits until the deadline (without limit when there is none), spinning first for at most
  // `spin` (never past the deadline).
  RecvStatus recv_until(std::optional<std::chrono::steady_clock::time_point> deadline, std::optional<T>& out,
                        std::chrono::microseconds spin = {}) {
    if (spin.count() > 0) {
      auto spin_end = std::chrono::steady_clock::now() + spin;
      detail::spin_until(*s_, deadline ? std::min(spin_end, *deadline) : spin_end);
    }
    std::unique_lock l(s_->mutex);
    auto ready = [&] { return !s_->queue.empty() || s_->senders == 0; };
    if (deadline) {
      if (!s_->ready.wait_until(l, *deadline, ready)) return RecvStatus::Timeout;
    } else {
      s_->ready.wait(l, ready);
    }
    out = pop(l);
    return out ? RecvStatus::Ok : RecvStatus::Disconnected;
  }

  std::optional<T> try_recv() {
    std::unique_lock l(s_->mutex);
    return pop(l);
  }

  // Drops the receiving end: later offers find the channel disconnected; queued values are
  // destroyed.
  void reset() noexcept {
    if (!s_) return;
    std::deque<T> drained;
    {
      std::lock_guard l(s_->mutex);
      s_->receiver_alive = false;
      drained.swap(s_->queue);
    }
    s_.reset();
  }

 private:
  std::optional<T> pop(std::unique_lock<std::mutex>&) {
    if (s_->queue.empty()) return std::nullopt;
    std::optional<T> v(std::move(s_->queue.front()));
    s_->queue.pop_front();
    if (s_->queue.empty() && s_->senders != 0) s_->news.store(false, std::memory_order_relaxed);
    return v;
  }
  std::shared_ptr<detail::State<T>> s_;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> bounded(std::size_t capacity) {
  auto s = std::make_shared<detail::State<T>>();
  s->capacity = capacity == 0 ? 1 : capacity;
  return {Sender<T>(s), Receiver<T>(s)};
}

template <class T>
std::pair<Sender<T>, Receiver<T>> unbounded() {
  auto s = std::make_shared<detail::State<T>>();
  s->capacity = 0;
  return {Sender<T>(s), Receiver<T>(s)};
}

}  // namespace fenro::channel
