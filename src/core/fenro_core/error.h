#pragma once
// FenroError, the one error type of the system, and Result<T>, a value or a FenroError.
#include <cassert>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "fenro_core/rpc.h"
#include "fenro_core/small_string.h"

namespace fenro {

// What kind of I/O failure happened, independent of the platform's numbers.
enum class IoErrorKind : std::uint8_t {
  NotFound,
  PermissionDenied,
  BrokenPipe,
  UnexpectedEof,
  WouldBlock,
  TimedOut,
  Interrupted,
  InvalidInput,
  InvalidData,
  WriteZero,
  OutOfMemory,
  Other,
};

struct IoError {
  IoErrorKind kind = IoErrorKind::Other;
  int os_code = 0;      // the errno value, 0 when the error carries a message instead
  SmallString message;  // used when os_code is 0

  static IoError from_errno(int code);
  static IoError with_message(IoErrorKind kind, SmallString message);
  // "{description} (os error {code})" for a system error, otherwise the message.
  std::string to_string() const;
};

struct JsonError {
  std::string message;
  std::uint64_t line = 0;  // 0 when the input was a JSON value, not text
  std::uint64_t column = 0;
  std::string to_string() const;
};

class [[nodiscard]] FenroError {
 public:
  enum class Kind : std::uint8_t {
    Io,
    Json,
    Decode,
    Rpc,
    Protocol,
    UnexpectedMessage,
    InvalidHandle,
    ProcessClosed,
    Unsupported,
    Join,
    Timeout,
  };

  static FenroError io(IoError e);
  static FenroError json(JsonError e);
  static FenroError json(std::string message, std::uint64_t line = 0, std::uint64_t column = 0);
  static FenroError decode(SmallString text);
  static FenroError rpc(RpcResponseError e);
  static FenroError protocol(SmallString text);
  static FenroError unexpected_message(SmallString text);
  static FenroError invalid_handle(SmallString text);
  // `label` must be static text: it is referenced, never copied.
  static FenroError process_closed(std::string_view label) noexcept;
  static FenroError unsupported(std::string_view label) noexcept;
  static FenroError join(SmallString text);
  // "{what} timed out after {ms} ms" with the whole milliseconds of `timeout`.
  static FenroError timeout(std::string_view what, std::chrono::nanoseconds timeout);

  FenroError(FenroError&&) noexcept = default;
  FenroError& operator=(FenroError&&) noexcept = default;
  FenroError(const FenroError&) = delete;
  FenroError& operator=(const FenroError&) = delete;

  Kind kind() const noexcept { return kind_; }
  // The display text: what JavaScript sees as the error's message.
  std::string to_string() const;
  // The independent copy handed to every waiting request when a transport fails (the cause
  // included).
  FenroError clone_for_pending() const;

  // What brought the failure about, when it is known and the text alone does not say it (the
  // server exited, the client stopped it): shown after the display text, "{text}: {cause}".
  // Kind and payload stay as they are, so code that looks at them sees the same error.
  FenroError with_cause(std::string cause) &&;
  void set_cause(std::string cause);
  const std::string* cause() const noexcept { return cause_.get(); }

  // Payload access; each is valid only for its kind.
  const IoError& io_error() const { return std::get<IoError>(payload_); }
  const JsonError& json_error() const { return *std::get<std::unique_ptr<JsonError>>(payload_); }
  const RpcResponseError& rpc_error() const { return std::get<RpcResponseError>(payload_); }
  // The carried text of the text kinds (Decode, Protocol, UnexpectedMessage, InvalidHandle,
  // ProcessClosed, Unsupported, Join, Timeout).
  const SmallString& text() const { return std::get<SmallString>(payload_); }

 private:
  using Payload = std::variant<IoError, std::unique_ptr<JsonError>, RpcResponseError, SmallString>;
  FenroError(Kind kind, Payload payload) : kind_(kind), payload_(std::move(payload)) {}
  std::string display_text() const;  // without the cause

  Kind kind_;
  Payload payload_;
  std::unique_ptr<const std::string> cause_;  // most errors have none
};

// A value or a FenroError.
template <class T>
class [[nodiscard]] Result {
 public:
  using value_type = T;
  // Two forms rather than one by value: a by-value parameter moves a large record twice.
  Result(T&& value) : v_(std::in_place_index<0>, std::move(value)) {}       // NOLINT
  Result(const T& value) : v_(std::in_place_index<0>, value) {}            // NOLINT
  template <class U>
    requires(std::is_constructible_v<T, U &&> && !std::is_same_v<std::remove_cvref_t<U>, T> &&
             !std::is_same_v<std::remove_cvref_t<U>, FenroError> && !std::is_same_v<std::remove_cvref_t<U>, Result>)
  Result(U&& value) : v_(std::in_place_index<0>, T(std::forward<U>(value))) {}  // NOLINT
  Result(FenroError error) : v_(std::in_place_index<1>, std::move(error)) {}  // NOLINT

  bool ok() const noexcept { return v_.index() == 0; }
  explicit operator bool() const noexcept { return ok(); }

  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  FenroError& error() & { return std::get<1>(v_); }
  const FenroError& error() const& { return std::get<1>(v_); }
  FenroError&& error() && { return std::get<1>(std::move(v_)); }

 private:
  std::variant<T, FenroError> v_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  using value_type = void;
  Result() = default;
  Result(FenroError error) : error_(std::make_unique<FenroError>(std::move(error))) {}  // NOLINT

  bool ok() const noexcept { return !error_; }
  explicit operator bool() const noexcept { return ok(); }
  void value() const { assert(ok()); }
  FenroError& error() & { return *error_; }
  const FenroError& error() const& { return *error_; }
  FenroError&& error() && { return std::move(*error_); }

 private:
  std::unique_ptr<FenroError> error_;
};

using Status = Result<void>;

}  // namespace fenro

// Propagates the error of a Result expression, or binds its value:
//   FENRO_TRY(auto v, read_thing(x));
#define FENRO_CONCAT_INNER(a, b) a##b
#define FENRO_CONCAT(a, b) FENRO_CONCAT_INNER(a, b)
#define FENRO_TRY_IMPL(tmp, decl, expr) \
  auto tmp = (expr);                    \
  if (!tmp.ok()) return std::move(tmp).error(); \
  decl = std::move(tmp).value()
#define FENRO_TRY(decl, expr) FENRO_TRY_IMPL(FENRO_CONCAT(fenro_try_, __LINE__), decl, expr)
// For Result<void> expressions.
#define FENRO_TRY_STATUS(expr)                                         \
  do {                                                                 \
    auto fenro_status_ = (expr);                                       \
    if (!fenro_status_.ok()) return std::move(fenro_status_).error(); \
  } while (0)
