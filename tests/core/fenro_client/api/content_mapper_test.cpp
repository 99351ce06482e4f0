/*
 * Checks the mapping of positions and spans between a virtual text and the original text it stands
 * for, and the reading of such maps and of mapper definitions from JSON. A map sorts its segments
 * by virtual start, and virtual-to-original queries work without any further structure.
 * Original-to-virtual queries go through a second index, which is built on first use and shared by
 * all threads. A result carries a fidelity next to its numbers, so a position can be filled in and
 * still be Unmapped. The index is also compared with a plain scan over random segments.
 */
#include "fenro_client/api/content_mapper.h"

#include <algorithm>
#include <random>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace fenro {
namespace {

using F = SpanMapFidelity;
// A linear segment carries an offset over to the other side, while an opaque one answers with its
// boundaries, whatever the offset inside it.
constexpr auto L = SpanMapKind::Linear;
constexpr auto O = SpanMapKind::Opaque;

// The order is virtual start and end, then original start and end. All four have the same type, so
// a swapped pair still compiles. Without further arguments the segment is linear and takes part in
// every feature of kAllFeatures.
SpanMapSegment seg(std::uint32_t vs, std::uint32_t ve, std::uint32_t os, std::uint32_t oe, SpanMapKind k = L,
                   std::uint32_t features = kAllFeatures) {
  return {vs, ve, os, oe, k, features};
}

MappedRange range(std::uint32_t pos, std::uint32_t end, F f) { return {{pos, end}, f}; }

// Virtual [0, 10) -> original [100, 110) and virtual [20, 30) -> original [200, 210), linear.
SpanMap two_linear() { return SpanMap({seg(0, 10, 100, 110), seg(20, 30, 200, 210)}); }

TEST(SpanMapTest, SortsStablyByVirtualStart) {
  // The original starts serve as tags for the input order: the two segments at virtual 10 must
  // come out as 1, then 3.
  SpanMap m({seg(10, 11, 1, 1), seg(0, 1, 2, 2), seg(10, 12, 3, 3)});
  ASSERT_EQ(m.size(), 3u);
  EXPECT_EQ(m.segments()[0].original_start, 2u);
  EXPECT_EQ(m.segments()[1].original_start, 1u);
  EXPECT_EQ(m.segments()[2].original_start, 3u);
}

// A position is decided by the segment at or before it. Inside, the offset is carried over, 5 - 0
// + 100 = 105; in the gap after it, the answer is that segment's original end, marked Unmapped.
// Before the first segment there is nothing to lean on and the position is 0.
TEST(SpanMapTest, MapPoint) {
  EXPECT_EQ(SpanMap().map_point(7), (MappedPosition{0, F::Unmapped}));
  SpanMap m = two_linear();
  struct Case {
    std::uint32_t p;
    MappedPosition want;
  } cases[] = {
      {5, {105, F::Exact}},
      {10, {110, F::Unmapped}},  // the first segment's end, and it is not the last segment
      {15, {110, F::Unmapped}},
      {20, {200, F::Exact}},
      {30, {210, F::Exact}},  // the last segment includes its end
      {31, {210, F::Unmapped}},
  };
  for (const Case& c : cases) EXPECT_EQ(m.map_point(c.p), c.want) << c.p;
  EXPECT_EQ(SpanMap({seg(5, 10, 0, 0)}).map_point(2), (MappedPosition{0, F::Unmapped}));  // before every segment
  // Linear images are clamped to the other side.
  EXPECT_EQ(SpanMap({seg(0, 10, 100, 103)}).map_point(7), (MappedPosition{103, F::Exact}));
  SpanMap opaque({seg(0, 10, 50, 80, O)});
  // An opaque segment answers with its original start even at its own end, because it is the last
  // segment here.
  for (std::uint32_t p : {0u, 4u, 10u}) EXPECT_EQ(opaque.map_point(p), (MappedPosition{50, F::WholeSegment}));
  // Equal starts: the start itself takes the first segment, a later position the last one.
  SpanMap same({seg(0, 5, 0, 5), seg(0, 50, 1000, 1050)});
  EXPECT_EQ(same.map_point(0), (MappedPosition{0, F::Exact}));
  // Position 3 lies in both segments; the first would give 3, the last gives 1000 + 3.
  EXPECT_EQ(same.map_point(3), (MappedPosition{1003, F::Exact}));
}

// Both ends are mapped like single points and the fidelity tells how they relate: Exact within one
// linear segment, Composite when they fall in different places, Unmapped when both lie in the same
// gap. An end before the start is raised to it, so 8..5 becomes the empty range at 108.
TEST(SpanMapTest, VirtualToOriginalSpan) {
  SpanMap m = two_linear();
  struct Case {
    std::uint32_t start, end;
    MappedRange want;
  } cases[] = {
      {5, 8, range(105, 108, F::Exact)},      {5, 25, range(105, 205, F::Composite)},
      {12, 18, range(110, 110, F::Unmapped)}, {5, 15, range(105, 110, F::Composite)},
      {8, 5, range(108, 108, F::Exact)},      {0, 30, range(100, 210, F::Composite)},
      {31, 40, range(210, 210, F::Unmapped)},
  };
  for (const Case& c : cases) EXPECT_EQ(m.virtual_to_original_span(c.start, c.end), c.want) << c.start << ".." << c.end;
  // Two ends inside one opaque segment give its whole original range, not the single start that
  // map_point answers.
  EXPECT_EQ(SpanMap({seg(0, 10, 50, 80, O)}).virtual_to_original_span(2, 5), range(50, 80, F::WholeSegment));
  // Both ends lie before the first segment, so both become 0.
  EXPECT_EQ(SpanMap({seg(10, 20, 0, 5)}).virtual_to_original_span(1, 3), range(0, 0, F::Unmapped));
  // Before every segment to inside one: the start side is 0.
  EXPECT_EQ(SpanMap({seg(10, 20, 50, 60)}).virtual_to_original_span(1, 15), range(0, 55, F::Composite));
}

TEST(SpanMapTest, OriginalToVirtualPositions) {
  // A shared boundary gives both segments' positions, sorted.
  SpanMap shared({seg(50, 60, 10, 20), seg(0, 10, 20, 30)});
  EXPECT_EQ(shared.original_to_virtual_positions(20, kAllFeatures),
            (std::vector<MappedPosition>{{0, F::Exact}, {60, F::Exact}}));
  SpanMap opaque({seg(0, 10, 50, 80, O)});
  EXPECT_EQ(opaque.original_to_virtual_positions(50, kAllFeatures), (std::vector<MappedPosition>{{0, F::WholeSegment}}));
  // A position inside an opaque segment falls back to its virtual start; the original end is the
  // one place that gives the virtual end.
  EXPECT_EQ(opaque.original_to_virtual_positions(65, kAllFeatures), (std::vector<MappedPosition>{{0, F::WholeSegment}}));
  EXPECT_EQ(opaque.original_to_virtual_positions(80, kAllFeatures), (std::vector<MappedPosition>{{10, F::WholeSegment}}));
  // In this direction a position outside the segments gives an empty list, not an Unmapped entry.
  EXPECT_TRUE(opaque.original_to_virtual_positions(81, kAllFeatures).empty());
  // An empty opaque segment: 50 is its start, so its virtual start.
  EXPECT_EQ(SpanMap({seg(7, 9, 50, 50, O)}).original_to_virtual_positions(50, kAllFeatures),
            (std::vector<MappedPosition>{{7, F::WholeSegment}}));
  // Two segments giving the same pair give one entry.
  EXPECT_EQ(SpanMap({seg(0, 10, 0, 10), seg(0, 5, 0, 5)}).original_to_virtual_positions(3, kAllFeatures),
            (std::vector<MappedPosition>{{3, F::Exact}}));
  // Mask 0 shares no bit with a segment and so selects none, although 105 is covered.
  EXPECT_TRUE(two_linear().original_to_virtual_positions(105, 0).empty());
  // Masks select segments by feature bits.
  SpanMap masked({seg(0, 10, 0, 10, L, 1), seg(100, 110, 0, 10, L, 2)});
  EXPECT_EQ(masked.original_to_virtual_positions(4, 2), (std::vector<MappedPosition>{{104, F::Exact}}));
  // One shared bit is enough: mask 3 takes both the segment with bit 1 and the one with bit 2.
  EXPECT_EQ(masked.original_to_virtual_positions(4, 3), (std::vector<MappedPosition>{{4, F::Exact}, {104, F::Exact}}));
}

TEST(SpanMapTest, OriginalToVirtualSpans) {
  SpanMap m = two_linear();
  EXPECT_EQ(m.original_to_virtual_spans(102, 106, kAllFeatures), (std::vector<MappedRange>{range(2, 6, F::Exact)}));
  // The start is found in the first segment and the end in the second, so the virtual range runs
  // across the gap between them.
  EXPECT_EQ(m.original_to_virtual_spans(105, 205, kAllFeatures), (std::vector<MappedRange>{range(5, 25, F::Composite)}));
  EXPECT_TRUE(m.original_to_virtual_spans(105, 151, kAllFeatures).empty());  // 150 lies in no segment
  // An empty span asks for the positions of its start, as empty ranges.
  EXPECT_EQ(m.original_to_virtual_spans(107, 107, kAllFeatures), (std::vector<MappedRange>{range(7, 7, F::Exact)}));
  // An end before the start counts as an empty span at the start.
  EXPECT_EQ(m.original_to_virtual_spans(107, 3, kAllFeatures), (std::vector<MappedRange>{range(7, 7, F::Exact)}));
  EXPECT_EQ(SpanMap({seg(0, 10, 50, 80, O)}).original_to_virtual_spans(55, 60, kAllFeatures),
            (std::vector<MappedRange>{range(0, 10, F::WholeSegment)}));
  // Whole-span segments: equal ranges are all kept, sorted by pos.
  SpanMap twice({seg(40, 50, 0, 10), seg(0, 10, 0, 10), seg(40, 50, 0, 10)});
  // Here duplicates stay, unlike in the position lookup, which merges equal entries: two segments
  // give 40 + 2 to 40 + 4, and both are reported.
  EXPECT_EQ(twice.original_to_virtual_spans(2, 4, kAllFeatures),
            (std::vector<MappedRange>{range(2, 4, F::Exact), range(42, 44, F::Exact), range(42, 44, F::Exact)}));
  EXPECT_TRUE(twice.original_to_virtual_spans(2, 4, 0).empty());
}

// When no single segment holds the span, virtual starts and ends are collected separately and then
// paired. An end goes with the closest start before it, which is why 1 is dropped in the first map
// and 1..7 is not an answer in the second.
TEST(SpanMapTest, OriginalSpanPairing) {
  // Start values 1 and 2, one end value 5: only (2, 5).
  SpanMap a({seg(1, 3, 10, 12), seg(2, 4, 10, 11), seg(3, 5, 20, 22)});
  EXPECT_EQ(a.original_to_virtual_spans(10, 22, kAllFeatures), (std::vector<MappedRange>{range(2, 5, F::Composite)}));
  // Start values 1 and 5, end values 3 and 7: (1, 3) and (5, 7).
  SpanMap b({seg(1, 2, 10, 11), seg(2, 3, 20, 21), seg(5, 6, 10, 11), seg(6, 7, 20, 21)});
  EXPECT_EQ(b.original_to_virtual_spans(10, 21, kAllFeatures),
            (std::vector<MappedRange>{range(1, 3, F::Composite), range(5, 7, F::Composite)}));
}

TEST(SpanMapTest, MaskedVirtualToOriginal) {
  using content_mapper::virtual_to_original_position;
  using content_mapper::virtual_to_original_span;
  // A mask that the segment does not share leaves the computed position as it is and lowers the
  // fidelity to Unmapped, so callers must look at the fidelity and not at the number.
  SpanMap one({seg(0, 10, 100, 110, L, 1)});
  EXPECT_EQ(virtual_to_original_position(one, 5, std::nullopt), (MappedPosition{105, F::Exact}));
  EXPECT_EQ(virtual_to_original_position(one, 5, 1), (MappedPosition{105, F::Exact}));
  EXPECT_EQ(virtual_to_original_position(one, 5, 2), (MappedPosition{105, F::Unmapped}));
  EXPECT_EQ(virtual_to_original_position(one, 15, 1), (MappedPosition{110, F::Unmapped}));

  // The three maps give the same original numbers for 5..15 and differ in the link at virtual 10:
  // covered by the same feature, covered by another feature, or not covered.
  SpanMap adjacent({seg(0, 10, 100, 110, L, 1), seg(10, 20, 110, 120, L, 1)});
  SpanMap mixed({seg(0, 10, 100, 110, L, 1), seg(10, 20, 110, 120, L, 2)});
  SpanMap gap({seg(0, 10, 100, 110, L, 1), seg(12, 20, 112, 120, L, 1)});
  struct Case {
    const SpanMap* map;
    std::uint32_t start, end;
    // nullopt turns off the feature and gap checks, which is why the map with the gap still
    // answers Composite without a mask.
    std::optional<std::uint32_t> mask;
    MappedRange want;
  } cases[] = {
      {&adjacent, 5, 15, 1, range(105, 115, F::Composite)},  // the chain passes into the second segment
      {&mixed, 5, 15, 1, range(105, 115, F::Unmapped)},
      {&gap, 5, 15, 1, range(105, 115, F::Unmapped)},  // a gap at 10 breaks the chain
      {&gap, 5, 15, std::nullopt, range(105, 115, F::Composite)},
      {&adjacent, 8, 3, std::nullopt, range(108, 108, F::Exact)},  // end raised to start
      {&adjacent, 5, 3, 1, range(105, 105, F::Exact)},
      {&adjacent, 5, 3, 2, range(105, 105, F::Unmapped)},
      {&adjacent, 20, 21, std::nullopt, range(120, 120, F::Exact)},
      // 20 is the last segment's end: it belongs to it, but the span does not start before it.
      {&adjacent, 20, 21, 1, range(120, 120, F::Unmapped)},
      {&adjacent, 2, 8, 1, range(102, 108, F::Exact)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(virtual_to_original_span(*c.map, c.start, c.end, c.mask), c.want) << c.start << ".." << c.end;
  }
  // A feature above the twenty named bits still counts without a mask.
  SpanMap high({seg(0, 10, 100, 110, L, 0x100000)});
  EXPECT_EQ(virtual_to_original_position(high, 5, std::nullopt), (MappedPosition{105, F::Exact}));
  // kAllFeatures does not include this bit, so passing it is not the same as passing no mask.
  EXPECT_TRUE(high.original_to_virtual_positions(105, kAllFeatures).empty());
}

// The tree walk against the plain definition: every segment of the sorted order is tested.
TEST(SpanMapTest, IndexedQueriesMatchAFullScan) {
  // The fixed seed makes a failing round come back on the next run of the same build.
  std::mt19937 rng(7);
  for (int round = 0; round < 40; ++round) {
    // The small ranges force many overlaps, shared boundaries and equal starts. A length of 0
    // gives empty segments and a count of 0 an empty map, while each segment has at least one
    // feature bit.
    std::uniform_int_distribution<std::uint32_t> pos(0, 60), len(0, 12), kind(0, 2), feat(1, 7), count(0, 40);
    std::vector<SpanMapSegment> segs;
    for (std::uint32_t i = 0, n = count(rng); i < n; ++i) {
      std::uint32_t vs = pos(rng), os = pos(rng);
      // The order in which the arguments draw from rng is left open by the language, so another
      // compiler may produce other segments; the checks do not depend on which ones.
      segs.push_back(seg(vs, vs + len(rng), os, os + len(rng), static_cast<SpanMapKind>(kind(rng)), feat(rng)));
    }
    SpanMap m(segs);
    const OriginalIndex& index = m.original_index();
    // Original ends reach at most 60 + 12 = 72, so the last positions lie past every segment.
    for (std::uint32_t p = 0; p < 80; ++p) {
      for (bool inclusive : {true, false}) {
        // The limit restricts the query to a prefix of the sorted order; none, half and all of it
        // are tried.
        for (std::size_t limit : {std::size_t{0}, index.sorted.size() / 2, index.sorted.size()}) {
          std::vector<const SpanMapSegment*> want;
          for (std::size_t i = 0; i < limit; ++i) {
            // This must be a reference into index.sorted, as the results are compared by address
            // and in order.
            const auto& s = index.sorted[i];
            if (inclusive ? s.original_end >= p : s.original_end > p) want.push_back(&s);
          }
          EXPECT_EQ(content_mapper::collect_segments_ending_at_or_after(index, limit, p, inclusive), want);
        }
      }
      // Positions: every segment with os <= p <= oe, deduplicated, sorted by position.
      for (std::uint32_t mask : {1u, 6u, kAllFeatures}) {
        std::vector<MappedPosition> want;
        for (const auto& s : index.sorted) {
          if (s.original_start > p || s.original_end < p || !s.takes_part(mask)) continue;
          // An opaque segment gives its virtual end just at its original end, and its start if the
          // two original ends coincide. Other segments add the offset and stop at the virtual end:
          // virtual 0..5 over original 0..10 maps 8 to 5.
          MappedPosition mp = s.opaque() ? MappedPosition{p == s.original_end && p != s.original_start ? s.virtual_end
                                                                                                      : s.virtual_start,
                                                         F::WholeSegment}
                                         : MappedPosition{std::min(s.virtual_start + (p - s.original_start), s.virtual_end), F::Exact};
          if (std::find(want.begin(), want.end(), mp) == want.end()) want.push_back(mp);
        }
        // The order looks at the position alone, so entries with the same position and different
        // fidelity keep the order of the index. An unstable sort could swap them and fail the
        // comparison.
        std::stable_sort(want.begin(), want.end(), [](auto& a, auto& b) { return a.position < b.position; });
        EXPECT_EQ(m.original_to_virtual_positions(p, mask), want) << "round " << round << " p " << p;
      }
    }
  }
}

// Eight threads make the first original-to-virtual query on the same map, and all must end up with
// the same index object. With 20000 segments the build takes longer, which makes it likelier that
// the calls overlap.
TEST(SpanMapTest, OriginalIndexIsBuiltOnceUnderConcurrentFirstUse) {
  std::vector<SpanMapSegment> segs;
  // The segments map each position to itself. The queries below ask for t * 1000 + 5, which is
  // inside a segment and not on a shared boundary, so one entry is expected.
  for (std::uint32_t i = 0; i < 20000; ++i) segs.push_back(seg(i * 10, i * 10 + 10, i * 10, i * 10 + 10));
  for (int round = 0; round < 5; ++round) {
    SpanMap m(segs);
    EXPECT_FALSE(m.has_original_index());
    m.map_point(5);  // virtual-to-original queries never build it
    m.virtual_to_original_span(5, 50);
    EXPECT_FALSE(m.has_original_index());
    std::vector<const OriginalIndex*> seen(8);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < seen.size(); ++t) {
      // t is captured by value because the loop changes it while the threads run. Each thread
      // writes its own element of `seen`, so no lock is needed.
      threads.emplace_back([&, t] {
        auto r = m.original_to_virtual_positions(static_cast<std::uint32_t>(t * 1000 + 5), kAllFeatures);
        EXPECT_EQ(r, (std::vector<MappedPosition>{{static_cast<std::uint32_t>(t * 1000 + 5), F::Exact}}));
        seen[t] = &m.original_index();
      });
    }
    // All threads must have finished before `seen` is read and before the map is moved from.
    for (auto& th : threads) th.join();
    for (const OriginalIndex* p : seen) EXPECT_EQ(p, seen[0]);
    // A moved map keeps its index.
    SpanMap moved(std::move(m));
    EXPECT_TRUE(moved.has_original_index());
    // The address is unchanged too, so a reference to the index taken before the move stays
    // usable.
    EXPECT_EQ(&moved.original_index(), seen[0]);
  }
}

Result<SpanMap> from_json(const char* text) { return content_mapper::span_map_from_value(Json::parse(text)); }

TEST(SpanMapJsonTest, ReadsSegmentsAsObjectsOrArraysOfEnds) {
  // The array form follows the order of the fields, and the sixth element, the features, may be
  // left out; it then becomes 1048575. In the object form an unknown key such as "x" is ignored.
  auto a = from_json(R"([[0, 10, 100, 110, 0]])");
  auto b = from_json(R"([{"virtualStart": 0, "virtualEnd": 10, "originalStart": 100, "originalEnd": 110, "kind": 0, "x": 1}])");
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_EQ(a->segments(), b->segments());
  EXPECT_EQ(record::to_value(*a), Json::parse(R"([{"features": 1048575, "kind": 0, "originalEnd": 110,
                                                   "originalStart": 100, "virtualEnd": 10, "virtualStart": 0}])"));
  // Reading sorts as well: the segment at 0 moves to the front and the two at 10 keep their input
  // order.
  auto sorted = from_json(R"([[10, 11, 1, 1, 1, 5], [0, 1, 2, 2, 2], [10, 12, 3, 3, 0]])");
  ASSERT_TRUE(sorted.ok());
  EXPECT_EQ(record::to_value(*sorted), Json::parse(R"([
      {"features": 1048575, "kind": 2, "originalEnd": 2, "originalStart": 2, "virtualEnd": 1, "virtualStart": 0},
      {"features": 5, "kind": 1, "originalEnd": 1, "originalStart": 1, "virtualEnd": 11, "virtualStart": 10},
      {"features": 1048575, "kind": 0, "originalEnd": 3, "originalStart": 3, "virtualEnd": 12, "virtualStart": 10}])"));
  EXPECT_EQ(from_json("[]")->size(), 0u);
}

