// The encoded source file decoder over arbitrary bytes, then the span-map queries over
// whatever map it produced.
#include "fenro_client/api/source_file.h"
#include "span_map_checks.h"

FENRO_FUZZ_TARGET(source_file) {
  std::span<const std::uint8_t> bytes(data, size);
  auto file = fenro::EncodedSourceFile::decode(bytes);
  if (!file.ok()) {
    fenro::fuzz::check(file.error().kind() == fenro::FenroError::Kind::Protocol, "error kind");
    return 0;
  }
  (void)fenro::record::to_value(*file);
  if (file->content_mapping) {
    // A position from the input too, and its bytes as a feature mask.
    std::uint32_t given[2] = {0xFFFFF, 0};
    if (size >= 4) given[1] = static_cast<std::uint32_t>(data[0]) | (data[1] << 8) | (data[2] << 16);
    fenro::fuzz::check_span_map(file->content_mapping->span_map, given);
  }
  return 0;
}
