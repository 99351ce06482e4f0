/*
 * Drives the msgpack tuple codec over real pipes, comparing both the bytes on the wire and the
 * exact error texts. A frame is the marker 93, a type, a method bin and a payload bin. write_tuple
 * sends it through an FdWriter and read_tuple takes it back through an FdReader. Small frames are
 * written first and read afterwards on one thread; payloads larger than a pipe holds need a writer
 * thread beside the reader. A reader sees the end of the stream only once the write end is closed,
 * so the order of resets and scopes matters.
 */
#include "fenro_client/api/msgpack_codec.h"

#include <unistd.h>

#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "support/fake_server.h"
#include "support/pipe.h"

namespace fenro {
namespace {

using test::hex;
using test::Pipe;

// The span points into the caller's characters and owns nothing, so a temporary string is usable
// only within the same full expression.
std::span<const std::uint8_t> bytes(std::string_view s) { return as_bytes(s); }

// What one write_tuple puts on the pipe, as hex.
std::string written(std::string_view method, const std::string& payload) {
  Pipe p;
  {
    // The writer takes over the write end and closes it at the end of this scope, so the drain
    // below finds an end to the stream.
    FdWriter w(std::move(p.write_end));
    Status s = msgpack_codec::write_tuple(w, 1, bytes(method), bytes(payload));
    EXPECT_TRUE(s.ok()) << s.error().to_string();
  }
  return hex(p.drain());
}

TEST(MsgpackCodecTest, WritesTheSmallestBinHeaders) {
  EXPECT_EQ(written("initialize", "null"), "9301c40a" + hex("initialize") + "c404" + hex("null"));
  // With the method "m" the frame starts 93 01 c4 01 6d, five bytes or ten hex digits, so offset
  // 10 is where the payload's header begins. The lengths sit on the edges: 255 still fits c4 with
  // one length byte, 256 needs c5 with two, and 65536 needs c6 with four.
  EXPECT_EQ(written("m", "").substr(0, 10), "9301c4016d");
  EXPECT_EQ(written("m", "").substr(10), "c400");
  EXPECT_EQ(written("m", std::string(255, 'a')).substr(10, 4), "c4ff");
  EXPECT_EQ(written("m", std::string(256, 'a')).substr(10, 6), "c50100");
  EXPECT_EQ(written("m", std::string(65536, 'a')).substr(10, 10), "c600010000");
}

// Found by fuzzing: a type above 0x7F was written as a bare byte, which no reader takes for a
// type, and an empty bin from an empty vector handed memcpy a null pointer.
TEST(MsgpackCodecTest, WritesWhatItsReaderReads) {
  Pipe p;
  {
    FdWriter w(std::move(p.write_end));
    ASSERT_TRUE(msgpack_codec::write_tuple(w, 0xC0, bytes("m"), Bytes{}).ok());
    ASSERT_TRUE(msgpack_codec::write_tuple(w, 0x7F, Bytes{}, bytes("x")).ok());
  }
  std::string raw = p.drain();
  // Type 0xC0 takes the two bytes cc c0, while 0x7F is the largest that goes out as itself. An
  // empty method or payload still has its header c4 00.
  EXPECT_EQ(hex(raw), "93ccc0c4016dc400" "937fc400c40178");
  Pipe q;
  q.write(raw);
  q.write_end.reset();
  FdReader r(std::move(q.read_end));
  for (std::uint8_t type : {0xC0, 0x7F}) {
    auto t = msgpack_codec::read_tuple(r);
    ASSERT_TRUE(t.ok()) << t.error().to_string();
    EXPECT_EQ(t->type, type);
  }
}

Result<MsgpackTuple> read_from(const std::string& raw) {
  Pipe p;
  p.write(raw);
  // Closing the write end first turns a frame that is cut short into an error; with it open,
  // read_tuple would wait for the rest.
  p.write_end.reset();
  FdReader r(std::move(p.read_end));
  return msgpack_codec::read_tuple(r);
}

TEST(MsgpackCodecTest, ReadsFramesAndNamesWhatIsWrong) {
  // Inputs holding zero bytes carry an explicit length, because a plain literal would end at the
  // first zero. In the size case 0x20000001 is 536870913, one over the limit, and it stands in the
  // method's place, so both bins are bounded. No body follows it, so the size must be refused
  // before any body is read.
  struct Case {
    std::string raw;
    std::string expected;
  } cases[] = {
      {"\x93\x04\xc4\x01m\xc4\x02ok", "type 4 m ok"},
      {std::string("\x93\xcc\x04\xc5\x00\x01m\xc6\x00\x00\x00\x00", 13), "type 4 m "},  // uint8 type, wide headers, empty bin
      {"\x93\xcd\x04", "protocol error: expected uint8 marker, got cd"},
      {"\x0a", "protocol error: expected tuple marker, got a"},
      {"\x93\x04\x92", "protocol error: expected bin marker, got 92"},
      {std::string("\x93\x04\xc6\x20\x00\x00\x01", 7),
       "protocol error: msgpack bin is too large: 536870913 bytes exceeds 536870912 byte safety limit"},
      {"", "process is closed: msgpack stdout"},  // at a frame boundary
      {"\x93\x04\xc4\x05mm", "process is closed: msgpack stdout"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(hex(c.raw));
    auto t = read_from(c.raw);
    std::string got = t.ok() ? "type " + std::to_string(t->type) + " " + std::string(t->method.begin(), t->method.end()) +
                                   " " + std::string(t->payload.begin(), t->payload.end())
                             : t.error().to_string();
    EXPECT_EQ(got, c.expected);
  }
}

// Resident memory of this process, in bytes.
std::size_t resident_bytes() {
  std::ifstream statm("/proc/self/statm");
  // statm counts in pages: the first field is the total size and the second the resident part,
  // hence the multiplication by the page size.
  std::size_t pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// The payload buffer grows with what arrives: a server that announces the largest bin and
// then dies costs the client one chunk, and a payload of several chunks arrives whole.
TEST(MsgpackCodecTest, ABinBufferGrowsWithTheBytesThatArrive) {
  const std::size_t before = resident_bytes();
  // The announced 0x20000000 is exactly the 512 MiB limit, so the length is accepted and the
  // failure comes from the stream ending after "abc". A buffer filled to the announced size up
  // front would break the 64 MiB bound below.
  auto t = read_from(std::string("\x93\x04\xc4\x01m\xc6\x20\x00\x00\x00", 10) + "abc");
  ASSERT_FALSE(t.ok());
  EXPECT_EQ(t.error().to_string(), "process is closed: msgpack stdout");
  EXPECT_LT(resident_bytes(), before + (std::size_t{64} << 20));

  std::string payload((std::size_t{3} << 20) + 7, 'x');
  // A changing letter every 4093 bytes makes a lost, repeated or swapped chunk show up, which a
  // payload of equal bytes would hide.
  for (std::size_t i = 0; i < payload.size(); i += 4093) payload[i] = static_cast<char>('a' + i % 26);
  Pipe p;
  FdWriter w(std::move(p.write_end));
  std::thread writer([&] {
    ASSERT_TRUE(msgpack_codec::write_tuple(w, 4, bytes("m"), bytes(payload)).ok());
    ASSERT_TRUE(w.flush().ok());
    w.close();
  });
  FdReader r(std::move(p.read_end));
  auto big = msgpack_codec::read_tuple(r);
  // The join comes before the assertions, since a failing ASSERT returns from the test and
  // destroying a joinable thread ends the process.
  writer.join();
  ASSERT_TRUE(big.ok()) << big.error().to_string();
  EXPECT_EQ(std::string(big->payload.begin(), big->payload.end()), payload);
}

// A refused frame must leave nothing behind, or the next frame would carry its first bytes.
TEST(MsgpackCodecTest, ARefusedFrameWritesNothingAndTheNextOneIsClean) {
  Pipe p;
  FdWriter w(std::move(p.write_end));
  Status s = msgpack_codec::write_tuple(w, 1, bytes("m"), bytes("12345678"), 4);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().to_string(), "protocol error: msgpack bin is too large: 8 bytes exceeds 4 byte safety limit");
  EXPECT_EQ(w.buffered(), 0u);
  // Nothing flushes after this call and the writer stays open, so the frame must be on the pipe
  // when write_tuple returns, or the read below would block.
  ASSERT_TRUE(msgpack_codec::write_tuple(w, 1, bytes("m"), bytes("ok"), 4).ok());
  FdReader r(std::move(p.read_end));
  auto t = msgpack_codec::read_tuple(r);
  ASSERT_TRUE(t.ok());
  EXPECT_EQ(std::string(t->payload.begin(), t->payload.end()), "ok");
  EXPECT_EQ(r.buffered(), 0u);

  // The real limit, one byte over.
  std::vector<std::uint8_t> over(msgpack_codec::kBinLimit + 1);
  // Nobody reads the pipe now, so sending this payload would fill it and block. The refusal has to
  // come before the first byte goes out.
  s = msgpack_codec::write_tuple(w, 1, bytes("m"), over);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().to_string(),
            "protocol error: msgpack bin is too large: 536870913 bytes exceeds 536870912 byte safety limit");
  EXPECT_EQ(w.buffered(), 0u);
}

TEST(MsgpackCodecTest, ABinOfExactlyTheLimitGoesBothWays) {
  test::ignore_sigpipe();
  Pipe p;
  std::vector<std::uint8_t> payload(msgpack_codec::kBinLimit, 'y');
  // The lambda is mutable so that it can move the descriptor out of its capture. The writer then
  // lives and closes within the thread.
  std::thread writer([&, fd = std::move(p.write_end)]() mutable {
    FdWriter w(std::move(fd));
    Status s = msgpack_codec::write_tuple(w, 4, bytes("m"), payload);
    EXPECT_TRUE(s.ok()) << s.error().to_string();
  });
  FdReader r(std::move(p.read_end));
  auto t = msgpack_codec::read_tuple(r);
  writer.join();
  ASSERT_TRUE(t.ok()) << t.error().to_string();
  EXPECT_EQ(t->payload.size(), msgpack_codec::kBinLimit);
  EXPECT_EQ(t->payload.back(), 'y');
}

TEST(MsgpackCodecTest, WritingToAGoneReaderIsAClosedStdin) {
  test::ignore_sigpipe();
  Pipe p;
  // With the read end closed and SIGPIPE ignored, the write fails with an error code instead of
  // killing the test process. The codec reports that as a closed stdin, the server's side of this
  // pipe.
  p.read_end.reset();
  FdWriter w(std::move(p.write_end));
  Status s = msgpack_codec::write_tuple(w, 1, bytes("m"), bytes("null"));
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().to_string(), "process is closed: msgpack stdin");
}

}  // namespace
}  // namespace fenro
