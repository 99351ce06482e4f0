#pragma once
// Test helpers for the stream code: a pipe with room for a whole test's bytes, and bytes as hex.
#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "fenro_core/process.h"

namespace fenro::test {

// A pipe whose write end holds up to a megabyte, so that a test can write before it reads.
struct Pipe {
  UniqueFd read_end, write_end;
  Pipe() {
    int fds[2];
    EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    read_end.reset(fds[0]);
    write_end.reset(fds[1]);
    ::fcntl(fds[1], F_SETPIPE_SZ, 1 << 20);
  }
  void write(std::string_view s) { ASSERT_EQ(::write(write_end.get(), s.data(), s.size()), static_cast<ssize_t>(s.size())); }
  // Closes the write end (if still held) and reads all that was written.
  std::string drain() {
    write_end.reset();
    std::string out;
    char buf[65536];
    for (ssize_t n; (n = ::read(read_end.get(), buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
    return out;
  }
};

// Lower-case hex, two digits a byte.
inline std::string hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

}  // namespace fenro::test
