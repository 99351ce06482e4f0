// Span maps from arbitrary segment values (what FenroSpanMap.fromSegments reads) and every
// query over them. Input: four positions (the first doubles as the feature mask), then the
// segments as JSON.
#include "fenro_client/api/content_mapper.h"
#include "fenro_core/json.h"
#include "fenro_core/record.h"
#include "span_map_checks.h"

FENRO_FUZZ_TARGET(span_map) {
  using namespace fenro;
  fuzz::Input in(data, size);
  std::uint32_t given[4] = {in.u32(), in.u32(), in.u32(), in.u32()};
  Result<Json> value = json::parse(in.take_rest());
  if (!value.ok()) return 0;
  Result<SpanMap> map = content_mapper::span_map_from_value(std::move(*value));
  if (!map.ok()) {
    fuzz::check(map.error().kind() == FenroError::Kind::Json, "segment reading error kind");
    return 0;
  }
  fuzz::check_span_map(*map, given);
  // Written as JavaScript sees it, the segments read back to the same map.
  Result<SpanMap> again = content_mapper::span_map_from_value(record::to_value(*map));
  fuzz::check(again.ok() && again->segments() == map->segments(), "segments read back");
  return 0;
}
