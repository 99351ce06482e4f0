#pragma once
// "Content-Length" framing of JSON-RPC messages over a pipe: a header block ending in
// "\r\n\r\n" whose first Content-Length line gives the body length, then that many bytes.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "fenro_core/error.h"
#include "fenro_jsonrpc/jsonrpc/message.h"
#include "fenro_runtime/fd_io.h"

namespace fenro::frame {

// Header bytes that may arrive without a terminator.
inline constexpr std::size_t kHeaderLimit = 16384;
// Largest body accepted.
inline constexpr std::uint64_t kBodyLimit = 536870912;

// A frame body: one allocation of exactly the announced size, filled in place.
class Body {
 public:
  Body() = default;
  explicit Body(std::size_t n) : data_(n ? new char[n] : nullptr), size_(n) {}
  char* data() noexcept { return data_.get(); }
  const char* data() const noexcept { return data_.get(); }
  std::size_t size() const noexcept { return size_; }
  std::string_view view() const noexcept { return {data_.get(), size_}; }

 private:
  std::unique_ptr<char[]> data_;
  std::size_t size_ = 0;
};

// The announced body length of one header block (including its "\r\n\r\n"), or
// FenroError::Protocol "missing Content-Length", "empty Content-Length", "invalid
// Content-Length" or "Content-Length overflow".
Result<std::uint64_t> parse_content_length(std::string_view block);

// Reads the next frame's body, consuming exactly the header block and the body; later bytes
// stay buffered.
Result<Body> read_frame(FdReader& reader);

// Writes one frame (header, compact JSON body) and flushes.
Status write_frame(const RawMessage& message, FdWriter& writer);

// The bytes write_frame writes: the header block, then the body.
std::string frame_bytes(const RawMessage& message);

}  // namespace fenro::frame
