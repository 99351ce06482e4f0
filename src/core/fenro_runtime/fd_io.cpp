#include "fenro_runtime/fd_io.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace fenro {

namespace {

constexpr std::string_view kDeadlinePassed = "deadline passed";

using Readiness = FdReadiness;

// Waits until `fd` is ready for `events`, `wait.wake_fd` is readable, or the deadline passes
// (and `on_deadline`, when set, leaves none to wait for).
Result<Readiness> await_fd(int fd, short events, FdWait& wait) {
  for (;;) {
    FENRO_TRY(Readiness ready, wait_for_fd(fd, events, wait.wake_fd, wait.deadline));
    if (ready != Readiness::DeadlinePassed || !wait.on_deadline) return ready;
    wait.on_deadline(wait);
  }
}

FenroError deadline_passed() {
  return FenroError::io(IoError::with_message(IoErrorKind::TimedOut, SmallString::from_static(kDeadlinePassed)));
}

}  // namespace

Result<FdReadiness> wait_for_fd(int fd, short events, int wake_fd, std::optional<MonoClock::time_point> deadline) {
  for (;;) {
    pollfd fds[2] = {{fd, events, 0}, {wake_fd, POLLIN, 0}};
    nfds_t n = wake_fd >= 0 ? 2 : 1;
    timespec left{};
    timespec* timeout = nullptr;
    if (deadline) {
      auto ns = time_left(deadline).count();
      left.tv_sec = static_cast<time_t>(ns / 1000000000);
      left.tv_nsec = static_cast<long>(ns % 1000000000);
      timeout = &left;
    }
    int r = ::ppoll(fds, n, timeout, nullptr);
    if (r < 0) {
      if (errno == EINTR) continue;
      return FenroError::io(IoError::from_errno(errno));
    }
    if (n == 2 && fds[1].revents != 0) return FdReadiness::Woken;
    // Hang-up and errors count as ready: the read or write that follows reports them.
    if (fds[0].revents != 0) return FdReadiness::Ready;
    if (r == 0 && time_left(deadline).count() == 0) return FdReadiness::DeadlinePassed;
  }
}

bool is_deadline_passed(const FenroError& error) noexcept {
  return error.kind() == FenroError::Kind::Io && error.io_error().kind == IoErrorKind::TimedOut &&
         error.io_error().os_code == 0 && error.io_error().message.view() == kDeadlinePassed;
}

Status set_nonblocking(int fd) {
  int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) return FenroError::io(IoError::from_errno(errno));
  return {};
}

FdReader::FdReader(UniqueFd fd, std::size_t capacity)
    : fd_(std::move(fd)), buf_(new std::uint8_t[capacity]), capacity_(capacity) {}

Result<std::size_t> FdReader::read_some(std::uint8_t* dst, std::size_t n) {
  // With a wait, the descriptor is polled first: a read is issued when there is something to
  // read (which is usually not yet so when a reply is awaited).
  bool polled = wait_ == nullptr;
  for (;;) {
    if (!polled) {
      FENRO_TRY(Readiness ready, await_fd(fd_.get(), POLLIN, *wait_));
      if (ready == Readiness::Woken) return std::size_t{0};
      if (ready == Readiness::DeadlinePassed) return deadline_passed();
      polled = true;
    }
    ssize_t r = ::read(fd_.get(), dst, n);
    if (r >= 0) return static_cast<std::size_t>(r);
    if (errno == EINTR) continue;
    if ((errno == EAGAIN || errno == EWOULDBLOCK) && wait_) {
      polled = false;
      continue;
    }
    return FenroError::io(IoError::from_errno(errno));
  }
}

Result<std::span<const std::uint8_t>> FdReader::fill_buf() {
  if (pos_ >= end_) {
    pos_ = end_ = 0;
    FENRO_TRY(std::size_t n, read_some(buf_.get(), capacity_));
    end_ = n;
  }
  return std::span<const std::uint8_t>(buf_.get() + pos_, end_ - pos_);
}

Status FdReader::read_exact(std::span<std::uint8_t> out) {
  std::size_t done = 0;
  while (done < out.size()) {
    std::size_t missing = out.size() - done;
    if (pos_ < end_) {
      std::size_t n = std::min(missing, end_ - pos_);
      std::memcpy(out.data() + done, buf_.get() + pos_, n);
      pos_ += n;
      done += n;
      continue;
    }
    std::size_t got = 0;
    if (missing >= capacity_) {
      FENRO_TRY(std::size_t n, read_some(out.data() + done, missing));
      got = n;
      done += n;
    } else {
      FENRO_TRY(auto span, fill_buf());
      got = span.size();
    }
    if (got == 0) {
      return FenroError::io(IoError::with_message(IoErrorKind::UnexpectedEof, SmallString("failed to fill whole buffer")));
    }
  }
  return {};
}

FdWriter::FdWriter(UniqueFd fd, std::size_t capacity)
    : fd_(std::move(fd)), buf_(new std::uint8_t[capacity]), capacity_(capacity) {}

FdWriter& FdWriter::operator=(FdWriter&& o) noexcept {
  if (this != &o) {
    (void)flush();
    fd_ = std::move(o.fd_);
    buf_ = std::move(o.buf_);
    capacity_ = o.capacity_;
    len_ = std::exchange(o.len_, 0);
  }
  return *this;
}

FdWriter::~FdWriter() {
  if (fd_ && len_ > 0) (void)flush();
}

Status FdWriter::write_direct(const std::uint8_t* data, std::size_t n, const char* zero_text) {
  while (n > 0) {
    ssize_t r = ::write(fd_.get(), data, n);
    if (r < 0) {
      if (errno == EINTR) continue;
      if ((errno == EAGAIN || errno == EWOULDBLOCK) && wait_) {
        // A pipe that is full: wait until the other side has read some of it.
        FENRO_TRY(Readiness ready, await_fd(fd_.get(), POLLOUT, *wait_));
        if (ready == Readiness::Woken) return FenroError::io(IoError::from_errno(EPIPE));
        if (ready == Readiness::DeadlinePassed) return deadline_passed();
        continue;
      }
      return FenroError::io(IoError::from_errno(errno));
    }
    if (r == 0) return FenroError::io(IoError::with_message(IoErrorKind::WriteZero, SmallString::from_static(zero_text)));
    data += r;
    n -= static_cast<std::size_t>(r);
  }
  return {};
}

Status FdWriter::flush() {
  if (len_ == 0) return {};
  Status s = write_direct(buf_.get(), len_, "failed to write the buffered data");
  // Whatever happened, the buffered bytes are not written again.
  len_ = 0;
  return s;
}

Status FdWriter::write_all(std::span<const std::uint8_t> data) {
  // An empty span may have no data pointer at all (an empty vector), which memcpy must not get.
  if (data.empty()) return {};
  if (data.size() > capacity_ - len_) FENRO_TRY_STATUS(flush());
  if (data.size() >= capacity_) return write_direct(data.data(), data.size(), "failed to write whole buffer");
  std::memcpy(buf_.get() + len_, data.data(), data.size());
  len_ += data.size();
  return {};
}

}  // namespace fenro
