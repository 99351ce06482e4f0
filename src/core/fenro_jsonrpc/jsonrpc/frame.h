#pragma once
// "Content-Length" framing of JSON-RPC messages over a pipe: a header block ending in
// "\r\n\r\n" whose first Content-Length line gives the body length, then that many bytes.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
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

// Header bytes: 32 inline, so an ordinary header block costs no allocation.
class HeaderBuffer {
 public:
  void append(std::string_view s);
  std::string_view view() const noexcept { return heap_.empty() ? std::string_view(inline_, len_) : std::string_view(heap_); }
  std::size_t size() const noexcept { return view().size(); }
  void clear() noexcept {
    len_ = 0;
    heap_.clear();
  }

 private:
  char inline_[32];
  std::size_t len_ = 0;
  std::string heap_;
};

// Frames taken from a stream in pieces of any size, as they arrive: the frame in progress is
// kept between pieces, so a reader may stop at any byte and go on later (or another thread
// may). The pieces decide nothing but where a header too large is noticed.
class FrameDecoder {
 public:
  // Takes from the front of `bytes` what the frame in progress needs; the body once the frame
  // is complete (what follows it stays in `bytes`), nothing when all of `bytes` was taken.
  // The errors are those of read_frame.
  Result<std::optional<Body>> feed(std::string_view& bytes);
  // The part of the body in progress still missing (empty outside a body), for reading it
  // straight from the pipe; body_filled(n) after n bytes were put there gives the body once
  // it is complete.
  std::span<std::uint8_t> body_rest() noexcept;
  std::optional<Body> body_filled(std::size_t n) noexcept;
  // The error of a stream that ends here: "process is closed: jsonrpc reader" between frames
  // and in a header, "failed to fill whole buffer" in a body.
  FenroError end_of_stream() const;

 private:
  std::optional<Body> finish_body() noexcept;

  HeaderBuffer header_;
  bool in_body_ = false;
  Body body_;
  std::size_t filled_ = 0;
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
