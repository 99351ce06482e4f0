/*
 * Reads and writes three-element msgpack tuples of a small type number and two binary blobs,
 * method and payload, over file descriptors. Writing checks both sizes before the first byte goes
 * out and flushes once at the end; reading takes the same parts in the same order and checks each
 * announced length before allocating. A broken pipe or early end of stream becomes a
 * process-closed error, while malformed markers and oversized blobs become protocol errors.
 * Nothing here rewinds, so after a failure partway the stream is no longer at a message boundary.
 */
#include "fenro_client/api/msgpack_codec.h"

#include <algorithm>
#include <cerrno>
#include <new>

#include "fenro_core/fast.h"

namespace fenro::msgpack_codec {

namespace {

// Has no prefix or leading zero: 0xC4 gives "c4" and 0x0A gives "a".
SmallString hex(std::uint8_t b) {
  static constexpr char kDigits[] = "0123456789abcdef";
  SmallString out;
  if (b >= 16) out.push_back(kDigits[b >> 4]);
  out.push_back(kDigits[b & 15]);
  return out;
}

FenroError too_large(std::size_t n, std::size_t limit) {
  return FenroError::protocol(fast::compact_format("msgpack bin is too large: {} bytes exceeds {} byte safety limit", n, limit));
}

// Must use the same bounds as put_header, or stale or missing header bytes would be sent: 255
// takes 2 bytes, 256 takes 3 and 65536 takes 5.
std::size_t header_size(std::size_t n) { return n <= 0xFF ? 2 : n <= 0xFFFF ? 3 : 5; }

// Picks the shortest bin form and stores the length big-endian, as msgpack requires: 300 becomes
// C5 01 2C.
void put_header(std::uint8_t* out, std::size_t n) {
  if (n <= 0xFF) {
    out[0] = 0xC4;
    out[1] = static_cast<std::uint8_t>(n);
  } else if (n <= 0xFFFF) {
    out[0] = 0xC5;
    out[1] = static_cast<std::uint8_t>(n >> 8);
    out[2] = static_cast<std::uint8_t>(n);
  } else {
    out[0] = 0xC6;
    out[1] = static_cast<std::uint8_t>(n >> 24);
    out[2] = static_cast<std::uint8_t>(n >> 16);
    out[3] = static_cast<std::uint8_t>(n >> 8);
    out[4] = static_cast<std::uint8_t>(n);
  }
}

// Expects the caller to have checked the size limit, and doesn't flush.
Status write_checked(FdWriter& writer, std::span<const std::uint8_t> bytes) {
  std::uint8_t header[5];
  put_header(header, bytes.size());
  Status s = writer.write_all({header, header_size(bytes.size())});
  if (s.ok()) s = writer.write_all(bytes);
  if (!s.ok()) return map_write_error(std::move(s).error());
  return {};
}

Result<std::uint8_t> read_byte(FdReader& reader) {
  std::uint8_t b = 0;
  FENRO_TRY_STATUS(read_exact(reader, {&b, 1}));
  return b;
}

}  // namespace

FenroError map_write_error(FenroError error) {
  if (error.kind() == FenroError::Kind::Io) {
    const IoError& io = error.io_error();
    // Both the portable kind and the raw codes are tested, so a vanished peer is recognised either
    // way; other errors keep their detail.
    if (io.kind == IoErrorKind::BrokenPipe || io.os_code == EPIPE || io.os_code == ECONNRESET) {
      return FenroError::process_closed("msgpack stdin");
    }
  }
  return error;
}

Status write_bin(FdWriter& writer, std::span<const std::uint8_t> bytes, std::size_t limit) {
  if (bytes.size() > limit) return too_large(bytes.size(), limit);
  return write_checked(writer, bytes);
}

Status write_tuple(FdWriter& writer, std::uint8_t type, std::span<const std::uint8_t> method,
                   std::span<const std::uint8_t> payload, std::size_t limit) {
  // Both limits are tested before anything is written, so a payload that is too large can't leave
  // half a tuple on the stream.
  if (method.size() > limit) return too_large(method.size(), limit);
  if (payload.size() > limit) return too_large(payload.size(), limit);
  // A type above 0x7F is no positive fixint: it takes the uint8 marker, as the reader expects.
  const std::uint8_t head[3] = {0x93, type <= 0x7F ? type : std::uint8_t{0xCC}, type};
  // Type 5 sends 93 05, and type 200 sends 93 CC C8; in the short form the third array byte is
  // left out.
  Status s = writer.write_all({head, type <= 0x7F ? std::size_t{2} : std::size_t{3}});
  if (!s.ok()) return map_write_error(std::move(s).error());
  FENRO_TRY_STATUS(write_checked(writer, method));
  FENRO_TRY_STATUS(write_checked(writer, payload));
  Status flushed = writer.flush();
  if (!flushed.ok()) return map_write_error(std::move(flushed).error());
  return {};
}

Status read_exact(FdReader& reader, std::span<std::uint8_t> out) {
  Status s = reader.read_exact(out);
  if (!s.ok()) {
    const FenroError& e = s.error();
    // Covers an end in the middle of a message as well as one before its first byte.
    if (e.kind() == FenroError::Kind::Io && e.io_error().kind == IoErrorKind::UnexpectedEof) {
      return FenroError::process_closed("msgpack stdout");
    }
  }
  return s;
}

Result<Bytes> read_bin(FdReader& reader, std::size_t limit) {
  FENRO_TRY(std::uint8_t marker, read_byte(reader));
  std::size_t n = 0;
  std::uint8_t len[4];
  switch (marker) {
    case 0xC4:
      FENRO_TRY_STATUS(read_exact(reader, {len, 1}));
      n = len[0];
      break;
    case 0xC5:
      FENRO_TRY_STATUS(read_exact(reader, {len, 2}));
      n = (std::size_t{len[0]} << 8) | len[1];
      break;
    case 0xC6:
      FENRO_TRY_STATUS(read_exact(reader, {len, 4}));
      // Widening before the shift matters: a byte of 0x80 or more shifted by 24 as int would not
      // fit its positive range.
      n = (std::size_t{len[0]} << 24) | (std::size_t{len[1]} << 16) | (std::size_t{len[2]} << 8) | len[3];
      break;
    default: return FenroError::protocol(fast::compact_format("expected bin marker, got {}", hex(marker)));
  }
  // A length equal to the limit passes.
  if (n > limit) return too_large(n, limit);
  // The buffer grows with the bytes that arrive (doubling, up to the announced size), so a
  // header that announces 512 MiB and sends nothing costs one chunk, not 512 MiB of zeros.
  // Payloads up to the first chunk are sized once, exactly, as before.
  constexpr std::size_t kFirstChunk = std::size_t{1} << 20;
  Bytes out;
  std::size_t have = 0;
  while (have < n) {
    // For 3 MiB the targets are 1, 2 and then 3 MiB. A length of 0 skips the loop and returns an
    // empty buffer.
    const std::size_t want = std::min(n, std::max(kFirstChunk, have * 2));
    try {
      out.resize(want);
    } catch (const std::bad_alloc& e) {
      return FenroError::protocol(fast::compact_format("failed to reserve msgpack bin buffer for {} bytes: {}", n, e.what()));
    }
    FENRO_TRY_STATUS(read_exact(reader, {out.data() + have, want - have}));
    have = want;
  }
  return out;
}

Result<MsgpackTuple> read_tuple(FdReader& reader, std::size_t limit) {
  FENRO_TRY(std::uint8_t marker, read_byte(reader));
  if (marker != 0x93) return FenroError::protocol(fast::compact_format("expected tuple marker, got {}", hex(marker)));
  FENRO_TRY(std::uint8_t b, read_byte(reader));
  MsgpackTuple t;
  // Small values come as the byte itself; after CC any value is accepted, so CC 05 also reads as
  // 5.
  if (b <= 0x7F) {
    t.type = b;
  } else if (b == 0xCC) {
    FENRO_TRY(std::uint8_t v, read_byte(reader));
    t.type = v;
  } else {
    return FenroError::protocol(fast::compact_format("expected uint8 marker, got {}", hex(b)));
  }
  // The limit applies to each blob separately, so one tuple can hold up to twice that much.
  FENRO_TRY(Bytes method, read_bin(reader, limit));
  FENRO_TRY(Bytes payload, read_bin(reader, limit));
  t.method = std::move(method);
  t.payload = std::move(payload);
  return t;
}

}  // namespace fenro::msgpack_codec
