/*
 * Translates offsets and ranges between original and virtual coordinates through segments that
 * pair a range of one with a range of the other. Virtual lookups binary search segments_, which
 * the constructor sorts by virtual start. Original lookups need another order, so they go through
 * an OriginalIndex, a sorted copy with a tree over the segment ends, built on first use and
 * dropped on assignment. Results carry a fidelity that tells how directly they were mapped. The
 * content_mapper functions add mask checks and the validated reading of a map from JSON.
 */
#include "fenro_client/api/content_mapper.h"

#include <algorithm>
#include <utility>

namespace fenro {

namespace {

using Where = SpanMap::Covering::Where;

// originalStart + (x - virtualStart), limited to the segment's original range; x >= virtualStart.
std::uint32_t v2o(const SpanMapSegment& s, std::uint32_t x) noexcept {
  // The sum is done in 64 bits so that it cannot wrap before the clamp. With virtual 40..60 over
  // original 100..110, x = 55 gives 115, which is limited to 110. The inner max keeps the upper
  // bound from falling below the lower one, which std::clamp does not allow.
  std::uint64_t v = std::uint64_t{s.original_start} + (std::uint64_t{x} - s.virtual_start);
  return static_cast<std::uint32_t>(std::clamp<std::uint64_t>(v, s.original_start, std::max(s.original_start, s.original_end)));
}

// virtualStart + (x - originalStart), limited to the segment's virtual range; x >= originalStart.
std::uint32_t o2v(const SpanMapSegment& s, std::uint32_t x) noexcept {
  // The mirror of v2o: with original 100..130 over virtual 40..60, x = 125 gives 65, which is
  // limited to 60.
  std::uint64_t v = std::uint64_t{s.virtual_start} + (std::uint64_t{x} - s.original_start);
  return static_cast<std::uint32_t>(std::clamp<std::uint64_t>(v, s.virtual_start, std::max(s.virtual_start, s.virtual_end)));
}

// The number of sorted segments whose originalStart is below (or, with `or_equal`, at most) p.
std::size_t count_original_starts(const OriginalIndex& index, std::uint32_t p, bool or_equal) {
  // For starts 5, 8, 8, 12 and p = 8 the count is 3 with `or_equal` and 1 without, so the two
  // counts bracket the segments that start exactly at p.
  const auto& s = index.sorted;
  if (or_equal) {
    return static_cast<std::size_t>(
        std::upper_bound(s.begin(), s.end(), p, [](std::uint32_t v, const SpanMapSegment& x) { return v < x.original_start; }) -
        s.begin());
  }
  return static_cast<std::size_t>(
      std::lower_bound(s.begin(), s.end(), p, [](const SpanMapSegment& x, std::uint32_t v) { return x.original_start < v; }) -
      s.begin());
}

}  // namespace

// ---- OriginalIndex ----

OriginalIndex OriginalIndex::build(const std::vector<SpanMapSegment>& segments) {
  OriginalIndex index;
  index.sorted = segments;
  std::stable_sort(index.sorted.begin(), index.sorted.end(), [](const SpanMapSegment& a, const SpanMapSegment& b) {
    if (a.original_start != b.original_start) return a.original_start < b.original_start;
    if (a.original_end != b.original_end) return a.original_end < b.original_end;
    return a.virtual_start < b.virtual_start;
  });
  std::size_t n = index.sorted.size();
  // The leaf count is a power of two, so node k has children 2k and 2k+1 and segment i sits at
  // leaves + i. Ends 10, 30, 20 give four leaves 10, 30, 20, 0, parents 30 and 20, and root 30. An
  // empty list still gets one leaf of 0.
  std::size_t leaves = 1;
  while (leaves < n) leaves <<= 1;
  index.leaves = leaves;
  index.tree.assign(2 * leaves, 0);
  for (std::size_t i = 0; i < n; ++i) index.tree[leaves + i] = index.sorted[i].original_end;
  // Runs from the last inner node down to the root, so both children are final when their maximum
  // is taken. With a single leaf there is no inner node and the loop does not run.
  for (std::size_t k = leaves - 1; k >= 1; --k) index.tree[k] = std::max(index.tree[2 * k], index.tree[2 * k + 1]);
  return index;
}

// ---- SpanMap ----

SpanMap::SpanMap(std::vector<SpanMapSegment> segments) : segments_(std::move(segments)) {
  auto by_virtual_start = [](const SpanMapSegment& a, const SpanMapSegment& b) { return a.virtual_start < b.virtual_start; };
  // Maps usually arrive in order; a stable sort would leave those as they are anyway.
  if (!std::is_sorted(segments_.begin(), segments_.end(), by_virtual_start)) {
    std::stable_sort(segments_.begin(), segments_.end(), by_virtual_start);
  }
}

// The index can change owner because it holds its own copy of the segments and does not point into
// segments_.
SpanMap::SpanMap(SpanMap&& other) noexcept
    : segments_(std::move(other.segments_)), index_(other.index_.exchange(nullptr, std::memory_order_acq_rel)) {
  // A moved-from vector has unspecified contents; clearing it makes `other` an empty map, in step
  // with its null index.
  other.segments_.clear();
}

SpanMap& SpanMap::operator=(const SpanMap& other) {
  if (this != &other) {
    segments_ = other.segments_;
    // The old index describes the replaced segments. The new one is not copied from `other` but
    // built at the next original lookup.
    delete index_.exchange(nullptr, std::memory_order_acq_rel);
  }
  return *this;
}

SpanMap& SpanMap::operator=(SpanMap&& other) noexcept {
  if (this != &other) {
    segments_ = std::move(other.segments_);
    other.segments_.clear();
    // The inner exchange takes the index from `other`; the outer one installs it here and hands
    // back the old index for deletion.
    delete index_.exchange(other.index_.exchange(nullptr, std::memory_order_acq_rel), std::memory_order_acq_rel);
  }
  return *this;
}

SpanMap::~SpanMap() { delete index_.load(std::memory_order_acquire); }

// Builds the index once, even with several threads asking. The acquire load pairs with the release
// store, so a thread that sees the pointer also sees the finished index. The second load, under
// the lock, catches a build that ended while this thread waited. Assigning to the map deletes the
// index and ends the returned reference.
const OriginalIndex& SpanMap::original_index() const {
  if (const OriginalIndex* built = index_.load(std::memory_order_acquire)) return *built;
  std::lock_guard<std::mutex> lock(index_mutex_);
  if (const OriginalIndex* built = index_.load(std::memory_order_acquire)) return *built;
  const OriginalIndex* built = new OriginalIndex(OriginalIndex::build(segments_));
  index_.store(built, std::memory_order_release);
  return *built;
}

// Finds the segment for a virtual offset. A segment starting exactly at p wins, even an empty one;
// otherwise only the nearest one starting before p is considered. Ends are exclusive, except that
// the end of the last segment counts as inside. With 0..10 and 20..30, offset 10 is in the gap
// after segment 0, 20 and 30 are inside segment 1, and 35 is in the gap after it.
SpanMap::Covering SpanMap::covering(std::uint32_t p) const noexcept {
  std::size_t n = segments_.size();
  std::size_t i = static_cast<std::size_t>(
      std::lower_bound(segments_.begin(), segments_.end(), p,
                       [](const SpanMapSegment& s, std::uint32_t v) { return s.virtual_start < v; }) -
      segments_.begin());
  if (i < n && segments_[i].virtual_start == p) return {Where::Inside, i};
  if (i == 0) return {Where::Before, 0};
  const SpanMapSegment& q = segments_[i - 1];
  if (p < q.virtual_end || (i == n && p == q.virtual_end)) return {Where::Inside, i - 1};
  return {Where::GapAfter, i - 1};
}

// An offset outside the segments still gets a usable position, marked Unmapped: the original end
// of the segment before it, or 0 when there is none.
MappedPosition SpanMap::map_point(std::uint32_t p) const noexcept {
  Covering c = covering(p);
  switch (c.where) {
    case Where::Inside: {
      const SpanMapSegment& s = segments_[c.index];
      if (s.opaque()) return {s.original_start, SpanMapFidelity::WholeSegment};
      return {v2o(s, p), SpanMapFidelity::Exact};
    }
    case Where::GapAfter: return {segments_[c.index].original_end, SpanMapFidelity::Unmapped};
    case Where::Before: break;
  }
  return {0, SpanMapFidelity::Unmapped};
}

MappedRange SpanMap::virtual_to_original_span(std::uint32_t start, std::uint32_t end) const noexcept {
  // An empty or reversed span is treated as the single point `start`.
  if (end <= start) {
    MappedPosition p = map_point(start);
    return {{p.position, p.position}, p.fidelity};
  }
  Covering a = covering(start);
  // `end` is exclusive, so the last offset in the span decides which segment the span ends in.
  Covering b = covering(end - 1);
  if (a.where == b.where && (a.where == Where::Before || a.index == b.index)) {
    switch (a.where) {
      case Where::Inside: {
        const SpanMapSegment& s = segments_[a.index];
        if (s.opaque()) return {{s.original_start, std::max(s.original_start, s.original_end)}, SpanMapFidelity::WholeSegment};
        std::uint32_t x = v2o(s, start);
        return {{x, std::max(x, v2o(s, end))}, SpanMapFidelity::Exact};
      }
      case Where::GapAfter: {
        std::uint32_t e = segments_[a.index].original_end;
        return {{e, e}, SpanMapFidelity::Unmapped};
      }
      case Where::Before: return {{0, 0}, SpanMapFidelity::Unmapped};
    }
  }
  // Projects one end of a span whose ends lie in different places. Virtual 0..10 over original
  // 100..110 and 20..30 over 200..210 turn the span 5..25 into 105..205. An opaque segment gives
  // its whole near or far edge instead of an inner offset.
  auto side = [&](const Covering& c, std::uint32_t x, bool end_side) -> std::uint32_t {
    if (c.where == Where::Before) return 0;
    const SpanMapSegment& s = segments_[c.index];
    if (c.where == Where::GapAfter) return s.original_end;
    if (s.opaque()) return end_side ? s.original_end : s.original_start;
    return v2o(s, x);
  };
  std::uint32_t g = side(a, start, false);
  std::uint32_t v = side(b, end, true);
  // Segments are ordered by virtual start only, so the end may project before the start in the
  // original; the range then collapses to an empty one at g.
  return {{g, std::max(g, v)}, SpanMapFidelity::Composite};
}

std::vector<MappedPosition> SpanMap::original_to_virtual_positions(std::uint32_t p, std::uint32_t mask) const {
  std::vector<MappedPosition> out;
  if (segments_.empty() || mask == 0) return out;
  const OriginalIndex& index = original_index();
  // Takes segments that start at or before p and, with the inclusive end test below, end at or
  // after it. A p on a shared border thus gets a position from both sides: original 0..5 at
  // virtual 0 and 5..9 at virtual 20 give 5 and 20 for p = 5.
  std::size_t limit = count_original_starts(index, p, true);
  for (const SpanMapSegment* s : content_mapper::collect_segments_ending_at_or_after(index, limit, p, true)) {
    if (!s->takes_part(mask)) continue;
    if (s->opaque()) {
      // An opaque segment has no inner offsets, so only its far edge maps to the virtual end. If
      // its original range is empty, p is both edges and the start is used.
      bool at_end = p == s->original_end && p != s->original_start;
      out.push_back({at_end ? s->virtual_end : s->virtual_start, SpanMapFidelity::WholeSegment});
    } else {
      out.push_back({o2v(*s, p), SpanMapFidelity::Exact});
    }
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const MappedPosition& a, const MappedPosition& b) { return a.position < b.position; });
  // Equal pairs are now neighbours within their position's run (a run holds at most the two
  // fidelities Exact and WholeSegment); keep the first of each.
  std::size_t kept = 0;
  // Compacts in place: `kept` never passes i, so no unread entry is overwritten.
  for (std::size_t i = 0; i < out.size(); ++i) {
    bool seen = false;
    for (std::size_t j = kept; j-- > 0 && out[j].position == out[i].position;) {
      if (out[j].fidelity == out[i].fidelity) {
        seen = true;
        break;
      }
    }
    if (!seen) out[kept++] = out[i];
  }
  out.resize(kept);
  return out;
}

