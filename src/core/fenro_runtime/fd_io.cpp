#include "fenro_runtime/fd_io.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace fenro {

FdReader::FdReader(UniqueFd fd, std::size_t capacity)
    : fd_(std::move(fd)), buf_(new std::uint8_t[capacity]), capacity_(capacity) {}

Result<std::size_t> FdReader::read_some(std::uint8_t* dst, std::size_t n) {
  for (;;) {
    ssize_t r = ::read(fd_.get(), dst, n);
    if (r >= 0) return static_cast<std::size_t>(r);
    if (errno == EINTR) continue;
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