// The kind is first checked as a u8 and then against the known kinds, so 300 and 3 fail with
// different messages. Ends before their starts are refused with the index of the segment, while
// equal ends are allowed, as the accepted segments above show.
TEST(SpanMapJsonTest, RefusesBadSegments) {
  struct Case {
    const char* json;
    const char* error;
  } cases[] = {
      {R"({})", "invalid type: map, expected a sequence"},
      {R"([[0, 10, 100, 110]])", "invalid length 4, expected struct SpanMapSegment with 6 elements"},
      {R"([[0, 10, 100, 110, 0, 1, 2]])", "invalid length 7, expected fewer elements in array"},
      {R"([[0, 10, 100, 110, 3]])", "unknown span map kind 3"},
      {R"([[0, 10, 100, 110, 300]])", "invalid value: integer `300`, expected u8"},
      {R"([[0, 10, 100, 110, 1.5]])", "invalid type: floating point `1.5`, expected u8"},
      {R"([[0, 10, 100, 110, -1]])", "invalid value: integer `-1`, expected u8"},
      {R"([[0, 4294967296, 100, 110, 0]])", "invalid value: integer `4294967296`, expected u32"},
      {R"([{"virtualStart": 0, "virtualEnd": 10, "originalStart": 100, "kind": 0}])", "missing field `originalEnd`"},
      {R"(["x"])", "invalid type: string \"x\", expected struct SpanMapSegment"},
      {R"([[0, 1, 0, 1, 0], [10, 5, 0, 1, 0]])", "span map segment 1 has virtualEnd 5 before virtualStart 10"},
      {R"([[0, 1, 9, 8, 0]])", "span map segment 0 has originalEnd 8 before originalStart 9"},
  };
  for (const Case& c : cases) {
    auto r = from_json(c.json);
    // This has to be an ASSERT, since reading the error of a successful result makes no sense.
    ASSERT_FALSE(r.ok()) << c.json;
    EXPECT_EQ(r.error().kind(), FenroError::Kind::Json);
    EXPECT_EQ(r.error().to_string(), c.error) << c.json;
  }
}