// Prefers segments that hold the whole span and returns one range for each. Only when no such
// segment takes part does it combine start and end projections from different segments. The result
// is empty if either end of the span has no segment.
std::vector<MappedRange> SpanMap::original_to_virtual_spans(std::uint32_t start, std::uint32_t end,
                                                            std::uint32_t mask) const {
  std::vector<MappedRange> out;
  if (end <= start) {
    for (const MappedPosition& p : original_to_virtual_positions(start, mask)) {
      out.push_back({{p.position, p.position}, p.fidelity});
    }
    return out;
  }
  if (segments_.empty()) return out;
  const OriginalIndex& index = original_index();
  auto starts_at = content_mapper::segments_at_original_position(index, start);
  auto ends_at = content_mapper::segments_at_original_position(index, end - 1);
  if (!starts_at || !ends_at) return out;

  for (const SpanMapSegment* s : *starts_at) {
    if (s->original_end < end || !s->takes_part(mask)) continue;
    if (s->opaque()) {
      out.push_back({{s->virtual_start, std::max(s->virtual_start, s->virtual_end)}, SpanMapFidelity::WholeSegment});
    } else {
      std::uint32_t a = o2v(*s, start);
      out.push_back({{a, std::max(a, o2v(*s, end))}, SpanMapFidelity::Exact});
    }
  }
  if (!out.empty()) {
    std::stable_sort(out.begin(), out.end(), [](const MappedRange& a, const MappedRange& b) { return a.range.pos < b.range.pos; });
    return out;
  }

  std::vector<std::uint32_t> starts = content_mapper::original_projections(*starts_at, start, mask, false);
  std::vector<std::uint32_t> ends = content_mapper::original_projections(*ends_at, end, mask, true);
  if (starts.empty() || ends.empty()) return out;
  std::sort(starts.begin(), starts.end());
  std::sort(ends.begin(), ends.end());
  // Pairs each start with the nearest end at or after it, unless a later start lies at or before
  // that end. Starts 10 and 40 with ends 15 and 50 give 10..15 and 40..50; starts 10 and 12 with
  // the one end 15 give only 12..15. Equal starts therefore yield a single range.
  for (std::size_t i = 0; i < starts.size(); ++i) {
    auto e = std::lower_bound(ends.begin(), ends.end(), starts[i]);
    if (e == ends.end()) continue;
    if (i + 1 == starts.size() || *e < starts[i + 1]) out.push_back({{starts[i], *e}, SpanMapFidelity::Composite});
  }
  return out;
}

