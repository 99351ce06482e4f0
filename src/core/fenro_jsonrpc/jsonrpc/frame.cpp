/*
 * Turns a byte stream into message bodies framed by a Content-Length header, and builds the same
 * frames for outgoing messages. FrameDecoder holds the frame in progress, so input may arrive cut
 * at any point: feed collects header bytes until the blank line, sizes the body from the parsed
 * length, then fills it. A caller may instead read straight into body_rest and report the count to
 * body_filled; both ways end in finish_body, which hands over the body and returns the decoder to
 * header mode. read_frame drives this loop over a blocking reader.
 */
#include "fenro_jsonrpc/jsonrpc/frame.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <new>
#include <string>

#include "fenro_core/fast.h"

namespace fenro::frame {

namespace {

bool is_ws(unsigned char c) { return c == 0x09 || c == 0x0A || c == 0x0C || c == 0x0D || c == 0x20; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_ws(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && is_ws(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

bool is_content_length(std::string_view name) {
  static constexpr std::string_view kName = "content-length";
  if (name.size() != kName.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kName[i]) return false;
  }
  return true;
}

constexpr std::string_view kTerminator = "\r\n\r\n";

}  // namespace

// Short headers stay in the inline array. The first append that would not fit copies the inline
// bytes to the heap, and from then on a non-empty heap_ sends every append there and len_ no
// longer grows.
void HeaderBuffer::append(std::string_view s) {
  if (heap_.empty() && len_ + s.size() <= sizeof inline_) {
    std::memcpy(inline_ + len_, s.data(), s.size());
    len_ += s.size();
    return;
  }
  if (heap_.empty()) {
    heap_.reserve(std::max<std::size_t>(256, 2 * (len_ + s.size())));
    heap_.assign(inline_, len_);
  }
  heap_.append(s);
}

// Lines are split at LF and trimmed, which also removes the CR. The first Content-Length line
// decides the result, and other header lines are skipped.
Result<std::uint64_t> parse_content_length(std::string_view block) {
  std::size_t start = 0;
  for (;;) {
    std::size_t lf = block.find('\n', start);
    std::string_view line = block.substr(start, lf == std::string_view::npos ? std::string_view::npos : lf - start);
    line = trim(line);
    std::size_t colon = line.find(':');
    if (!line.empty() && colon != std::string_view::npos && is_content_length(trim(line.substr(0, colon)))) {
      std::string_view value = trim(line.substr(colon + 1));
      if (value.empty()) return FenroError::protocol(fast::compact_format("empty Content-Length"));
      std::uint64_t n = 0;
      for (char c : value) {
        if (c < '0' || c > '9') return FenroError::protocol(fast::compact_format("invalid Content-Length"));
        auto digit = static_cast<std::uint64_t>(c - '0');
        // Tests before multiplying, so n never wraps. With n at 1844674407370955161, a digit of 5
        // gives exactly UINT64_MAX and passes, while 6 lowers the bound to 1844674407370955160 and
        // is refused.
        if (n > (UINT64_MAX - digit) / 10) return FenroError::protocol(fast::compact_format("Content-Length overflow"));
        n = n * 10 + digit;
      }
      return n;
    }
    if (lf == std::string_view::npos) break;
    start = lf + 1;
  }
  return FenroError::protocol(fast::compact_format("missing Content-Length"));
}

// Takes what it needs from the front of `bytes` and leaves the rest in the view, so bytes of a
// following frame remain for the next call. At most one body is returned per call.
Result<std::optional<Body>> FrameDecoder::feed(std::string_view& bytes) {
  if (!in_body_) {
    // Search from the last three bytes already held, so a split terminator is found.
    std::size_t from = header_.size() >= 3 ? header_.size() - 3 : 0;
    std::size_t old = header_.size();
    std::string_view tail = header_.view().substr(from);
    std::size_t found = std::string_view::npos;
    // The terminator starting in the old tail.
    for (std::size_t i = 0; i < tail.size() && found == std::string_view::npos; ++i) {
      // Example: the header held ends in "5\r\n" and the new bytes start with "\r\n{". At i = 1
      // two terminator bytes are already held, so need is 2, and found lands two bytes before the
      // old end.
      std::size_t need = kTerminator.size() - (tail.size() - i);
      if (tail.substr(i) == kTerminator.substr(0, tail.size() - i) && bytes.size() >= need &&
          bytes.substr(0, need) == kTerminator.substr(tail.size() - i)) {
        found = from + i;
      }
    }
    if (found == std::string_view::npos) {
      std::size_t p = bytes.find(kTerminator);
      if (p != std::string_view::npos) found = old + p;
    }
    if (found == std::string_view::npos) {
      header_.append(bytes);
      bytes = {};
      if (header_.size() > kHeaderLimit) return FenroError::protocol(fast::compact_format("jsonrpc header is too large"));
      return std::optional<Body>();
    }
    // Counts only the bytes taken from this chunk; in the split example above that is 2.
    std::size_t used = found + kTerminator.size() - old;
    header_.append(bytes.substr(0, used));
    bytes.remove_prefix(used);
    FENRO_TRY(std::uint64_t length, parse_content_length(header_.view()));
    header_.clear();
    // Checked before the allocation, so a huge announced length is refused without reserving
    // memory for it.
    if (length > kBodyLimit) {
      return FenroError::protocol(
          fast::compact_format("jsonrpc body is too large: {} bytes exceeds {} byte safety limit", length, kBodyLimit));
    }
    try {
      body_ = Body(static_cast<std::size_t>(length));
    } catch (const std::bad_alloc& e) {
      return FenroError::protocol(
          fast::compact_format("failed to reserve jsonrpc body buffer for {} bytes: {}", length, e.what()));
    }
    in_body_ = true;
    filled_ = 0;
  }
  std::size_t n = std::min(bytes.size(), body_.size() - filled_);
  if (n > 0) std::memcpy(body_.data() + filled_, bytes.data(), n);
  bytes.remove_prefix(n);
  filled_ += n;
  // A length of 0 completes here at once with an empty body, even when no bytes follow the header.
  return finish_body();
}

std::span<std::uint8_t> FrameDecoder::body_rest() noexcept {
  if (!in_body_) return {};
  return {reinterpret_cast<std::uint8_t*>(body_.data()) + filled_, body_.size() - filled_};
}

// `n` is the number of bytes the caller has just written at the start of body_rest, and must not
// exceed that span's size.
std::optional<Body> FrameDecoder::body_filled(std::size_t n) noexcept {
  filled_ += n;
  return finish_body();
}

std::optional<Body> FrameDecoder::finish_body() noexcept {
  if (!in_body_ || filled_ < body_.size()) return std::nullopt;
  in_body_ = false;
  filled_ = 0;
  return std::optional<Body>(std::move(body_));
}

// Input ending inside a body is a truncated read; ending anywhere else, even in a partial header,
// is reported as a closed process.
FenroError FrameDecoder::end_of_stream() const {
  if (in_body_) {
    return FenroError::io(IoError::with_message(IoErrorKind::UnexpectedEof, SmallString("failed to fill whole buffer")));
  }
  return FenroError::process_closed("jsonrpc reader");
}

Result<Body> read_frame(FdReader& reader) {
  FrameDecoder decoder;
  for (;;) {
    std::span<std::uint8_t> rest = decoder.body_rest();
    if (!rest.empty()) {
      // The rest of the body in one go: buffered bytes first, then straight from the pipe.
      FENRO_TRY_STATUS(reader.read_exact(rest));
      // The whole rest was read, so body_filled always returns a body here.
      return std::move(*decoder.body_filled(rest.size()));
    }
    FENRO_TRY(auto taken, reader.fill_buf());
    if (taken.empty()) return decoder.end_of_stream();
    std::string_view bytes(reinterpret_cast<const char*>(taken.data()), taken.size());
    FENRO_TRY(std::optional<Body> body, decoder.feed(bytes));
    // The decoder is local to this call, so only the bytes it took are consumed; the next frame's
    // bytes must stay in the reader.
    reader.consume(taken.size() - bytes.size());
    if (body) return std::move(*body);
  }
}

namespace {
// "Content-Length: N\r\n\r\n" into `header`; its length.
std::size_t write_header(char (&header)[48], std::size_t length) {
  std::memcpy(header, "Content-Length: ", 16);
  // A 64-bit length has at most 20 digits, so 16 + 20 + 4 = 40 bytes fit in the array. No
  // terminating null is written; callers use the returned length.
  char* end = std::to_chars(header + 16, header + 40, length).ptr;
  std::memcpy(end, "\r\n\r\n", 4);
  return static_cast<std::size_t>(end + 4 - header);
}
}  // namespace

Status write_frame(const RawMessage& message, FdWriter& writer) {
  std::string body;
  body.reserve(128);
  // The body is serialized first because the header needs its size in bytes.
  message::write_message_json(message, body);
  char header[48];
  std::size_t n = write_header(header, body.size());
  FENRO_TRY_STATUS(writer.write_all(as_bytes(std::string_view(header, n))));
  FENRO_TRY_STATUS(writer.write_all(as_bytes(body)));
  return writer.flush();
}

std::string frame_bytes(const RawMessage& message) {
  std::string body;
  body.reserve(128);
  message::write_message_json(message, body);
  char header[48];
  std::size_t n = write_header(header, body.size());
  std::string out;
  out.reserve(n + body.size());
  out.append(header, n);
  out += body;
  return out;
}

}  // namespace fenro::frame
