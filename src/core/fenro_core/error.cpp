/*
 * Builds errors of each kind and renders them as text. A factory pairs its kind with the payload
 * type that the matching accessor reads; display_text and clone_for_pending choose the accessor by
 * kind_, so a wrong pairing would throw from std::get. to_string joins the kind's text and the
 * optional cause. A FenroError can only be moved, so clone_for_pending rebuilds one piece by piece
 * when several receivers need it.
 */
#include "fenro_core/error.h"

#include <cerrno>
#include <cstring>

#include "fenro_core/fast.h"

namespace fenro {

namespace {
// EWOULDBLOCK has no case because it equals EAGAIN on Linux, where a second label would not
// compile. UnexpectedEof, InvalidData and WriteZero have no errno here and need with_message.
IoErrorKind kind_of_errno(int code) {
  switch (code) {
    case ENOENT: return IoErrorKind::NotFound;
    case EACCES:
    case EPERM: return IoErrorKind::PermissionDenied;
    case EPIPE: return IoErrorKind::BrokenPipe;
    case EAGAIN: return IoErrorKind::WouldBlock;
    case ETIMEDOUT: return IoErrorKind::TimedOut;
    case EINTR: return IoErrorKind::Interrupted;
    case EINVAL: return IoErrorKind::InvalidInput;
    case ENOMEM: return IoErrorKind::OutOfMemory;
    default: return IoErrorKind::Other;
  }
}
}  // namespace

// `code` must be a nonzero errno: to_string takes 0 as the sign that the error carries a message,
// and here that message is empty.
IoError IoError::from_errno(int code) { return IoError{kind_of_errno(code), code, {}}; }

IoError IoError::with_message(IoErrorKind kind, SmallString message) { return IoError{kind, 0, std::move(message)}; }

std::string IoError::to_string() const {
  if (os_code == 0) return message.str();
  char buf[256];
  // GNU strerror_r returns the text, which may or may not live in buf.
  const char* text = strerror_r(os_code, buf, sizeof buf);
  // ENOENT, for example, gives "No such file or directory (os error 2)".
  return std::string(text) + " (os error " + std::to_string(os_code) + ")";
}

std::string JsonError::to_string() const {
  if (line == 0) return message;
  return message + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

FenroError FenroError::io(IoError e) { return FenroError(Kind::Io, std::move(e)); }
FenroError FenroError::json(JsonError e) { return FenroError(Kind::Json, std::make_unique<JsonError>(std::move(e))); }
FenroError FenroError::json(std::string message, std::uint64_t line, std::uint64_t column) {
  return json(JsonError{std::move(message), line, column});
}
FenroError FenroError::decode(SmallString text) { return FenroError(Kind::Decode, std::move(text)); }
FenroError FenroError::rpc(RpcResponseError e) { return FenroError(Kind::Rpc, std::move(e)); }
FenroError FenroError::protocol(SmallString text) { return FenroError(Kind::Protocol, std::move(text)); }
FenroError FenroError::unexpected_message(SmallString text) {
  return FenroError(Kind::UnexpectedMessage, std::move(text));
}
FenroError FenroError::invalid_handle(SmallString text) { return FenroError(Kind::InvalidHandle, std::move(text)); }
FenroError FenroError::process_closed(std::string_view label) noexcept {
  return FenroError(Kind::ProcessClosed, SmallString::from_static(label));
}
FenroError FenroError::unsupported(std::string_view label) noexcept {
  return FenroError(Kind::Unsupported, SmallString::from_static(label));
}
FenroError FenroError::join(SmallString text) { return FenroError(Kind::Join, std::move(text)); }

FenroError FenroError::timeout(std::string_view what, std::chrono::nanoseconds timeout) {
  // Whole milliseconds of the configured timeout; a negative duration counts as zero.
  unsigned __int128 ns = timeout.count() < 0 ? 0 : static_cast<unsigned __int128>(timeout.count());
  // The division cuts off: 1'999'999 ns is shown as 1 ms, and 999'999 ns as 0 ms.
  auto ms = static_cast<std::uint64_t>(ns / 1'000'000);
  return FenroError(Kind::Timeout, fast::format("{} timed out after {} ms", what, ms));
}

// Takes an rvalue so that it can be chained onto a factory call, and moves the same error out
// again.
FenroError FenroError::with_cause(std::string cause) && {
  set_cause(std::move(cause));
  return std::move(*this);
}

void FenroError::set_cause(std::string cause) {
  // An empty cause changes nothing; a cause set earlier stays.
  if (cause.empty()) return;
  cause_ = std::make_unique<const std::string>(std::move(cause));
}

std::string FenroError::to_string() const {
  std::string text = display_text();
  if (cause_) {
    text += ": ";
    text += *cause_;
  }
  return text;
}

// No default case: each kind names its own prefix, and the return after the switch is reached only
// by a value outside the enum.
std::string FenroError::display_text() const {
  switch (kind_) {
    case Kind::Io: return io_error().to_string();
    case Kind::Json: return json_error().to_string();
    case Kind::Decode: return text().str();
    case Kind::Rpc: {
      const auto& e = rpc_error();
      return "rpc error " + std::to_string(e.code) + ": " + e.message.str();
    }
    case Kind::Protocol: return "protocol error: " + text().str();
    case Kind::UnexpectedMessage: return "unexpected message: " + text().str();
    case Kind::InvalidHandle: return "invalid handle: " + text().str();
    case Kind::ProcessClosed: return "process is closed: " + text().str();
    case Kind::Unsupported: return "unsupported: " + text().str();
    case Kind::Join: return "join error: " + text().str();
    case Kind::Timeout: return "timeout: " + text().str();
  }
  return {};
}

FenroError FenroError::clone_for_pending() const {
  FenroError copy = [&] {
    switch (kind_) {
      // The OS error is rendered now and carried as a message, so the copy keeps its kind and text
      // but has os_code 0.
      case Kind::Io: return io(IoError::with_message(io_error().kind, SmallString(io_error().to_string())));
      // Json and Decode errors reach the waiting requests as Protocol errors, so their text gains
      // the "protocol error: " prefix.
      case Kind::Json: return protocol(SmallString(json_error().to_string()));
      case Kind::Decode: return protocol(text());
      case Kind::Rpc: return rpc(RpcResponseError{rpc_error().code, rpc_error().message, rpc_error().data});
      // Reads text(), so a new kind with another payload type needs a case of its own above.
      default: return FenroError(kind_, text());
    }
  }();
  if (cause_) copy.cause_ = std::make_unique<const std::string>(*cause_);
  return copy;
}

}  // namespace fenro
