#pragma once
// The MessagePack tuple frames of the API server: [type, bin(method), bin(payload)], a
// fixarray of three. Only that subset of MessagePack is understood.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fenro_core/error.h"
#include "fenro_runtime/fd_io.h"

namespace fenro {

using Bytes = std::vector<std::uint8_t>;

// One decoded frame.
struct MsgpackTuple {
  std::uint8_t type = 0;
  Bytes method;
  Bytes payload;
};

namespace msgpack_codec {

// Largest bin, both directions.
inline constexpr std::size_t kBinLimit = 536870912;

// Writes one frame and flushes. Both bins are checked against `limit` before any byte is
// written, so a refused frame leaves nothing behind in the writer.
Status write_tuple(FdWriter& writer, std::uint8_t type, std::span<const std::uint8_t> method,
                   std::span<const std::uint8_t> payload, std::size_t limit = kBinLimit);
// One bin with the smallest header that fits.
Status write_bin(FdWriter& writer, std::span<const std::uint8_t> bytes, std::size_t limit = kBinLimit);
// Fills exactly out.size() bytes; end of stream is "process is closed: msgpack stdout".
Status read_exact(FdReader& reader, std::span<std::uint8_t> out);
// One bin of any of the three headers.
Result<Bytes> read_bin(FdReader& reader, std::size_t limit = kBinLimit);
// One whole frame.
Result<MsgpackTuple> read_tuple(FdReader& reader, std::size_t limit = kBinLimit);
// A closed pipe (broken pipe, connection reset) becomes "process is closed: msgpack stdin";
// any other failure stays an I/O error.
FenroError map_write_error(FenroError error);

}  // namespace msgpack_codec
}  // namespace fenro
