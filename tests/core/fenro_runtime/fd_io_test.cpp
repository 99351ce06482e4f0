/*
 * Checks how FdReader and FdWriter wait on non-blocking pipe ends through a shared FdWait, which
 * holds a deadline and a wake descriptor. A passed deadline is an error in both directions. A wake
 * reads as an empty buffer, the end of the stream, but fails a write with EPIPE. Each case moves
 * one pipe end into the reader or writer and keeps the other open in WaitingPipe, so a closed peer
 * cannot be what ended the wait.
 */
#include "fenro_runtime/fd_io.h"

#include <fcntl.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "support/pipe.h"

namespace fenro {
namespace {

using namespace std::chrono_literals;

// A pipe whose ends wait through an FdWait, as the MessagePack exchange uses them.
struct WaitingPipe {
  test::Pipe pipe;
  UniqueFd wake{::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)};
  FdWait wait;
  WaitingPipe() {
    wait.wake_fd = wake.get();
    EXPECT_TRUE(set_nonblocking(pipe.read_end.get()).ok());
    EXPECT_TRUE(set_nonblocking(pipe.write_end.get()).ok());
    ::fcntl(pipe.write_end.get(), F_SETPIPE_SZ, 4096);
  }
  void wake_up() {
    std::uint64_t one = 1;
    // An eventfd takes its count as exactly 8 bytes, and stays readable until that count is read.
    ASSERT_EQ(::write(wake.get(), &one, sizeof one), 8);
  }
};

TEST(FdWaitTest, ReadsEndAtTheDeadlineOrAtTheWakeAndGetWhatArrives) {
  {
    WaitingPipe p;
    FdReader reader(std::move(p.pipe.read_end));
    reader.set_wait(&p.wait);
    // The reader was given a pointer to `wait`, so a deadline set after set_wait still counts.
    p.wait.deadline = MonoClock::now() + 100ms;
    std::thread later([&] {
      std::this_thread::sleep_for(20ms);
      p.pipe.write("abc");
    });
    auto got = reader.fill_buf();
    // Joined before the ASSERT, which returns on failure and would otherwise destroy a joinable
    // thread.
    later.join();
    ASSERT_TRUE(got.ok()) << got.error().to_string();
    EXPECT_EQ(std::string(got->begin(), got->end()), "abc");
    reader.consume(3);
    auto begin = MonoClock::now();
    auto late = reader.fill_buf();
    ASSERT_FALSE(late.ok());
    EXPECT_TRUE(is_deadline_passed(late.error())) << late.error().to_string();
    // The deadline is absolute: data arriving at about 20 ms leaves some 80 ms of the 100, and 50
    // allows for slack.
    EXPECT_GE(MonoClock::now() - begin, 50ms);
  }
  {
    WaitingPipe p;
    FdReader reader(std::move(p.pipe.read_end));
    reader.set_wait(&p.wait);  // no deadline: only the wake ends it, as the end of the stream
    std::thread later([&] {
      std::this_thread::sleep_for(20ms);
      p.wake_up();
    });
    auto got = reader.fill_buf();
    later.join();
    ASSERT_TRUE(got.ok());
    EXPECT_TRUE(got->empty());
  }
}

TEST(FdWaitTest, WritesToAFullPipeEndAtTheDeadlineOrAtTheWake) {
  // 1,048,576 bytes against a pipe cut to 4096, so with nobody reading the write has to wait.
  const std::string big(1 << 20, 'x');
  {
    WaitingPipe p;
    FdWriter writer(std::move(p.pipe.write_end));
    writer.set_wait(&p.wait);
    p.wait.deadline = MonoClock::now() + 100ms;
    Status s = writer.write_all(as_bytes(big));
    ASSERT_FALSE(s.ok());
    EXPECT_TRUE(is_deadline_passed(s.error())) << s.error().to_string();
    writer.close();
  }
  {
    WaitingPipe p;
    FdWriter writer(std::move(p.pipe.write_end));
    writer.set_wait(&p.wait);
    std::thread later([&] {
      std::this_thread::sleep_for(20ms);
      p.wake_up();
    });
    Status s = writer.write_all(as_bytes(big));
    later.join();
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error().io_error().os_code, EPIPE);
    writer.close();
  }
}

}  // namespace
}  // namespace fenro
