#pragma once
// A computation that runs at most once at a time, whose success is kept and whose failure is
// not: the "initialize" and "describeCapabilities" handshakes of a client.
//
// The first caller of an empty cell leads: it runs the initialiser on its own thread with the
// cell unlocked. Callers that arrive meanwhile register a one-shot slot and block on it until
// the leader serves them; they wait on their own thread, so no helper thread is started. A
// success is stored and shared read-only with every later caller; a failure leaves the cell
// empty, the leader keeps its error and each waiter receives its own copy, and the next call
// leads a new attempt.
//
// A leader whose initialiser throws does not leave the cell in flight: the cell returns to
// empty, the waiters' slots are closed unserved, and everyone of that attempt (the leader
// included) gets "process is closed: {label}". So no later request can hang on it.
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "fenro_core/error.h"

namespace fenro {

template <class T>
class SingleflightCell {
 public:
  using Shared = std::shared_ptr<const T>;

  SingleflightCell() = default;
  SingleflightCell(const SingleflightCell&) = delete;
  SingleflightCell& operator=(const SingleflightCell&) = delete;

  // `label` names the cell in errors and must be static text. `initialiser` is called as
  // `Result<T>()`.
  template <class F>
  Result<Shared> get_or_try_init(std::string_view label, F&& initialiser);

  // The stored value, when an attempt has succeeded.
  Shared get() const {
    std::lock_guard lock(mutex_);
    if (const auto* ready = std::get_if<Ready>(&state_)) return ready->value;
    return nullptr;
  }

 private:
  // One waiting caller's one-shot channel.
  struct Slot {
    std::mutex mutex;
    std::condition_variable cv;
    std::optional<Result<Shared>> outcome;
    bool closed = false;
  };
  // The leader's sending end of a slot; destroying it unserved closes the slot.
  class Sender {
   public:
    explicit Sender(std::shared_ptr<Slot> slot) : slot_(std::move(slot)) {}
    Sender(Sender&&) noexcept = default;
    Sender& operator=(Sender&&) noexcept = default;
    ~Sender() {
      if (!slot_) return;
      {
        std::lock_guard lock(slot_->mutex);
        slot_->closed = true;
      }
      slot_->cv.notify_one();
    }
    void send(Result<Shared> outcome) {
      {
        std::lock_guard lock(slot_->mutex);
        slot_->outcome.emplace(std::move(outcome));
      }
      slot_->cv.notify_one();
      slot_.reset();
    }

   private:
    std::shared_ptr<Slot> slot_;
  };

  struct Empty {};
  struct InFlight {
    std::vector<Sender> waiters;
  };
  struct Ready {
    Shared value;
  };
  using State = std::variant<Empty, InFlight, Ready>;

  // Takes the in-flight state out, leaving the cell empty; returns the waiters.
  std::vector<Sender> take_waiters() {
    std::lock_guard lock(mutex_);
    State taken = std::exchange(state_, Empty{});
    if (auto* in_flight = std::get_if<InFlight>(&taken)) return std::move(in_flight->waiters);
    return {};
  }

  static Result<Shared> wait(std::string_view label, Slot& slot) {
    std::unique_lock lock(slot.mutex);
    slot.cv.wait(lock, [&] { return slot.outcome.has_value() || slot.closed; });
    if (slot.outcome) return std::move(*slot.outcome);
    return FenroError::process_closed(label);
  }

  mutable std::mutex mutex_;
  State state_{Empty{}};
};

template <class T>
template <class F>
auto SingleflightCell<T>::get_or_try_init(std::string_view label, F&& initialiser) -> Result<Shared> {
  std::shared_ptr<Slot> slot;
  {
    std::lock_guard lock(mutex_);
    if (auto* ready = std::get_if<Ready>(&state_)) return Shared(ready->value);
    if (auto* in_flight = std::get_if<InFlight>(&state_)) {
      slot = std::make_shared<Slot>();
      in_flight->waiters.emplace_back(slot);
    } else {
      state_ = InFlight{};
    }
  }
  if (slot) return wait(label, *slot);

  // Leader. The cell is unlocked while the initialiser runs.
  try {
    Result<T> outcome = std::forward<F>(initialiser)();
    if (!outcome.ok()) {
      std::vector<Sender> waiters = take_waiters();
      for (Sender& w : waiters) w.send(outcome.error().clone_for_pending());
      return std::move(outcome).error();
    }
    Shared value = std::make_shared<const T>(std::move(outcome).value());
    std::vector<Sender> waiters;
    {
      std::lock_guard lock(mutex_);
      State taken = std::exchange(state_, Ready{value});
      if (auto* in_flight = std::get_if<InFlight>(&taken)) waiters = std::move(in_flight->waiters);
    }
    for (Sender& w : waiters) w.send(Shared(value));
    return value;
  } catch (...) {
    // Unserved senders close their slots: every waiter sees the label.
    take_waiters();
    return FenroError::process_closed(label);
  }
}

}  // namespace fenro