// ---- content_mapper ----

namespace content_mapper {

// Returns those of the first `limit` sorted segments whose end is at or after p, or strictly after
// it without `inclusive`. Each tree node holds the largest end below it, so a subtree whose
// maximum is too small is skipped whole. The pointers lead into index.sorted and last only as long
// as the index.
std::vector<const SpanMapSegment*> collect_segments_ending_at_or_after(const OriginalIndex& index, std::size_t limit,
                                                                       std::uint32_t p, bool inclusive) {
  std::vector<const SpanMapSegment*> out;
  if (index.tree.size() < 2) return out;
  struct Entry {
    std::size_t k, lo, hi;
  };
  // Depth-first, left child before right child, so the result stays in sorted order.
  Entry stack[64];
  std::size_t top = 0;
  stack[top++] = {1, 0, index.leaves};
  while (top > 0) {
    Entry e = stack[--top];
    std::uint32_t value = index.tree[e.k];
    // The limit also keeps out the padding leaves: their 0 would pass the end test for an
    // inclusive p = 0, but they lie past the last segment, and the limit is a count of real
    // segments.
    if (e.lo >= limit || value < p || (value == p && !inclusive)) continue;
    if (e.hi - e.lo == 1) {
      out.push_back(&index.sorted[e.lo]);
      continue;
    }
    std::size_t mid = e.lo + (e.hi - e.lo) / 2;
    // The right child is pushed first so that the left one is popped first.
    stack[top++] = {2 * e.k + 1, mid, e.hi};
    stack[top++] = {2 * e.k, e.lo, mid};
  }
  return out;
}

// Treats ends as exclusive, unlike original_to_virtual_positions: earlier segments must end after
// p, and then those starting at p are added, empty ones included. For 0..5 and 5..9, p = 5 finds
// only the second.
std::optional<std::vector<const SpanMapSegment*>> segments_at_original_position(const OriginalIndex& index,
                                                                                std::uint32_t p) {
  std::size_t a = count_original_starts(index, p, false);
  std::size_t b = count_original_starts(index, p, true);
  std::vector<const SpanMapSegment*> out = collect_segments_ending_at_or_after(index, a, p, false);
  for (std::size_t i = a; i < b; ++i) out.push_back(&index.sorted[i]);
  if (out.empty()) return std::nullopt;
  return out;
}

std::vector<std::uint32_t> original_projections(const std::vector<const SpanMapSegment*>& segments, std::uint32_t p,
                                                std::uint32_t mask, bool end_side) {
  std::vector<std::uint32_t> out;
  out.reserve(segments.size());
  for (const SpanMapSegment* s : segments) {
    if (!s->takes_part(mask)) continue;
    if (s->opaque()) {
      out.push_back(end_side ? s->virtual_end : s->virtual_start);
    } else {
      out.push_back(o2v(*s, p));
    }
  }
  return out;
}

// The mask changes only the fidelity: an offset outside the segments, or in one that does not take
// part, keeps its position but is marked Unmapped.
MappedPosition virtual_to_original_position(const SpanMap& map, std::uint32_t position,
                                            std::optional<std::uint32_t> mask) noexcept {
  MappedPosition r = map.map_point(position);
  if (!mask) return r;
  SpanMap::Covering c = map.covering(position);
  if (c.where != Where::Inside || !map.segments()[c.index].takes_part(*mask)) r.fidelity = SpanMapFidelity::Unmapped;
  return r;
}

MappedRange virtual_to_original_span(const SpanMap& map, std::uint32_t start, std::uint32_t end,
                                     std::optional<std::uint32_t> mask) noexcept {
  bool empty = end <= start;
  if (empty) end = start;
  MappedRange r = map.virtual_to_original_span(start, end);
  if (!mask) return r;
  const auto& segs = map.segments();
  SpanMap::Covering c = map.covering(start);
  if (c.where != Where::Inside) return {r.range, SpanMapFidelity::Unmapped};
  if (empty) {
    if (!segs[c.index].takes_part(*mask)) r.fidelity = SpanMapFidelity::Unmapped;
    return r;
  }
  // A chain of contiguous segments that take part must carry the span from start to end.
  std::uint32_t pos = start;
  // For the span 5..15, segments 0..10 and 10..20 form a chain: the first carries it to 10 and the
  // second past 15, so the result stands. If the second began at 12, the chain would break at 10
  // and the range would be returned as Unmapped. The same happens if the segments run out before
  // `end`.
  for (std::size_t i = c.index;; ++i) {
    const SpanMapSegment& s = segs[i];
    if (s.virtual_start > pos || s.virtual_end <= pos || !s.takes_part(*mask)) break;
    if (s.virtual_end >= end) return r;
    if (i + 1 == segs.size()) break;
    pos = s.virtual_end;
  }
  return {r.range, SpanMapFidelity::Unmapped};
}

std::string unknown_span_map_kind(std::uint64_t kind) {
  // Kinds above 255 are all reported as 255.
  return "unknown span map kind " + std::to_string(std::min<std::uint64_t>(kind, 255));
}

// Reversed segments are refused here because the SpanMap constructor only sorts and checks
// nothing. The check runs before that sort, so the number in the message is the segment's place in
// the incoming list.
Result<SpanMap> span_map_from_value(Json&& value) {
  FENRO_TRY(std::vector<SpanMapSegment> segments, record::from_value<std::vector<SpanMapSegment>>(std::move(value)));
  for (std::size_t i = 0; i < segments.size(); ++i) {
    const SpanMapSegment& s = segments[i];
    if (s.virtual_end < s.virtual_start) {
      return FenroError::json("span map segment " + std::to_string(i) + " has virtualEnd " + std::to_string(s.virtual_end) +
                              " before virtualStart " + std::to_string(s.virtual_start));
    }
    if (s.original_end < s.original_start) {
      return FenroError::json("span map segment " + std::to_string(i) + " has originalEnd " +
                              std::to_string(s.original_end) + " before originalStart " + std::to_string(s.original_start));
    }
  }
  return SpanMap(std::move(segments));
}

}  // namespace content_mapper