TEST(SpanMapJsonTest, MappedResults) {
  // Fidelities are written as numbers, so reordering SpanMapFidelity would change the JSON that
  // readers get.
  EXPECT_EQ(record::to_value(MappedPosition{105, F::Unmapped}), Json::parse(R"({"fidelity": 3, "position": 105})"));
  EXPECT_EQ(record::to_value(range(1, 2, F::Composite)), Json::parse(R"({"fidelity": 2, "range": {"end": 2, "pos": 1}})"));
}

// A bad entry is dropped alone and the ones around it are kept, and nothing is reported as an
// error. Missing fields become an empty package and no extensions, a null `options` is left out,
// but a null `extensions` drops the entry. An entry may also be an array of one to three elements;
// the one with four is dropped. A root or a list of the wrong type gives an empty result.
TEST(ContentMapperDefinitionTest, ReadsEntriesAndDropsBadOnes) {
  // The definitions are written back to JSON, so a case compares the whole result at once,
  // including the absence of `options`.
  auto read = [](const char* raw) { return record::to_value(ContentMapperDefinition::from_raw_config(Json::parse(raw))); };
  struct Case {
    const char* raw;
    const char* want;
  } cases[] = {
      {R"({"contentMappers": [{"package": "x", "extensions": [".x"]}]})", R"([{"extensions": [".x"], "package": "x"}])"},
      {R"({"contentMappers": [{"package": 1}, {"package": "y"}]})", R"([{"extensions": [], "package": "y"}])"},
      {R"({"contentMappers": [{}]})", R"([{"extensions": [], "package": ""}])"},
      {R"({"contentMappers": [{"options": null}, {"options": {"a": 1}}]})",
       R"([{"extensions": [], "package": ""}, {"extensions": [], "options": {"a": 1}, "package": ""}])"},
      {R"({"contentMappers": [["p", [".p"], {"k": true}], ["a", [], null, 4], ["b"]]})",
       R"([{"extensions": [".p"], "options": {"k": true}, "package": "p"}, {"extensions": [], "package": "b"}])"},
      {R"({"contentMappers": [5, null, "s", {"extensions": [1]}, {"extensions": null}]})", "[]"},
      {R"({"contentMappers": {}})", "[]"},
      {R"({"other": []})", "[]"},
      {R"(5)", "[]"},
      {R"([{"contentMappers": [{}]}])", "[]"},
  };
  for (const Case& c : cases) EXPECT_EQ(read(c.raw), Json::parse(c.want)) << c.raw;
}

}  // namespace
}  // namespace fenro
