// MessagePack tuple reading over an arbitrary byte stream, through buffers of every size and
// under a size limit taken from the input: the tuples read are exactly those a plain scan
// finds, and what is read writes back to a stream that reads as the same tuples.
#include <optional>
#include <vector>

#include "fenro_client/api/msgpack_codec.h"
#include "fenro_runtime/fd_io.h"
#include "fuzz_io.h"

namespace {

using fenro::Bytes;
using fenro::MsgpackTuple;
using fenro::fuzz::check;

// The plain scan: one tuple at `pos`, or nothing when the stream does not hold one there.
struct Scan {
  std::string_view s;
  std::size_t pos = 0;
  std::size_t limit;
  bool failed = false;

  std::optional<std::uint8_t> byte() {
    if (pos >= s.size()) return std::nullopt;
    return static_cast<std::uint8_t>(s[pos++]);
  }
  std::optional<Bytes> bin() {
    auto marker = byte();
    if (!marker) return std::nullopt;
    int width = *marker == 0xC4 ? 1 : *marker == 0xC5 ? 2 : *marker == 0xC6 ? 4 : 0;
    if (width == 0) return std::nullopt;
    std::size_t n = 0;
    for (int i = 0; i < width; ++i) {
      auto b = byte();
      if (!b) return std::nullopt;
      n = (n << 8) | *b;
    }
    if (n > limit || n > s.size() - pos) return std::nullopt;
    Bytes out(s.begin() + static_cast<std::ptrdiff_t>(pos), s.begin() + static_cast<std::ptrdiff_t>(pos + n));
    pos += n;
    return out;
  }
  std::optional<MsgpackTuple> tuple() {
    auto marker = byte();
    if (!marker || *marker != 0x93) return std::nullopt;
    auto type = byte();
    if (!type) return std::nullopt;
    MsgpackTuple t;
    if (*type <= 0x7F) {
      t.type = *type;
    } else if (*type == 0xCC) {
      auto v = byte();
      if (!v) return std::nullopt;
      t.type = *v;
    } else {
      return std::nullopt;
    }
    auto method = bin();
    if (!method) return std::nullopt;
    auto payload = bin();
    if (!payload) return std::nullopt;
    t.method = std::move(*method);
    t.payload = std::move(*payload);
    return t;
  }
};

bool same(const MsgpackTuple& a, const MsgpackTuple& b) {
  return a.type == b.type && a.method == b.method && a.payload == b.payload;
}

}  // namespace

FENRO_FUZZ_TARGET(msgpack) {
  fenro::fuzz::Input in(data, size);
  std::size_t capacity = fenro::fuzz::buffer_capacity(in.byte(), fenro::kFdBufferSize);
  std::uint8_t limit_byte = in.byte();
  std::size_t limit = limit_byte == 0 ? fenro::msgpack_codec::kBinLimit : std::size_t{limit_byte} * 4;
  std::string_view stream = in.take_rest();

  fenro::FdReader reader(fenro::fuzz::bytes_fd(stream), capacity);
  Scan scan{stream, 0, limit};
  std::vector<MsgpackTuple> tuples;
  for (;;) {
    fenro::Result<MsgpackTuple> t = fenro::msgpack_codec::read_tuple(reader, limit);
    std::optional<MsgpackTuple> expected = scan.tuple();
    if (!expected) {
      check(!t.ok(), "a tuple the scan does not find is refused");
      auto kind = t.error().kind();
      check(kind == fenro::FenroError::Kind::Protocol || kind == fenro::FenroError::Kind::ProcessClosed,
            "tuple error kind");
      break;
    }
    check(t.ok(), "a tuple the scan finds reads");
    check(same(*t, *expected), "the tuple read is the one in the stream");
    tuples.push_back(std::move(*t));
  }

  // Written back (under the same limit, which every tuple read keeps) and read again.
  fenro::UniqueFd out = fenro::fuzz::bytes_fd(std::string_view());
  {
    fenro::FdWriter writer(fenro::UniqueFd(::dup(out.get())));
    for (const MsgpackTuple& t : tuples) {
      check(fenro::msgpack_codec::write_tuple(writer, t.type, t.method, t.payload, limit).ok(), "a tuple read writes");
    }
  }
  check(::lseek(out.get(), 0, SEEK_SET) == 0, "lseek");
  fenro::FdReader back(std::move(out), capacity);
  for (const MsgpackTuple& t : tuples) {
    fenro::Result<MsgpackTuple> again = fenro::msgpack_codec::read_tuple(back, limit);
    check(again.ok() && same(*again, t), "a written tuple reads the same");
  }
  return 0;
}