// Reads leniently: a missing or wrongly typed `contentMappers` gives an empty list, and an entry
// that does not read is dropped without an error. Positions in the result may therefore differ
// from those in the config.
std::vector<ContentMapperDefinition> ContentMapperDefinition::from_raw_config(const Json& raw) {
  std::vector<ContentMapperDefinition> out;
  if (!raw.is_object()) return out;
  auto it = raw.find("contentMappers");
  if (it == raw.end() || !it->is_array()) return out;
  for (const Json& entry : *it) {
    Result<ContentMapperDefinition> r = record::from_value<ContentMapperDefinition>(entry);
    if (r.ok()) out.push_back(std::move(r).value());
  }
  return out;
}

namespace record {

Result<SpanMapKind> Codec<SpanMapKind>::from_value(Json&& v) {
  if (!v.is_number_integer()) return invalid_type(v, "u8");
  // Tests the sign while the value is still signed, since reading a negative number as unsigned
  // would wrap it to a huge one.
  if (!v.is_number_unsigned() && v.get<std::int64_t>() < 0) return invalid_value(v, "u8");
  std::uint64_t k = v.get<std::uint64_t>();
  if (k > 255) return invalid_value(v, "u8");
  // 3 to 255 fit the u8 but name no kind, so they get a message of their own.
  if (k > 2) return FenroError::json(content_mapper::unknown_span_map_kind(k));
  return static_cast<SpanMapKind>(k);
}

Result<SpanMapFidelity> Codec<SpanMapFidelity>::from_value(Json&& v) {
  if (!v.is_number_integer()) return invalid_type(v, "u8");
  if (!v.is_number_unsigned() && v.get<std::int64_t>() < 0) return invalid_value(v, "u8");
  std::uint64_t f = v.get<std::uint64_t>();
  // Unlike the kinds, a value above 3 gets the same error whether or not it fits a u8.
  if (f > 3) return invalid_value(v, "u8");
  return static_cast<SpanMapFidelity>(f);
}

}  // namespace record
}  // namespace fenro
