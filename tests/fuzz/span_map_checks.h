/*
 * Puts a span map through its queries, with probes drawn from its own segment bounds, the caller's
 * values and the extremes of 32 bits. The segments are verified first; then every probe goes
 * through the single-position queries, and pairs of the first few through the range queries. For
 * each probe the index over original ranges is also compared with a linear scan. Where a result is
 * discarded, the call only has to finish.
 */
#pragma once
// What every span map must answer, whatever its segments: the queries of both directions over
// positions at and around the segment bounds and a few given ones, checked for their own
// invariants and, for the index over original ranges, against a plain scan of the segments.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "fenro_client/api/content_mapper.h"
#include "fuzz_target.h"

namespace fenro::fuzz {

inline void check_original_index(const SpanMap& map, std::uint32_t p) {
  const OriginalIndex& index = map.original_index();
  check(index.sorted.size() == map.size(), "the index holds every segment");
  // The query looks at the first `limit` entries only, so none, half and all are tried: 0, 2 and 5
  // for five segments.
  for (std::size_t limit : {std::size_t{0}, index.sorted.size() / 2, index.sorted.size()}) {
    for (bool inclusive : {false, true}) {
      std::vector<const SpanMapSegment*> plain;
      for (std::size_t i = 0; i < limit; ++i) {
        const SpanMapSegment& s = index.sorted[i];
        // For p = 10, a segment ending at 11 counts either way, one ending at 10 only when
        // inclusive.
        if (s.original_end > p || (inclusive && s.original_end == p)) plain.push_back(&s);
      }
      // This compares addresses in order, so the query must return pointers into index.sorted
      // itself; equal segments stay distinct.
      check(content_mapper::collect_segments_ending_at_or_after(index, limit, p, inclusive) == plain,
            "the index finds what a scan finds");
    }
  }
  auto at = content_mapper::segments_at_original_position(index, p);
  std::vector<const SpanMapSegment*> around, starting;
  for (const SpanMapSegment& s : index.sorted) {
    // Both bounds are strict. For p = 5, 3..9 is around and 5..8 is starting, while 2..5 is
    // neither; an empty 5..5 counts as starting.
    if (s.original_start < p && p < s.original_end) around.push_back(&s);
    if (s.original_start == p) starting.push_back(&s);
  }
  // Segments around the position come before those starting at it, and the comparison below
  // depends on that order.
  around.insert(around.end(), starting.begin(), starting.end());
  check(at.has_value() == !around.empty(), "segments at a position exist when a scan finds some");
  if (at) check(*at == around, "segments at a position are those a scan finds");
}

inline void check_span_map(const SpanMap& map, std::span<const std::uint32_t> given) {
  const auto& segs = map.segments();
  for (std::size_t i = 0; i < segs.size(); ++i) {
    check(segs[i].virtual_start <= segs[i].virtual_end && segs[i].original_start <= segs[i].original_end,
          "segment order");
    if (i > 0) check(segs[i - 1].virtual_start <= segs[i].virtual_start, "sorted by virtualStart");
  }
  std::vector<std::uint32_t> probes = {0, 1, 0xFFFFFFFFu};
  probes.insert(probes.end(), given.begin(), given.end());
  for (std::size_t i = 0; i < segs.size() && i < 8; ++i) {
    for (std::uint32_t p : {segs[i].virtual_start, segs[i].virtual_end, segs[i].original_start, segs[i].original_end}) {
      probes.push_back(p);
      // Unsigned arithmetic wraps, so a bound of 0xFFFFFFFF adds probe 0; the step down is guarded
      // and never wraps.
      probes.push_back(p + 1);
      if (p > 0) probes.push_back(p - 1);
    }
  }
  // The first given value is both a probe and the mask, so the mask can be any bit pattern, zero
  // included.
  std::uint32_t mask = given.empty() ? kAllFeatures : given[0];
  for (std::uint32_t a : probes) {
    (void)map.map_point(a);
    (void)content_mapper::virtual_to_original_position(map, a, mask);
    auto positions = map.original_to_virtual_positions(a, mask);
    for (std::size_t k = 0; k < positions.size(); ++k) {
      check(positions[k].fidelity == SpanMapFidelity::Exact || positions[k].fidelity == SpanMapFidelity::WholeSegment,
            "original positions are exact or whole-segment");
      if (k > 0) check(positions[k - 1].position <= positions[k].position, "original positions ascend");
    }
    check_original_index(map, a);
  }
  // At most 144 pairs, keeping the quadratic part bounded. Both loops start at 0, so equal and
  // reversed ends are asked too, and the ranges returned must still be in order.
  for (std::size_t i = 0; i < probes.size() && i < 12; ++i) {
    for (std::size_t j = 0; j < probes.size() && j < 12; ++j) {
      MappedRange r = map.virtual_to_original_span(probes[i], probes[j]);
      check(r.range.pos <= r.range.end, "virtual to original span range");
      (void)content_mapper::virtual_to_original_span(map, probes[i], probes[j], mask);
      auto spans = map.original_to_virtual_spans(probes[i], probes[j], mask);
      for (std::size_t k = 0; k < spans.size(); ++k) {
        check(spans[k].range.pos <= spans[k].range.end, "original to virtual span range");
        if (k > 0) check(spans[k - 1].range.pos <= spans[k].range.pos, "original to virtual spans ascend");
      }
    }
  }
}

}  // namespace fenro::fuzz
