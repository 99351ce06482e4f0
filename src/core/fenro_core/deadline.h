#pragma once
// Deadlines on the monotonic clock that never overflow: a timeout too large for the clock
// gives no deadline at all, which every wait reads as "without limit".
#include <chrono>
#include <optional>

namespace fenro {

using MonoClock = std::chrono::steady_clock;

// now + timeout, or std::nullopt when that sum does not fit the clock. A negative timeout
// counts as zero.
inline std::optional<MonoClock::time_point> checked_deadline(std::chrono::nanoseconds timeout) noexcept {
  MonoClock::time_point now = MonoClock::now();
  if (timeout.count() <= 0) return now;
  if (timeout > std::chrono::duration_cast<std::chrono::nanoseconds>(MonoClock::time_point::max() - now)) {
    return std::nullopt;
  }
  return now + std::chrono::duration_cast<MonoClock::duration>(timeout);
}

// The time left until `deadline` (zero once it has passed); the largest duration without one.
inline std::chrono::nanoseconds time_left(std::optional<MonoClock::time_point> deadline) noexcept {
  if (!deadline) return std::chrono::nanoseconds::max();
  auto left = *deadline - MonoClock::now();
  if (left.count() <= 0) return std::chrono::nanoseconds::zero();
  return std::chrono::duration_cast<std::chrono::nanoseconds>(left);
}

}  // namespace fenro
