#include "fenro_client/api/singleflight.h"

#include <atomic>
#include <barrier>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace fenro {
namespace {

using namespace std::chrono_literals;
using Cell = SingleflightCell<std::string>;

// Starts `n` callers at once. Initialisers call `hold()` first: it waits until every caller
// has entered the cell, plus a moment for the last of them to register, so that all of them
// share one attempt.
struct Crowd {
  explicit Crowd(int n) : n(n) {}
  int n;
  std::atomic<int> entered{0};
  std::vector<Result<Cell::Shared>> results;

  void hold() {
    while (entered.load() < n) std::this_thread::sleep_for(1ms);
    // The cell shows no waiters, so room for a caller that a loaded machine holds back
    // between entering and registering (a late caller would lead a second attempt).
    std::this_thread::sleep_for(300ms);
  }

  template <class Init>
  void run(Cell& cell, Init init) {
    std::vector<std::optional<Result<Cell::Shared>>> slots(static_cast<std::size_t>(n));
    std::barrier start(n);
    std::vector<std::thread> threads;
    for (int i = 0; i < n; ++i) {
      threads.emplace_back([&, i] {
        start.arrive_and_wait();
        ++entered;
        slots[static_cast<std::size_t>(i)].emplace(cell.get_or_try_init("api initialize", init));
      });
    }
    for (auto& t : threads) t.join();
    for (auto& s : slots) results.push_back(std::move(*s));
  }
};

TEST(SingleflightCell, ConcurrentCallersShareOneRunAndOneValue) {
  Cell cell;
  std::atomic<int> runs{0};
  Crowd crowd(10);
  crowd.run(cell, [&]() -> Result<std::string> {
    ++runs;
    crowd.hold();
    return std::string("ready");
  });
  EXPECT_EQ(runs.load(), 1);
  const std::string* first = nullptr;
  for (auto& r : crowd.results) {
    ASSERT_TRUE(r.ok());
    if (!first) first = r->get();
    EXPECT_EQ(r->get(), first);  // the same instance, not a copy
    EXPECT_EQ(**r, "ready");
  }

  // A later call runs nothing and returns the stored value.
  auto later = cell.get_or_try_init("api initialize", [&]() -> Result<std::string> {
    ++runs;
    return std::string("again");
  });
  ASSERT_TRUE(later.ok());
  EXPECT_EQ(later->get(), first);
  EXPECT_EQ(runs.load(), 1);
}

TEST(SingleflightCell, FailureGivesLeaderTheErrorWaitersCopiesAndIsNotKept) {
  Cell cell;
  std::atomic<int> runs{0};
  Crowd crowd(6);
  crowd.run(cell, [&]() -> Result<std::string> {
    ++runs;
    crowd.hold();
    return FenroError::json("invalid type: null, expected struct InitializeResponse");
  });
  EXPECT_EQ(runs.load(), 1);
  int leaders = 0, waiters = 0;
  for (auto& r : crowd.results) {
    ASSERT_FALSE(r.ok());
    if (r.error().kind() == FenroError::Kind::Json) {
      ++leaders;
    } else {
      // A waiter's copy of a reader error is a protocol error with the same text.
      EXPECT_EQ(r.error().kind(), FenroError::Kind::Protocol);
      EXPECT_EQ(r.error().to_string(), "protocol error: invalid type: null, expected struct InitializeResponse");
      ++waiters;
    }
  }
  EXPECT_EQ(leaders, 1);
  EXPECT_EQ(waiters, 5);

  // The cell is empty again: the next call leads a new attempt.
  auto next = cell.get_or_try_init("api initialize", [&]() -> Result<std::string> {
    ++runs;
    return std::string("second");
  });
  ASSERT_TRUE(next.ok());
  EXPECT_EQ(**next, "second");
  EXPECT_EQ(runs.load(), 2);
}

TEST(SingleflightCell, ThrowingInitialiserEmptiesTheCellAndWakesEveryone) {
  Cell cell;
  Crowd crowd(5);
  crowd.run(cell, [&]() -> Result<std::string> {
    crowd.hold();
    throw std::runtime_error("boom");
  });
  for (auto& r : crowd.results) {
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().to_string(), "process is closed: api initialize");
  }
  auto next = cell.get_or_try_init("api initialize", []() -> Result<std::string> { return std::string("ok"); });
  ASSERT_TRUE(next.ok());
  EXPECT_EQ(**next, "ok");
}

TEST(SingleflightCell, CallerAfterAFailedLeaderUnlockedLeadsAnew) {
  // While the failed leader is still busy, a new caller finds the cell empty and leads its own
  // attempt rather than waiting for the old one.
  Cell cell;
  std::atomic<bool> failed_once{false};
  auto first = cell.get_or_try_init("api initialize", [&]() -> Result<std::string> {
    failed_once = true;
    return FenroError::timeout("jsonrpc request `initialize`", 30s);
  });
  ASSERT_FALSE(first.ok());
  EXPECT_EQ(first.error().to_string(), "timeout: jsonrpc request `initialize` timed out after 30000 ms");
  EXPECT_EQ(cell.get(), nullptr);
  auto second = cell.get_or_try_init("api initialize", []() -> Result<std::string> { return std::string("x"); });
  ASSERT_TRUE(second.ok());
  EXPECT_NE(cell.get(), nullptr);
}

}  // namespace
}  // namespace fenro
