/*
 * Blocks a polling thread on a flag until a waker sets it, with wakers sharing the parker through
 * a hand-kept count.
 */
#include "fenro_runtime/executor.h"

#include <cstdlib>
#include <limits>

namespace fenro {

void Parker::wake() {
  {
    auto flag = notified_.lock();
    *flag = true;
  }
  cv_.notify_one();
}

void Parker::park() {
  // A wake that came before this call left the flag set, so the wait is skipped.
  auto flag = notified_.lock();
  while (!*flag) flag.wait(cv_);
}

void Parker::clear() { *notified_.lock() = false; }

void Parker::retain() noexcept {
  auto old = refs_.fetch_add(1, std::memory_order_relaxed);
  // Stops long before the count could wrap to zero and free a parker in use.
  if (old > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) std::abort();
}

void Parker::release() noexcept {
  if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

namespace executor {

RawWaker clone_waker(const void* data) {
  static_cast<Parker*>(const_cast<void*>(data))->retain();
  return RawWaker{data, &VTABLE};
}
void wake_waker(const void* data) {
  auto* p = static_cast<Parker*>(const_cast<void*>(data));
  p->wake();
  // Gives up the waker's reference last, since this may delete the parker.
  p->release();
}
void wake_by_ref_waker(const void* data) { static_cast<Parker*>(const_cast<void*>(data))->wake(); }
void drop_waker(const void* data) { static_cast<Parker*>(const_cast<void*>(data))->release(); }

}  // namespace executor
}  // namespace fenro
