// JSON-RPC framing and message reading over an arbitrary byte stream, read through buffers of
// every size: the frames read are exactly those a plain scan of the whole stream finds, each
// body that reads as a message writes back to text that reads as the same message.
#include "fenro_jsonrpc/jsonrpc/frame.h"
#include "fenro_jsonrpc/jsonrpc/message.h"
#include "fenro_runtime/fd_io.h"
#include "fuzz_io.h"

namespace {

using fenro::fuzz::check;

void check_message(std::string_view body) {
  fenro::Result<fenro::RawMessage> m = fenro::message::parse_message(body);
  if (!m.ok()) {
    auto kind = m.error().kind();
    check(kind == fenro::FenroError::Kind::Json || kind == fenro::FenroError::Kind::Protocol, "message error kind");
    return;
  }
  std::string written;
  fenro::message::write_message_json(*m, written);
  fenro::Result<fenro::RawMessage> again = fenro::message::parse_message(written);
  check(again.ok(), "a written message reads");
  check(fenro::message::debug_text(*again) == fenro::message::debug_text(*m), "a written message reads the same");
}

}  // namespace

FENRO_FUZZ_TARGET(jsonrpc) {
  fenro::fuzz::Input in(data, size);
  std::size_t capacity = fenro::fuzz::buffer_capacity(in.byte(), fenro::kFdBufferSize);
  std::string_view stream = in.take_rest();
  fenro::FdReader reader(fenro::fuzz::bytes_fd(stream), capacity);
  constexpr std::string_view kTerminator = "\r\n\r\n";
  std::size_t pos = 0;
  for (;;) {
    fenro::Result<fenro::frame::Body> body = fenro::frame::read_frame(reader);
    // Where the plain scan says this frame ends, or how it fails.
    std::size_t end = stream.find(kTerminator, pos);
    if (end == std::string_view::npos) {
      // Inputs stay far below the header limit: only the end of the stream can stop it.
      check(!body.ok() && body.error().kind() == fenro::FenroError::Kind::ProcessClosed, "end of stream in a header");
      return 0;
    }
    std::string_view block = stream.substr(pos, end + kTerminator.size() - pos);
    fenro::Result<std::uint64_t> length = fenro::frame::parse_content_length(block);
    if (!length.ok()) {
      check(!body.ok() && body.error().to_string() == length.error().to_string(), "header refusal");
      return 0;
    }
    std::size_t start = end + kTerminator.size();
    if (*length > fenro::frame::kBodyLimit) {
      check(!body.ok() && body.error().kind() == fenro::FenroError::Kind::Protocol, "body limit");
      return 0;
    }
    if (*length > stream.size() - start) {
      check(!body.ok() && body.error().kind() == fenro::FenroError::Kind::Io, "end of stream in a body");
      return 0;
    }
    check(body.ok(), "a whole frame reads");
    check(body->view() == stream.substr(start, *length), "the body is the announced bytes");
    check_message(body->view());
    pos = start + *length;
  }
}
