/*
 * Covers what NamedThread passes on from its body, namely the name, an escaped exception and
 * whether it has ended, and then FdReader under signals. The thread bodies write to locals of the
 * test, which are read only after join.
 */
#include "fenro_runtime/thread.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <stdexcept>

#include <gtest/gtest.h>

#include "fenro_core/deadline.h"
#include "fenro_runtime/fd_io.h"

namespace fenro {
namespace {

using namespace std::chrono_literals;

TEST(NamedThreadTest, KeepsTheFullNameAndGivesTheSystemFifteenBytes) {
  std::string full, os;
  auto t = NamedThread::spawn("fenro-snapshot-release", [&] {
    full = this_thread_name();
    char buf[32] = {};
    pthread_getname_np(pthread_self(), buf, sizeof buf);
    os = buf;
  });
  ASSERT_TRUE(t.ok());
  EXPECT_EQ(t->name(), "fenro-snapshot-release");
  EXPECT_EQ(t->join(), nullptr);
  EXPECT_EQ(full, "fenro-snapshot-release");
  // Linux thread names hold 16 bytes with the final NUL, so the 22-character name is cut after its
  // second hyphen.
  EXPECT_EQ(os, "fenro-snapshot-");
}

TEST(NamedThreadTest, AnExceptionBecomesTheJoinOutcome) {
  auto t = NamedThread::spawn("fenro-test", [] { throw std::runtime_error("boom"); });
  ASSERT_TRUE(t.ok());
  std::exception_ptr e = t->join();
  ASSERT_NE(e, nullptr);
  EXPECT_THROW(std::rethrow_exception(e), std::runtime_error);
}

TEST(NamedThreadTest, WaitUntilReportsWhetherTheBodyEnded) {
  std::atomic<bool> go{false};
  auto t = NamedThread::spawn("fenro-test", [&] {
    while (!go) std::this_thread::sleep_for(1ms);
  });
  ASSERT_TRUE(t.ok());
  EXPECT_FALSE(t->wait_until(checked_deadline(30ms)));
  // Must come before the wait without a deadline, which would otherwise never return.
  go = true;
  EXPECT_TRUE(t->wait_until(std::nullopt));
  EXPECT_EQ(t->join(), nullptr);
}

// A signal that interrupts a blocked read must not fail it: the read is retried.
TEST(FdReaderTest, InterruptedReadsAreRetried) {
  struct sigaction sa {};
  // The handler does nothing but has to exist: an ignored signal would not interrupt the read, and
  // the default action of SIGUSR1 ends the process.
  sa.sa_handler = [](int) {};
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: read(2) returns EINTR
  struct sigaction old {};
  ASSERT_EQ(sigaction(SIGUSR1, &sa, &old), 0);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  UniqueFd write_end(fds[1]);
  FdReader reader{UniqueFd(fds[0])};
  std::atomic<bool> started{false};
  Result<std::size_t> got = std::size_t{0};
  std::thread t([&] {
    started = true;
    auto r = reader.fill_buf();
    got = r.ok() ? Result<std::size_t>(r->size()) : Result<std::size_t>(std::move(r).error());
  });
  while (!started) std::this_thread::sleep_for(1ms);
  // `started` only shows that the thread runs, not that it has reached read, so several spaced
  // signals make it likely that some hit the blocked call.
  for (int i = 0; i < 5; ++i) {
    std::this_thread::sleep_for(10ms);
    pthread_kill(t.native_handle(), SIGUSR1);
  }
  ASSERT_EQ(::write(write_end.get(), "abc", 3), 3);
  t.join();
  // Restored only after the join, when no more signals are sent.
  sigaction(SIGUSR1, &old, nullptr);
  ASSERT_TRUE(got.ok()) << got.error().to_string();
  EXPECT_EQ(*got, 3u);
}

}  // namespace
}  // namespace fenro
