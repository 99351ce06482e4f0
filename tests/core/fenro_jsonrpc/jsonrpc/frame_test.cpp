/*
 * Checks that frames, meaning header lines and then a body of the declared length, are parsed,
 * read and written correctly. The header parser gets plain strings, while reading and writing go
 * through real pipes. The small reading tests fill a pipe, close its write end and compare what
 * frame::read_frame makes of the bytes; the table of written messages compares the drained bytes
 * instead. Results and errors are both turned into text, so one comparison serves either outcome.
 */
#include "fenro_jsonrpc/jsonrpc/frame.h"


#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/fake_server.h"
#include "support/pipe.h"

namespace fenro {
namespace {

using test::Pipe;

// The "ok: " prefix keeps a body apart from an error with the same wording, and lets an empty body
// show as "ok: ".
std::string error_text(const Result<frame::Body>& r) { return r.ok() ? "ok: " + std::string(r->view()) : r.error().to_string(); }

// The first Content-Length line decides: 7 before 9 gives 7, and an invalid first value is an
// error even if a valid line follows. Once surrounding spaces and tabs are gone the value must be
// decimal digits, up to 18446744073709551615, the largest 64-bit number.
TEST(FrameTest, ParseContentLength) {
  struct Case {
    std::string block;
    std::string expected;  // the length, or the error text
  } cases[] = {
      {"Content-Length: 5\r\n\r\n", "5"},
      {"content-length:5\r\n\r\n", "5"},
      {"CONTENT-LENGTH: \t 12 \t\r\n\r\n", "12"},
      {"Content-Type: x\r\nContent-Length: 3\r\nX-After: y\r\n\r\n", "3"},
      {"no colon here\r\nContent-Length: 4\r\n\r\n", "4"},
      {"Content-Length: 7\r\nContent-Length: 9\r\n\r\n", "7"},
      {"Content-Length: x\r\nContent-Length: 9\r\n\r\n", "protocol error: invalid Content-Length"},
      {"Content-Length: 007\r\n\r\n", "7"},
      {"Content-Length: +5\r\n\r\n", "protocol error: invalid Content-Length"},
      {"Content-Length: 5 5\r\n\r\n", "protocol error: invalid Content-Length"},
      {"Content-Length: 0x10\r\n\r\n", "protocol error: invalid Content-Length"},
      {"Content-Length: -1\r\n\r\n", "protocol error: invalid Content-Length"},
      {"Content-Length:\r\n\r\n", "protocol error: empty Content-Length"},
      {"Content-Length: 18446744073709551615\r\n\r\n", "18446744073709551615"},
      {"Content-Length: 18446744073709551616\r\n\r\n", "protocol error: Content-Length overflow"},
      {"Content-Type: x\r\n\r\n", "protocol error: missing Content-Length"},
      {"Content-Length\v: 5\r\n\r\n", "protocol error: missing Content-Length"},  // 0x0B is no whitespace
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.block);
    auto r = frame::parse_content_length(c.block);
    EXPECT_EQ(r.ok() ? std::to_string(*r) : r.error().to_string(), c.expected);
  }
}

TEST(FrameTest, ReadsFramesExactlyWhateverTheReadSizes) {
  const std::string stream = "Content-Length: 2\r\n\r\n{}Content-Length: 3\r\nX: y\r\n\r\n[1]";
  // At capacity 1 the header terminator arrives in pieces, so it must be recognised across reads.
  for (std::size_t capacity : {std::size_t{1}, std::size_t{7}, kFdBufferSize}) {
    SCOPED_TRACE(capacity);
    Pipe p;
    p.write(stream);
    // With the write end closed, the third read_frame meets end of file; an open one would leave
    // it blocked.
    p.write_end.reset();
    FdReader reader(std::move(p.read_end), capacity);
    EXPECT_EQ(error_text(frame::read_frame(reader)), "ok: {}");
    if (capacity == kFdBufferSize) {
      // The stream has 53 bytes and the first frame takes 19 + 2 + 2 of them, which leaves the 30
      // of the second frame.
      EXPECT_EQ(reader.buffered(), stream.size() - 23);  // one read took both
    }
    EXPECT_EQ(error_text(frame::read_frame(reader)), "ok: [1]");
    EXPECT_EQ(error_text(frame::read_frame(reader)), "process is closed: jsonrpc reader");
  }
}

TEST(FrameTest, EndsAndFaults) {
  std::string pad(16384 - 19, 'a');  // 19 bytes of "Content-Length: 2\r\n" before it
  struct Case {
    std::string bytes;
    std::string expected;
  } cases[] = {
      {"", "process is closed: jsonrpc reader"},
      {"Content-Length: 5\r\n", "process is closed: jsonrpc reader"},
      {"Content-Length: 5\n\n{}", "process is closed: jsonrpc reader"},  // bare line feeds end nothing
      {"Content-Length: 5\r\n\r\n{}", "failed to fill whole buffer"},
      {"Content-Length: 0\r\n\r\n", "ok: "},
      {"Content-Length: 2\r\n" + pad, "process is closed: jsonrpc reader"},  // 16384 bytes: still waiting
      {"Content-Length: 2\r\n" + pad + "a", "protocol error: jsonrpc header is too large"},
      // The terminator arrives in the read that takes the block past 16384 bytes: accepted.
      {"Content-Length: 2\r\n" + pad + "\r\n\r\n{}", "ok: {}"},
      {"Content-Length: 536870913\r\n\r\n",
       "protocol error: jsonrpc body is too large: 536870913 bytes exceeds 536870912 byte safety limit"},
      {"Content-Length: 18446744073709551615\r\n\r\n",
       "protocol error: jsonrpc body is too large: 18446744073709551615 bytes exceeds 536870912 byte safety limit"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes.substr(0, 40));
    Pipe p;
    // Nothing reads yet and there is no second thread, so each case has to fit in the pipe's own
    // buffer. The longest is 16390 bytes.
    p.write(c.bytes);
    p.write_end.reset();
    FdReader reader(std::move(p.read_end));
    // The two oversized lengths come without any body, so their errors show that the limit is
    // checked before the body is read.
    EXPECT_EQ(error_text(frame::read_frame(reader)), c.expected);
  }
}

// The largest body allowed: one allocation of the exact size, most of it read straight from
// the pipe.
TEST(FrameTest, AcceptsABodyOfExactlyTheLimit) {
  test::ignore_sigpipe();
  Pipe p;
  std::thread writer([fd = std::move(p.write_end)]() mutable {
    std::string header = "Content-Length: 536870912\r\n\r\n";
    std::string chunk(1 << 20, 'x');
    std::string first = header + chunk.substr(0, 1000);
    (void)!::write(fd.get(), first.data(), first.size());
    std::size_t left = 536870912 - 1000;
    while (left > 0) {
      std::size_t n = std::min(left, chunk.size());
      ssize_t w = ::write(fd.get(), chunk.data(), n);
      if (w <= 0) break;
      // A write may take fewer bytes than asked, so just the accepted count comes off. Starting
      // again at the front of the chunk is harmless because all its bytes are equal.
      left -= static_cast<std::size_t>(w);
    }
  });
  FdReader reader(std::move(p.read_end));
  auto body = frame::read_frame(reader);
  // Joined before the assertion: ASSERT_TRUE returns on failure, and destroying a joinable
  // std::thread terminates the program.
  writer.join();
  ASSERT_TRUE(body.ok()) << body.error().to_string();
  EXPECT_EQ(body->size(), 536870912u);
  EXPECT_EQ(body->view().substr(536870900), std::string(12, 'x'));
}

TEST(FrameTest, WritesOneHeaderLineAndCompactBody) {
  RawMessage init;
  init.id = RequestId::integer(1);
  init.method = SmallString("initialize");
  // A null value is still a value, so params is written as null, whereas the bare message leaves
  // the member out.
  init.params = Json();
  RawMessage bare;
  RawMessage response;
  response.id = RequestId::string(SmallString("api1"));
  response.error = RpcResponseError{-32601, SmallString("method not found: readFile"), Json{{"b", 1}, {"a", 2}}};
  struct Case {
    const RawMessage* m;
    std::string expected;
  } cases[] = {
      {&init, "Content-Length: 60\r\n\r\n{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"initialize\",\"params\":null}"},
      {&bare, "Content-Length: 17\r\n\r\n{\"jsonrpc\":\"2.0\"}"},
      {&response,
       "Content-Length: 113\r\n\r\n{\"jsonrpc\":\"2.0\",\"id\":\"api1\",\"error\":{\"code\":-32601,\"message\":\"method not found: "
       "readFile\",\"data\":{\"a\":2,\"b\":1}}}"},
  };
  for (const auto& c : cases) {
    Pipe p;
    {
      // The inner scope destroys the writer, which took over the write end, before the pipe is
      // drained; a pipe reports end of file once no write end is open.
      FdWriter writer(std::move(p.write_end));
      ASSERT_TRUE(frame::write_frame(*c.m, writer).ok());
      EXPECT_EQ(writer.buffered(), 0u);  // flushed
    }
    EXPECT_EQ(p.drain(), c.expected);
  }
}

TEST(FrameTest, WritingToAClosedPipeIsAnIoError) {
  // By default SIGPIPE would kill the process before write could return its error.
  test::ignore_sigpipe();
  Pipe p;
  p.read_end.reset();
  FdWriter writer(std::move(p.write_end));
  Status s = frame::write_frame(RawMessage{}, writer);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().to_string(), "Broken pipe (os error 32)");
}

}  // namespace
}  // namespace fenro
