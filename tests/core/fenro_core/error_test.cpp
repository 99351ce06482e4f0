/*
 * Pins what an error says and what survives when it is copied for others who wait on the same
 * failure. Display texts are compared whole, so prefix, position and cause are fixed together with
 * their order. The last test follows an error through two nested calls that pass it on with
 * FENRO_TRY.
 */
#include "fenro_core/error.h"

#include <cerrno>
#include <chrono>

#include <gtest/gtest.h>

namespace fenro {
namespace {

using namespace std::chrono_literals;

TEST(FenroError, DisplayTexts) {
  struct Case {
    FenroError error;
    const char* text;
  };
  // The cause goes last, after any position, and an empty cause adds nothing, not even the `: `
  // before it. The data of an rpc error does not show in its text, which is why the two rpc rows
  // read alike.
  Case cases[] = {
      {FenroError::json("missing field `snapshot`"), "missing field `snapshot`"},
      {FenroError::json("expected value", 3, 17), "expected value at line 3 column 17"},
      {FenroError::rpc({-32601, "method not found: x", std::nullopt}), "rpc error -32601: method not found: x"},
      {FenroError::rpc({-32601, "method not found: x", Json{{"a", 1}}}), "rpc error -32601: method not found: x"},
      {FenroError::protocol("bad"), "protocol error: bad"},
      {FenroError::unexpected_message("m"), "unexpected message: m"},
      {FenroError::invalid_handle("h"), "invalid handle: h"},
      {FenroError::process_closed("jsonrpc connection"), "process is closed: jsonrpc connection"},
      {FenroError::unsupported("x"), "unsupported: x"},
      {FenroError::join("jsonrpc reader thread panicked"), "join error: jsonrpc reader thread panicked"},
      {FenroError::decode("Invalid byte 33, offset 0."), "Invalid byte 33, offset 0."},
      // A known cause follows the text of every kind.
      {FenroError::process_closed("msgpack stdout").with_cause("API server exited with status 2"),
       "process is closed: msgpack stdout: API server exited with status 2"},
      {FenroError::io(IoError::from_errno(EPIPE)).with_cause("API server was killed by signal 9"),
       "Broken pipe (os error 32): API server was killed by signal 9"},
      {FenroError::json("missing field `x`", 1, 9).with_cause("the reply"), "missing field `x` at line 1 column 9: the reply"},
      {FenroError::protocol("bad").with_cause(""), "protocol error: bad"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.error.to_string(), c.text);
}

TEST(FenroError, TimeoutUsesWholeMillisecondsOfTheTimeout) {
  // 1999999900 ns is 1999.9999 ms; the fraction is cut off, not rounded up to 2000.
  EXPECT_EQ(FenroError::timeout("msgpack request `release`", 1999999900ns).to_string(),
            "timeout: msgpack request `release` timed out after 1999 ms");
  EXPECT_EQ(FenroError::timeout("x", 0ns).to_string(), "timeout: x timed out after 0 ms");
  // The largest count, 9223372036854775807 ns, must also come out as a plain division by 1000000,
  // without overflowing on the way.
  auto huge = FenroError::timeout("x", std::chrono::nanoseconds::max());
  EXPECT_EQ(huge.to_string(), "timeout: x timed out after 9223372036854 ms");
}

TEST(FenroError, CloneForPending) {
  // A JSON error changes kind when copied: its full display text, position included, becomes the
  // text of a protocol error.
  auto json = FenroError::json("missing field `snapshot`").clone_for_pending();
  EXPECT_EQ(json.kind(), FenroError::Kind::Protocol);
  EXPECT_EQ(json.to_string(), "protocol error: missing field `snapshot`");

  auto json_text = FenroError::json("expected value", 2, 5).clone_for_pending();
  EXPECT_EQ(json_text.to_string(), "protocol error: expected value at line 2 column 5");

  // An I/O error keeps its kind and its mapped error code in the copy, and the original still
  // reads the same afterwards.
  auto io = FenroError::io(IoError::from_errno(EPIPE));
  auto io_copy = io.clone_for_pending();
  EXPECT_EQ(io_copy.kind(), FenroError::Kind::Io);
  EXPECT_EQ(io_copy.io_error().kind, IoErrorKind::BrokenPipe);
  EXPECT_EQ(io_copy.to_string(), io.to_string());
  EXPECT_EQ(io.to_string(), "Broken pipe (os error 32)");

  auto rpc = FenroError::rpc({-32603, "boom", Json{{"k", {1, 2}}}}).clone_for_pending();
  ASSERT_EQ(rpc.kind(), FenroError::Kind::Rpc);
  EXPECT_EQ(rpc.rpc_error().data, (Json{{"k", {1, 2}}}));

  auto closed = FenroError::process_closed("jsonrpc connection").clone_for_pending();
  EXPECT_EQ(closed.to_string(), "process is closed: jsonrpc connection");
  EXPECT_TRUE(closed.text().is_static());

  // Every waiter learns the cause too, whatever the kind becomes.
  for (FenroError* e : {&io, &closed}) e->set_cause("API server exited with status 2");
  // `io_copy` was taken before the cause was set, so fresh copies are made to see it.
  EXPECT_EQ(io.clone_for_pending().to_string(), "Broken pipe (os error 32): API server exited with status 2");
  EXPECT_EQ(closed.clone_for_pending().to_string(), "process is closed: jsonrpc connection: API server exited with status 2");
  // The position is folded into the protocol text first and the cause still follows it.
  EXPECT_EQ(FenroError::json("bad", 2, 5).with_cause("c").clone_for_pending().to_string(),
            "protocol error: bad at line 2 column 5: c");
}

Result<int> half(int x) {
  if (x % 2) return FenroError::protocol("odd");
  return x / 2;
}
Result<int> quarter(int x) {
  FENRO_TRY(int h, half(x));
  FENRO_TRY(int q, half(h));
  return q;
}

TEST(Result, PropagatesTheFirstError) {
  EXPECT_EQ(*quarter(8), 2);
  // half(6) gives 3, then half(3) fails, so the error comes from the second FENRO_TRY and `return
  // q` is not reached.
  auto r = quarter(6);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().to_string(), "protocol error: odd");
}

}  // namespace
}  // namespace fenro
