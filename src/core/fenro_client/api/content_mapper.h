#pragma once
// Span maps: offsets in a generated (virtual) text related to offsets in the text it was made
// from (the original text), in both directions, with a fidelity for every answer and feature
// bits that let callers select the segments that take part.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "fenro_core/error.h"
#include "fenro_core/record.h"
#include "fenro_core/rpc.h"

namespace fenro {

enum class SpanMapKind : std::uint8_t {
  Linear = 0,     // offsets correspond one to one, clamped to the other side's range
  Opaque = 1,     // a point maps to a bound of the other range, a span to the whole range
  OpaqueAlt = 2,  // mapped like Opaque; the value is handed back as it was given
};

enum class SpanMapFidelity : std::uint8_t {
  Exact = 0,         // computed linearly inside one linear segment
  WholeSegment = 1,  // a bound, or the whole range, of one opaque segment
  Composite = 2,     // the two ends of a span went through different segments or gaps
  Unmapped = 3,      // in no segment, or the segment is excluded by a mask
};

// All twenty feature bits: the features of a segment that names none, and the mask of callers
// that give none.
inline constexpr std::uint32_t kAllFeatures = 0xFFFFF;

// One pairing of a virtual range with an original range. Every mapping operation relies on
// virtual_start <= virtual_end and original_start <= original_end.
struct SpanMapSegment {
  std::uint32_t virtual_start = 0;
  std::uint32_t virtual_end = 0;
  std::uint32_t original_start = 0;
  std::uint32_t original_end = 0;
  SpanMapKind kind = SpanMapKind::Linear;
  std::uint32_t features = kAllFeatures;

  bool opaque() const noexcept { return kind != SpanMapKind::Linear; }
  bool takes_part(std::uint32_t mask) const noexcept { return (features & mask) != 0; }
  friend bool operator==(const SpanMapSegment&, const SpanMapSegment&) = default;

  // An object by key, or an array of the fields in this order holding ends, not lengths.
  static constexpr std::string_view kName = "SpanMapSegment";
  static constexpr auto kFields = std::make_tuple(
      record::required("virtualStart", &SpanMapSegment::virtual_start),
      record::required("virtualEnd", &SpanMapSegment::virtual_end),
      record::required("originalStart", &SpanMapSegment::original_start),
      record::required("originalEnd", &SpanMapSegment::original_end), record::required("kind", &SpanMapSegment::kind),
      record::defaulted("features", &SpanMapSegment::features, kAllFeatures));
};

namespace content_mapper {
// An offset range {pos, end}.
struct TextRange {
  std::uint32_t pos = 0;
  std::uint32_t end = 0;
  friend bool operator==(const TextRange&, const TextRange&) = default;

  static constexpr std::string_view kName = "TextRange";
  static constexpr auto kFields =
      std::make_tuple(record::required("pos", &TextRange::pos), record::required("end", &TextRange::end));
};
}  // namespace content_mapper

struct MappedPosition {
  std::uint32_t position = 0;
  SpanMapFidelity fidelity = SpanMapFidelity::Unmapped;
  friend bool operator==(const MappedPosition&, const MappedPosition&) = default;

  static constexpr std::string_view kName = "MappedPosition";
  static constexpr auto kFields = std::make_tuple(record::required("position", &MappedPosition::position),
                                                  record::required("fidelity", &MappedPosition::fidelity));
};

struct MappedRange {
  content_mapper::TextRange range;
  SpanMapFidelity fidelity = SpanMapFidelity::Unmapped;
  friend bool operator==(const MappedRange&, const MappedRange&) = default;

  static constexpr std::string_view kName = "MappedRange";
  static constexpr auto kFields = std::make_tuple(record::required("range", &MappedRange::range),
                                                  record::required("fidelity", &MappedRange::fidelity));
};

// The original-side index: the segments sorted by (originalStart, originalEnd, virtualStart)
// and a max tree over their originalEnd values, so that the segments holding an original
// position are found without scanning them all.
struct OriginalIndex {
  std::vector<SpanMapSegment> sorted;
  std::size_t leaves = 1;           // the smallest power of two >= sorted.size(), at least 1
  std::vector<std::uint32_t> tree;  // 2 * leaves entries; entry 1 is the root, entry 0 unused

  static OriginalIndex build(const std::vector<SpanMapSegment>& segments);
};

class SpanMap {
 public:
  SpanMap() = default;
  // Takes the segments and sorts them stably by virtualStart.
  explicit SpanMap(std::vector<SpanMapSegment> segments);
  SpanMap(const SpanMap& other) : segments_(other.segments_) {}
  SpanMap(SpanMap&& other) noexcept;
  SpanMap& operator=(const SpanMap& other);
  SpanMap& operator=(SpanMap&& other) noexcept;
  ~SpanMap();

  const std::vector<SpanMapSegment>& segments() const noexcept { return segments_; }
  std::size_t size() const noexcept { return segments_.size(); }
  bool empty() const noexcept { return segments_.empty(); }

