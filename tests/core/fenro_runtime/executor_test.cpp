/*
 * Drives executor::block_on with poll_fn futures whose lambdas count their own polls. A poll that
 * returns nullopt is repeated after its waker is woken, and a value ends the call as its result.
 * The exact counts are the point: an extra poll would mean one that no wake had asked for.
 */
#include "fenro_runtime/executor.h"

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

namespace fenro {
namespace {

using namespace std::chrono_literals;

TEST(ExecutorTest, AReadyFutureIsPolledOnce) {
  int polls = 0;
  int out = executor::block_on(executor::poll_fn([&](executor::Context&) -> std::optional<int> {
    ++polls;
    return 42;
  }));
  EXPECT_EQ(out, 42);
  EXPECT_EQ(polls, 1);
}

TEST(ExecutorTest, AWakeBeforeTheParkIsNotLost) {
  int polls = 0;
  std::thread waker_thread;
  int out = executor::block_on(executor::poll_fn([&](executor::Context& cx) -> std::optional<int> {
    if (++polls == 2) return 7;
    executor::Waker w = cx.waker();
    // Woken from another thread before this poll even returns.
    waker_thread = std::thread([w = std::move(w)]() mutable { std::move(w).wake(); });
    // Joining here puts the wake strictly before the return of nullopt, so block_on must remember
    // it or it would park for good.
    waker_thread.join();
    return std::nullopt;
  }));
  EXPECT_EQ(out, 7);
  EXPECT_EQ(polls, 2);
}

TEST(ExecutorTest, AFutureWokenLaterFromAnotherThreadCompletes) {
  std::atomic<bool> ready{false};
  std::optional<executor::Waker> stored;
  std::thread later;
  int polls = 0;
  int out = executor::block_on(executor::poll_fn([&](executor::Context& cx) -> std::optional<int> {
    ++polls;
    if (ready) return 3;
    // Only the first poll may start the thread, since assigning to a joinable std::thread
    // terminates the process.
    if (!stored) {
      stored.emplace(cx.waker());
      later = std::thread([&] {
        std::this_thread::sleep_for(20ms);
        // Set before the wake, so that the poll it causes finds the value ready.
        ready = true;
        stored->wake_by_ref();
      });
    }
    return std::nullopt;
  }));
  // The thread may still be inside wake_by_ref when block_on returns, so it must end before
  // `stored` goes away.
  later.join();
  EXPECT_EQ(out, 3);
  EXPECT_EQ(polls, 2);
}

TEST(ExecutorTest, ASelfWakeRepollsWithoutBlocking) {
  int polls = 0;
  int out = executor::block_on(executor::poll_fn([&](executor::Context& cx) -> std::optional<int> {
    if (++polls == 3) return 1;
    cx.waker().wake_by_ref();
    return std::nullopt;
  }));
  EXPECT_EQ(out, 1);
  EXPECT_EQ(polls, 3);
}

TEST(ExecutorTest, AWakerKeptAfterTheCallWakesHarmlessly) {
  std::optional<executor::Waker> kept;
  executor::block_on(executor::poll_fn([&](executor::Context& cx) -> std::optional<int> {
    kept.emplace(cx.waker());
    return 0;
  }));
  executor::Waker copy = *kept;
  copy.wake_by_ref();
  // Uses up the copy, which leaves `kept` with the last reference.
  std::move(copy).wake();
  kept.reset();  // the last reference frees the parker
}

TEST(ExecutorTest, AnExceptionPropagatesAfterRelease) {
  EXPECT_THROW(executor::block_on(executor::poll_fn([](executor::Context&) -> std::optional<int> {
                 throw std::runtime_error("inside");
               })),
               std::runtime_error);
}

}  // namespace
}  // namespace fenro
