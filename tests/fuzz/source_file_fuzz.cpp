// libFuzzer target: the encoded source file decoder over arbitrary bytes, then the span-map
// queries over whatever map it produced. Built by scripts/fuzz.sh only.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "fenro_client/api/source_file.h"

namespace {

[[noreturn]] void broken(const char* what) {
  __builtin_printf("invariant broken: %s\n", what);
  std::abort();
}

void exercise(const fenro::SpanMap& map, std::span<const std::uint8_t> bytes) {
  const auto& segs = map.segments();
  for (std::size_t i = 0; i < segs.size(); ++i) {
    if (segs[i].virtual_end < segs[i].virtual_start || segs[i].original_end < segs[i].original_start) broken("segment order");
    if (i > 0 && segs[i - 1].virtual_start > segs[i].virtual_start) broken("sorted by virtualStart");
  }
  // Positions to ask about: segment bounds and their neighbours, and a few taken from the input.
  std::uint32_t probes[8] = {0, 1, 0xFFFFFFFFu, 0, 0, 0, 0, 0};
  std::size_t n = 3;
  if (!segs.empty()) {
    probes[n++] = segs.front().virtual_start;
    probes[n++] = segs.back().virtual_end;
    probes[n++] = segs.front().original_start;
    probes[n++] = segs.back().original_end + 1;
  }
  if (bytes.size() >= 4) probes[n++] = static_cast<std::uint32_t>(bytes[0]) | (bytes[1] << 8) | (bytes[2] << 16);
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j < n; ++j) {
      fenro::MappedRange r = map.virtual_to_original_span(probes[i], probes[j]);
      if (r.range.end < r.range.pos) broken("virtual_to_original_span range");
      for (const fenro::MappedRange& s : map.original_to_virtual_spans(probes[i], probes[j], 0xFFFFF)) {
        if (s.range.end < s.range.pos) broken("original_to_virtual_spans range");
      }
      (void)fenro::content_mapper::virtual_to_original_span(map, probes[i], probes[j], probes[j] & 0xFF);
    }
    (void)map.map_point(probes[i]);
    (void)map.original_to_virtual_positions(probes[i], 0xFFFFF);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::span<const std::uint8_t> bytes(data, size);
  auto file = fenro::EncodedSourceFile::decode(bytes);
  if (!file.ok()) {
    if (file.error().kind() != fenro::FenroError::Kind::Protocol) broken("error kind");
    return 0;
  }
  (void)fenro::record::to_value(*file);
  if (file->content_mapping) exercise(file->content_mapping->span_map, bytes);
  return 0;
}
