#pragma once
// A descriptor that reads back the given bytes, then end of stream: the pipe readers' input
// without a pipe (an in-memory file).
#include <sys/mman.h>
#include <unistd.h>

#include <string_view>

#include "fenro_core/process.h"
#include "fuzz_target.h"

namespace fenro::fuzz {

inline UniqueFd bytes_fd(std::string_view bytes) {
  UniqueFd fd(::memfd_create("fenro-fuzz", MFD_CLOEXEC));
  check(static_cast<bool>(fd), "memfd_create");
  for (std::size_t done = 0; done < bytes.size();) {
    ssize_t n = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
    check(n > 0, "write to the in-memory file");
    done += static_cast<std::size_t>(n);
  }
  check(::lseek(fd.get(), 0, SEEK_SET) == 0, "lseek");
  return fd;
}

// A reader buffer size from one input byte: small ones split headers and bodies at every
// place; 0 picks the transport's own size.
inline std::size_t buffer_capacity(std::uint8_t b, std::size_t normal) { return b == 0 ? normal : 1 + b % 64; }

}  // namespace fenro::fuzz
