#pragma once
// Buffered reading and writing on a file descriptor (a pipe end), 8192 bytes by default.
// Interrupted system calls are retried, short writes continued; reads and writes too large for
// the buffer bypass it. The descriptor is closed with the object.
//
// A reader or writer given an FdWait waits for its descriptor with poll(2) instead of blocking
// inside read(2) or write(2), so that the wait ends at a deadline or when another thread wakes
// it; the descriptor should then be non-blocking (set_nonblocking).
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "fenro_core/deadline.h"
#include "fenro_core/error.h"
#include "fenro_core/process.h"

namespace fenro {

inline constexpr std::size_t kFdBufferSize = 8192;

// How a read or write waits for its descriptor. A wait that reaches the deadline fails with
// IoErrorKind::TimedOut (is_deadline_passed), unless `on_deadline` is set: that is then called
// (it may set the next deadline, or none) and the wait goes on. Once `wake_fd` is readable a
// read sees the end of the stream and a write a closed pipe (EPIPE), which is how another
// thread ends an exchange.
struct FdWait {
  int wake_fd = -1;
  std::optional<MonoClock::time_point> deadline;
  std::function<void(FdWait&)> on_deadline;
};

// What a wait for a descriptor came to.
enum class FdReadiness { Ready, Woken, DeadlinePassed };

// One wait for `fd` to be ready for `events` (POLLIN, POLLOUT; hang-up and errors count as
// ready), for `wake_fd` (when not -1) to be readable, or for the deadline (none: without limit).
// Interrupted waits go on; FenroError::Io when poll(2) fails.
Result<FdReadiness> wait_for_fd(int fd, short events, int wake_fd, std::optional<MonoClock::time_point> deadline);

// True for the failure of a wait that reached its deadline.
bool is_deadline_passed(const FenroError& error) noexcept;

// Sets O_NONBLOCK on the descriptor; FenroError::Io on failure.
Status set_nonblocking(int fd);

class FdReader {
 public:
  explicit FdReader(UniqueFd fd, std::size_t capacity = kFdBufferSize);
  FdReader(FdReader&&) noexcept = default;
  FdReader& operator=(FdReader&&) noexcept = default;

  // The buffered bytes; when there are none, one read from the descriptor first (an empty
  // span then means end of stream).
  Result<std::span<const std::uint8_t>> fill_buf();
  // Marks n of the buffered bytes as used.
  void consume(std::size_t n) noexcept { pos_ += n; }
  std::size_t buffered() const noexcept { return end_ - pos_; }
  std::size_t capacity() const noexcept { return capacity_; }

  // Fills `out` completely: buffered bytes first, then straight from the descriptor while a
  // whole buffer or more is missing. End of stream first is IoErrorKind::UnexpectedEof
  // "failed to fill whole buffer".
  Status read_exact(std::span<std::uint8_t> out);
  int fd() const noexcept { return fd_.get(); }
  void close() noexcept { fd_.reset(); }
  // Reads wait as `wait` says (it must outlive its use); nullptr: reads block.
  void set_wait(FdWait* wait) noexcept { wait_ = wait; }

 private:
  // One read(2), retried on EINTR; 0 at end of stream.
  Result<std::size_t> read_some(std::uint8_t* dst, std::size_t n);

  UniqueFd fd_;
  FdWait* wait_ = nullptr;
  std::unique_ptr<std::uint8_t[]> buf_;
  std::size_t capacity_;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
};

class FdWriter {
 public:
  explicit FdWriter(UniqueFd fd, std::size_t capacity = kFdBufferSize);
  FdWriter(FdWriter&&) noexcept = default;
  FdWriter& operator=(FdWriter&&) noexcept;
  // Writes out what is still buffered (errors ignored), then closes the descriptor.
  ~FdWriter();

  // Buffers the bytes, writing out the buffer first when they do not fit; a part as large as
  // the buffer or larger is written directly. A write that takes no byte is
  // IoErrorKind::WriteZero "failed to write whole buffer".
  Status write_all(std::span<const std::uint8_t> data);
  // Writes out the buffer; "failed to write the buffered data" when a write takes no byte.
  Status flush();
  std::size_t buffered() const noexcept { return len_; }
  int fd() const noexcept { return fd_.get(); }
  // Closes the descriptor without writing out the buffer.
  void close() noexcept {
    len_ = 0;
    fd_.reset();
  }
  // Writes wait as `wait` says (it must outlive its use); nullptr: writes block.
  void set_wait(FdWait* wait) noexcept { wait_ = wait; }

 private:
  Status write_direct(const std::uint8_t* data, std::size_t n, const char* zero_text);

  UniqueFd fd_;
  FdWait* wait_ = nullptr;
  std::unique_ptr<std::uint8_t[]> buf_;
  std::size_t capacity_;
  std::size_t len_ = 0;
};

inline std::span<const std::uint8_t> as_bytes(std::string_view s) noexcept {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

}  // namespace fenro
