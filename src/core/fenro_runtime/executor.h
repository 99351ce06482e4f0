#pragma once
// Runs an asynchronous operation to completion on the calling thread: poll it, and sleep on a
// Parker between polls until a waker made from that parker is woken.
//
// A future is any object with `std::optional<Out> poll(executor::Context&)`: std::nullopt
// means pending. executor::poll_fn wraps a callable of that shape.
//
//   Result<Json> r = executor::block_on(executor::poll_fn([&](executor::Context&) {
//     return std::optional<Result<Json>>(connection.request_value("echo", params));
//   }));
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

#include "fenro_core/sync.h"

namespace fenro {

// A mutex-guarded notified flag with a condition variable: the place where a blocked caller
// sleeps. Reference-counted by hand, since wakers hold it through a raw data pointer.
class Parker {
 public:
  Parker() = default;
  Parker(const Parker&) = delete;
  // Sets the flag and wakes the parked thread.
  void wake();
  // Blocks until the flag is set; it stays set.
  void park();
  void clear();

  void retain() noexcept;
  void release() noexcept;

 private:
  PoisonMutex<bool> notified_;
  std::condition_variable cv_;
  std::atomic<std::uint64_t> refs_{1};
};

namespace executor {

struct RawWaker;
// The four waker operations, in slot order.
struct RawWakerVTable {
  RawWaker (*clone)(const void* data);
  void (*wake)(const void* data);
  void (*wake_by_ref)(const void* data);
  void (*drop)(const void* data);
};
struct RawWaker {
  const void* data;
  const RawWakerVTable* vtable;
};

RawWaker clone_waker(const void* data);
void wake_waker(const void* data);
void wake_by_ref_waker(const void* data);
void drop_waker(const void* data);

inline constexpr RawWakerVTable VTABLE{&clone_waker, &wake_waker, &wake_by_ref_waker, &drop_waker};

// An owned handle that wakes the parker it was made from; copies share the parker.
class Waker {
 public:
  explicit Waker(RawWaker raw) noexcept : raw_(raw) {}
  Waker(const Waker& o) noexcept : raw_(o.raw_.vtable->clone(o.raw_.data)) {}
  Waker(Waker&& o) noexcept : raw_(std::exchange(o.raw_, RawWaker{nullptr, nullptr})) {}
  Waker& operator=(Waker o) noexcept {
    std::swap(raw_, o.raw_);
    return *this;
  }
  ~Waker() {
    if (raw_.vtable) raw_.vtable->drop(raw_.data);
  }
  // Wakes and gives up this handle.
  void wake() && {
    RawWaker r = std::exchange(raw_, RawWaker{nullptr, nullptr});
    if (r.vtable) r.vtable->wake(r.data);
  }
  void wake_by_ref() const {
    if (raw_.vtable) raw_.vtable->wake_by_ref(raw_.data);
  }

 private:
  RawWaker raw_;
};

class Context {
 public:
  explicit Context(const Waker& waker) noexcept : waker_(waker) {}
  const Waker& waker() const noexcept { return waker_; }

 private:
  const Waker& waker_;
};

template <class F>
class PollFn {
 public:
  explicit PollFn(F f) : f_(std::move(f)) {}
  auto poll(Context& cx) { return f_(cx); }

 private:
  F f_;
};
template <class F>
PollFn<F> poll_fn(F f) {
  return PollFn<F>(std::move(f));
}

template <class Fut>
using OutputOf = typename std::invoke_result_t<decltype(&Fut::poll), Fut&, Context&>::value_type;

// Polls `future` until it is ready, parking between polls. An exception thrown by the future
// propagates after the future and the parker references are released.
template <class Fut>
OutputOf<Fut> block_on(Fut future) {
  auto* parker = new Parker();  // one reference for this call
  parker->retain();             // and one for the waker
  Waker waker(RawWaker{parker, &VTABLE});
  struct Release {
    Parker* p;
    ~Release() { p->release(); }
  } release_call{parker};
  auto boxed = std::make_unique<Fut>(std::move(future));
  Context cx(waker);
  for (;;) {
    parker->clear();
    auto out = boxed->poll(cx);
    if (out) return std::move(*out);
    parker->park();
  }
}

}  // namespace executor
}  // namespace fenro