  // Where a virtual position lies among the segments: inside segment `index`, in the gap after
  // segment `index`, or before every segment. Only the segment just before the position (by
  // virtualStart) counts, and a position equal to a segment's end belongs to it only when it
  // is the last segment.
  struct Covering {
    enum class Where : std::uint8_t { Inside, GapAfter, Before } where;
    std::size_t index;
  };
  Covering covering(std::uint32_t position) const noexcept;

  MappedPosition map_point(std::uint32_t position) const noexcept;
  MappedRange virtual_to_original_span(std::uint32_t start, std::uint32_t end) const noexcept;
  // Ascending by position; never Composite or Unmapped.
  std::vector<MappedPosition> original_to_virtual_positions(std::uint32_t position, std::uint32_t mask) const;
  // Ascending by pos.
  std::vector<MappedRange> original_to_virtual_spans(std::uint32_t start, std::uint32_t end, std::uint32_t mask) const;

  // Built on the first call, once, also when several threads make that call at once.
  const OriginalIndex& original_index() const;
  bool has_original_index() const noexcept { return index_.load(std::memory_order_acquire) != nullptr; }

 private:
  std::vector<SpanMapSegment> segments_;
  mutable std::atomic<const OriginalIndex*> index_{nullptr};
  mutable std::mutex index_mutex_;
};

// One content-mapper entry of a project configuration.
struct ContentMapperDefinition {
  std::string package;                // "" when not given
  std::vector<std::string> extensions;  // empty when not given
  std::optional<Json> options;         // any JSON, carried untouched; null counts as absent

  static constexpr std::string_view kName = "ContentMapperDefinition";
  static constexpr auto kFields = std::make_tuple(record::defaulted("package", &ContentMapperDefinition::package),
                                                  record::defaulted("extensions", &ContentMapperDefinition::extensions),
                                                  record::optional_with_default("options", &ContentMapperDefinition::options));

  // The entries of the "contentMappers" array of a raw configuration, in order; entries that do
  // not read are dropped, and anything but an object holding such an array gives none.
  static std::vector<ContentMapperDefinition> from_raw_config(const Json& raw);
};

namespace content_mapper {

// Reads span-map segments from a JSON array (objects, or arrays of ends: see SpanMapSegment)
// and refuses a segment whose end is before its start on either side, which
// no mapping operation could answer; the map is sorted, its original index not yet built.
Result<SpanMap> span_map_from_value(Json&& value);

// The sorted segments with index < limit whose originalEnd is >= position (inclusive) or
// > position (not inclusive), in sorted order, found by a walk of the max tree that enters
// only subtrees able to hold one.
std::vector<const SpanMapSegment*> collect_segments_ending_at_or_after(const OriginalIndex& index, std::size_t limit,
                                                                       std::uint32_t position, bool inclusive);

// The segments strictly around an original position (start < position < end), then those
// starting exactly at it; none at all when both parts are empty.
std::optional<std::vector<const SpanMapSegment*>> segments_at_original_position(const OriginalIndex& index,
                                                                                std::uint32_t position);

// The virtual offsets of an original position through each segment that takes part under
// `mask`, in the given order: opaque segments give their virtual end on the end side of a span
// and their virtual start otherwise.
std::vector<std::uint32_t> original_projections(const std::vector<const SpanMapSegment*>& segments,
                                                std::uint32_t position, std::uint32_t mask, bool end_side);

// The virtual-to-original queries with an optional feature mask. Without one they are the
// plain queries; with one the range is the same and only the fidelity can become Unmapped,
// when the segments carrying the position or span do not take part.
MappedPosition virtual_to_original_position(const SpanMap& map, std::uint32_t position,
                                            std::optional<std::uint32_t> mask) noexcept;
MappedRange virtual_to_original_span(const SpanMap& map, std::uint32_t start, std::uint32_t end,
                                     std::optional<std::uint32_t> mask) noexcept;

// "unknown span map kind {}" with the value, shown as 255 above 255.
std::string unknown_span_map_kind(std::uint64_t kind);

}  // namespace content_mapper

namespace record {

// A kind is read as an unsigned byte first, then checked.
template <>
struct Codec<SpanMapKind> {
  static Result<SpanMapKind> from_value(Json&& v);
  static Json to_value(SpanMapKind k) { return Json(static_cast<Json::number_unsigned_t>(k)); }
};

template <>
struct Codec<SpanMapFidelity> {
  static Result<SpanMapFidelity> from_value(Json&& v);
  static Json to_value(SpanMapFidelity f) { return Json(static_cast<Json::number_unsigned_t>(f)); }
};

// A span map is written as the array of its segments in the map's order.
template <>
struct Codec<SpanMap> {
  static Result<SpanMap> from_value(Json&& v) { return content_mapper::span_map_from_value(std::move(v)); }
  static Json to_value(const SpanMap& m) { return Codec<std::vector<SpanMapSegment>>::to_value(m.segments()); }
};

}  // namespace record
}  // namespace fenro
