/*
 * Pins down when a Poisonable lock stops being usable: an exception that unwinds through a live
 * guard poisons it, while a normal return, an early unlock or an exception elsewhere does not. The
 * last test checks plain mutual exclusion between threads.
 */
#include "fenro_node/poisonable.h"

#include <map>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace fenro_node {
namespace {

TEST(Poisonable, AHolderThatReturnsNormallyLeavesTheLockUsable) {
  Poisonable<std::map<int, int>> p;
  {
    auto g = p.lock();
    ASSERT_TRUE(g);
    (**g)[1] = 10;
  }
  auto g = p.lock();
  ASSERT_TRUE(g);
  EXPECT_EQ((**g).at(1), 10);
  g->unlock();
  EXPECT_FALSE(p.poisoned());
}

TEST(Poisonable, AHolderAbortedByAnExceptionPoisonsTheLockForGood) {
  Poisonable<std::map<int, int>> p;
  EXPECT_THROW(
      {
        auto g = p.lock();
        (**g)[1] = 10;
        throw std::runtime_error("aborted inside");
      },
      std::runtime_error);
  EXPECT_TRUE(p.poisoned());
  // Asking twice shows that the refusal is not used up by the first failed lock().
  EXPECT_FALSE(p.lock());
  EXPECT_FALSE(p.lock());
}

TEST(Poisonable, AnExceptionAfterAnEarlyUnlockOrOutsideTheLockDoesNotPoison) {
  Poisonable<int> p;
  EXPECT_THROW(
      {
        auto g = p.lock();
        g->unlock();
        throw std::runtime_error("after unlock");
      },
      std::runtime_error);
  try {
    throw std::runtime_error("already unwinding");
  } catch (const std::exception&) {
    // Locking while an exception is being handled is not an abort of the holder.
    auto g = p.lock();
    ASSERT_TRUE(g);
  }
  EXPECT_FALSE(p.poisoned());
}

TEST(Poisonable, HoldersOnManyThreadsTakeTurns) {
  Poisonable<long> p;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      // The temporary guard lives until the end of the full expression, so the increment happens
      // under the lock. Eight threads times 10000 gives 80000; a lost update would lower the sum.
      for (int i = 0; i < 10000; ++i) ++**p.lock();
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(**p.lock(), 80000);
}

}  // namespace
}  // namespace fenro_node
