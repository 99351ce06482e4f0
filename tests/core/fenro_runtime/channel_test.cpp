#include "fenro_runtime/channel.h"

#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "fenro_core/deadline.h"
#include "fenro_core/sync.h"

namespace fenro {
namespace {

using namespace std::chrono_literals;

TEST(ChannelTest, BoundedOffersNeverWait) {
  auto [tx, rx] = channel::bounded<std::string>(2);
  std::string a = "a", b = "b", c = "c";
  EXPECT_EQ(tx.try_send(std::move(a)), channel::SendStatus::Ok);
  EXPECT_EQ(tx.try_send(std::move(b)), channel::SendStatus::Ok);
  EXPECT_EQ(tx.try_send(std::move(c)), channel::SendStatus::Full);
  EXPECT_EQ(c, "c");  // a refused value is not moved from
  EXPECT_EQ(rx.recv(), "a");
  EXPECT_EQ(tx.try_send(std::move(c)), channel::SendStatus::Ok);
  auto [tx0, rx0] = channel::bounded<int>(0);  // capacity 0 counts as 1
  EXPECT_EQ(tx0.try_send(1), channel::SendStatus::Ok);
  EXPECT_EQ(tx0.try_send(2), channel::SendStatus::Full);
}

TEST(ChannelTest, DisconnectsAfterTheLastSenderOnceDrained) {
  auto [tx, rx] = channel::bounded<int>(4);
  auto tx2 = tx;
  ASSERT_EQ(tx.try_send(1), channel::SendStatus::Ok);
  tx.reset();
  ASSERT_EQ(tx2.try_send(2), channel::SendStatus::Ok);
  tx2.reset();
  EXPECT_EQ(rx.recv(), 1);
  EXPECT_EQ(rx.recv(), 2);
  EXPECT_EQ(rx.recv(), std::nullopt);
  std::optional<int> out;
  EXPECT_EQ(rx.recv_until(std::nullopt, out), channel::RecvStatus::Disconnected);
}

TEST(ChannelTest, ReceiverGoneIsDisconnectedForSenders) {
  auto [tx, rx] = channel::unbounded<int>();
  rx.reset();
  EXPECT_EQ(tx.try_send(1), channel::SendStatus::Disconnected);
}

TEST(ChannelTest, RecvUntilTimesOutOrWakesOnASend) {
  auto [tx, rx] = channel::bounded<int>(1);
  std::optional<int> out;
  auto start = MonoClock::now();
  EXPECT_EQ(rx.recv_until(checked_deadline(50ms), out), channel::RecvStatus::Timeout);
  EXPECT_GE(MonoClock::now() - start, 50ms);
  std::thread t([tx = std::move(tx)]() mutable {
    std::this_thread::sleep_for(20ms);
    (void)tx.try_send(7);
  });
  EXPECT_EQ(rx.recv_until(checked_deadline(5s), out), channel::RecvStatus::Ok);
  EXPECT_EQ(out, 7);
  t.join();
  // A deadline beyond the clock is no deadline at all.
  EXPECT_EQ(checked_deadline(std::chrono::nanoseconds::max()), std::nullopt);
}

// A receive that spins first still gets values sent while it spins or after it parked, sees the
// disconnect, and a timed receive keeps its deadline even when the spin bound is longer.
TEST(ChannelTest, SpinningReceivesKeepTheirDeadlinesAndValues) {
  constexpr std::chrono::microseconds kLongSpin = 10s;
  auto [tx, rx] = channel::bounded<int>(1);
  std::optional<int> out;
  auto start = MonoClock::now();
  EXPECT_EQ(rx.recv_until(checked_deadline(20ms), out, kLongSpin), channel::RecvStatus::Timeout);
  EXPECT_GE(MonoClock::now() - start, 20ms);
  EXPECT_LT(MonoClock::now() - start, 5s);  // the deadline, not the spin bound, ended the wait
  for (auto delay : {0ms, 1ms, 30ms}) {  // sent during the spin, and after a short spin parked
    std::thread t([&tx, delay] {
      std::this_thread::sleep_for(delay);
      (void)tx.try_send(static_cast<int>(delay.count()) + 1);
    });
    EXPECT_EQ(rx.recv(delay == 30ms ? 100us : kLongSpin), static_cast<int>(delay.count()) + 1);
    t.join();
  }
  std::thread t([tx = std::move(tx)]() mutable { tx.reset(); });
  EXPECT_EQ(rx.recv_until(std::nullopt, out, kLongSpin), channel::RecvStatus::Disconnected);
  t.join();
}

TEST(PoisonMutexTest, AGuardUnwoundByAnExceptionPoisons) {
  PoisonMutex<int> m(1);
  EXPECT_FALSE(m.lock().was_poisoned());
  try {
    auto g = m.lock();
    *g = 2;
    throw 5;
  } catch (int) {
  }
  EXPECT_TRUE(m.is_poisoned());
  auto g = m.lock();
  EXPECT_TRUE(g.was_poisoned());
  EXPECT_EQ(*g, 2);  // the value is still there
}

}  // namespace
}  // namespace fenro
