// Encoded source files, span maps and virtual documents: decoder throughput, span-map queries
// over a million segments, and edits of a large virtual document.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "../tests/core/fenro_client/api/encoded_file_writer.h"
#include "fenro_client/api/source_file.h"
#include "fenro_lsp/lsp/virtual_document.h"

namespace {

using namespace fenro;
using fenro::testing::EncodedFileWriter;
namespace mp = fenro::testing::mp;

// TypeScript-like text of about `bytes` bytes, mostly ASCII with a few accented letters.
std::string source_text(std::size_t bytes) {
  static const char* kLines[] = {
      "export function add(a: number, b: number): number { return a + b; }\n",
      "const greeting = `héllo ${name}`; // a comment with café\n",
      "interface Point { readonly x: number; readonly y: number }\n",
      "  if (value === undefined) throw new Error(\"missing value\");\n",
  };
  std::string out;
  out.reserve(bytes + 100);
  for (std::size_t i = 0; out.size() < bytes; ++i) out += kLines[i % 4];
  out.resize(bytes);
  while (!out.empty() && (static_cast<unsigned char>(out.back()) & 0xC0) == 0x80) out.pop_back();
  return out;
}

// A file of `bytes` bytes of text and a different original text of the same size, with
// `segments` span-map segments and as many directives.
testing::Bytes encoded_file(std::size_t bytes, std::size_t segments) {
  std::string text = source_text(bytes);
  EncodedFileWriter w = EncodedFileWriter::basic(text, "/src/big.ts", "/src/big.ts");
  if (segments > 0) {
    std::string original = "<x>" + text.substr(0, text.size() - 3);
    w.set(testing::kExtOriginalText, w.add_string(original));
    w.set(testing::kExtContentMapper, w.add_string("bench-mapper"));
    std::vector<mp::Seg> segs;
    std::vector<std::array<std::uint64_t, 6>> dirs;
    std::uint64_t step = std::max<std::uint64_t>(1, bytes / segments);
    for (std::uint64_t i = 0; i < segments; ++i) {
      segs.push_back({i * step, step, i * step + 3, step, i % 7 == 0 ? 1u : 0u});
      dirs.push_back({i * step, 1, i * step, 1, i % 2, 2578});
    }
    w.set(testing::kExtSpanMap, w.add_structured(mp::segments(segs)));
    w.set(testing::kExtDirectives, w.add_structured(mp::directives(dirs)));
  }
  return w.build();
}

void BM_Decode(benchmark::State& state) {
  testing::Bytes file = encoded_file(static_cast<std::size_t>(state.range(0)), static_cast<std::size_t>(state.range(1)));
  for (auto _ : state) {
    auto r = EncodedSourceFile::decode(file);
    if (!r.ok()) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
}
BENCHMARK(BM_Decode)->Args({1 << 20, 0})->Args({10 << 20, 0})->Args({1 << 20, 100000})->Args({10 << 20, 100000})
    ->Unit(benchmark::kMicrosecond);

// The decoded file written as the JSON value JavaScript receives (before the JavaScript strings).
void BM_DecodeToJson(benchmark::State& state) {
  testing::Bytes file = encoded_file(static_cast<std::size_t>(state.range(0)), static_cast<std::size_t>(state.range(1)));
  for (auto _ : state) {
    auto r = EncodedSourceFile::decode(file);
    Json j = record::to_value(*r);
    benchmark::DoNotOptimize(j);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
}
BENCHMARK(BM_DecodeToJson)->Args({1 << 20, 0})->Args({1 << 20, 100000})->Unit(benchmark::kMicrosecond);

// Invalid UTF-8 throughout: every 64th byte is 0xFF.
void BM_DecodeInvalidUtf8(benchmark::State& state) {
  std::string text = source_text(1 << 20);
  for (std::size_t i = 0; i < text.size(); i += 64) text[i] = '\xFF';
  testing::Bytes file = EncodedFileWriter::basic(text).build();
  for (auto _ : state) benchmark::DoNotOptimize(EncodedSourceFile::decode(file));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
}
BENCHMARK(BM_DecodeInvalidUtf8)->Unit(benchmark::kMicrosecond);

// ---- Span maps with a million segments ----

constexpr std::uint32_t kSegments = 1000000;

// Segments of 10 virtual offsets each, with gaps; the original side is shuffled in blocks so
// that it is not in virtual order, and a few long opaque segments overlap many others.
const SpanMap& big_map() {
  static const SpanMap map = [] {
    std::mt19937 rng(42);
    std::vector<SpanMapSegment> segs;
    segs.reserve(kSegments);
    for (std::uint32_t i = 0; i < kSegments; ++i) {
      std::uint32_t vs = i * 12;
      std::uint32_t block = (i / 64) ^ 0x5A5A;
      std::uint32_t os = (block % (kSegments / 64)) * 64 * 12 + (i % 64) * 12;
      bool opaque = i % 1000 == 0;
      segs.push_back({vs, vs + 10, os, os + (opaque ? 500 : 10), opaque ? SpanMapKind::Opaque : SpanMapKind::Linear,
                      1u << (i % 20)});
    }
    return SpanMap(std::move(segs));
  }();
  return map;
}

std::vector<std::uint32_t> probes(std::uint32_t limit) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<std::uint32_t> d(0, limit);
  std::vector<std::uint32_t> out(4096);
  for (auto& p : out) p = d(rng);
  return out;
}

void BM_SpanMapIndexBuild(benchmark::State& state) {
  std::vector<SpanMapSegment> segs = big_map().segments();
  for (auto _ : state) benchmark::DoNotOptimize(OriginalIndex::build(segs));
}
BENCHMARK(BM_SpanMapIndexBuild)->Unit(benchmark::kMillisecond);

void BM_MapPoint(benchmark::State& state) {
  const SpanMap& m = big_map();
  auto ps = probes(kSegments * 12);
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(m.map_point(ps[i++ & 4095]));
}
BENCHMARK(BM_MapPoint);

void BM_VirtualToOriginalSpan(benchmark::State& state) {
  const SpanMap& m = big_map();
  auto ps = probes(kSegments * 12);
  std::size_t i = 0;
  for (auto _ : state) {
    std::uint32_t p = ps[i++ & 4095];
    benchmark::DoNotOptimize(m.virtual_to_original_span(p, p + 30));
  }
}
BENCHMARK(BM_VirtualToOriginalSpan);

// Masked: the chain walk over the (about three) segments the span crosses.
void BM_VirtualToOriginalSpanMasked(benchmark::State& state) {
  const SpanMap& m = big_map();
  auto ps = probes(kSegments * 12);
  std::size_t i = 0;
  for (auto _ : state) {
    std::uint32_t p = ps[i++ & 4095];
    benchmark::DoNotOptimize(content_mapper::virtual_to_original_span(m, p, p + 30, kAllFeatures));
  }
}
BENCHMARK(BM_VirtualToOriginalSpanMasked);

void BM_OriginalToVirtualPositions(benchmark::State& state) {
  const SpanMap& m = big_map();
  m.original_index();
  auto ps = probes(kSegments * 12);
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(m.original_to_virtual_positions(ps[i++ & 4095], kAllFeatures));
}
BENCHMARK(BM_OriginalToVirtualPositions);

void BM_OriginalToVirtualSpans(benchmark::State& state) {
  const SpanMap& m = big_map();
  m.original_index();
  auto ps = probes(kSegments * 12);
  std::size_t i = 0;
  for (auto _ : state) {
    std::uint32_t p = ps[i++ & 4095];
    benchmark::DoNotOptimize(m.original_to_virtual_spans(p, p + 30, kAllFeatures));
  }
}
BENCHMARK(BM_OriginalToVirtualSpans);

// The same query over maps of growing size: logarithmic growth, not linear.
void BM_OriginalToVirtualPositionsBySize(benchmark::State& state) {
  std::vector<SpanMapSegment> segs;
  auto n = static_cast<std::uint32_t>(state.range(0));
  for (std::uint32_t i = 0; i < n; ++i) segs.push_back({i * 12, i * 12 + 10, (n - 1 - i) * 12, (n - 1 - i) * 12 + 10});
  SpanMap m(std::move(segs));
  m.original_index();
  auto ps = probes(n * 12);
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(m.original_to_virtual_positions(ps[i++ & 4095], kAllFeatures));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_OriginalToVirtualPositionsBySize)->RangeMultiplier(10)->Range(1000, 1000000)->Complexity(benchmark::oLogN);

// ---- Virtual documents ----

// 1,000 single-character edits spread over a 1 MB document, one list per edit.
void BM_VirtualDocumentEdits(benchmark::State& state) {
  std::string text = source_text(1 << 20);
  std::uint32_t lines = 0;
  for (char c : text) lines += c == '\n';
  std::mt19937 rng(3);
  std::uniform_int_distribution<std::uint32_t> line(0, lines - 1), column(0, 20);
  std::vector<lsp::VirtualChange> edits;
  for (int i = 0; i < 1000; ++i) {
    std::uint32_t l = line(rng), c = column(rng);
    edits.push_back({lsp::Range{{l, c}, {l, c + 1}}, std::nullopt, "Z"});
  }
  for (auto _ : state) {
    state.PauseTiming();
    auto doc = lsp::VirtualDocument::parse_uri("untitled:/big.ts", "typescript", text);
    state.ResumeTiming();
    for (const auto& e : edits) {
      auto r = doc->apply_changes({e});
      if (!r.ok()) state.SkipWithError("edit failed");
    }
    benchmark::DoNotOptimize(doc->text().data());
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_VirtualDocumentEdits)->Unit(benchmark::kMillisecond);

// The same 1,000 edits as one list (all or nothing).
void BM_VirtualDocumentEditList(benchmark::State& state) {
  std::string text = source_text(1 << 20);
  std::vector<lsp::VirtualChange> edits;
  for (std::uint32_t i = 0; i < 1000; ++i) edits.push_back({lsp::Range{{i * 16, 3}, {i * 16, 5}}, std::nullopt, "xyz"});
  for (auto _ : state) {
    state.PauseTiming();
    auto doc = lsp::VirtualDocument::parse_uri("untitled:/big.ts", "typescript", text);
    state.ResumeTiming();
    auto r = doc->apply_changes(edits);
    if (!r.ok()) state.SkipWithError("edit failed");
    benchmark::DoNotOptimize(doc->text().data());
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_VirtualDocumentEditList)->Unit(benchmark::kMillisecond);

// Typing along one line: `n` single-character inserts, each at the column where the previous
// one ended (one in sixteen characters is outside ASCII), one list per edit, or all of them in
// one list. An edit's cost must not grow with its column.
std::vector<lsp::VirtualChange> typing(std::uint32_t n) {
  std::vector<lsp::VirtualChange> edits;
  edits.reserve(n);
  for (std::uint32_t i = 0; i < n; ++i) {
    edits.push_back({lsp::Range{{0, i}, {0, i}}, std::nullopt, i % 16 == 15 ? "\u00e9" : "x"});
  }
  return edits;
}

void BM_VirtualDocumentSameLine(benchmark::State& state) {
  auto n = static_cast<std::uint32_t>(state.range(0));
  bool one_list = state.range(1) != 0;
  std::vector<lsp::VirtualChange> edits = typing(n);
  for (auto _ : state) {
    state.PauseTiming();
    auto doc = lsp::VirtualDocument::parse_uri("untitled:/line.ts", "typescript", "\n}\n");
    state.ResumeTiming();
    if (one_list) {
      if (!doc->apply_changes(edits).ok()) state.SkipWithError("edit failed");
    } else {
      std::vector<lsp::VirtualChange> one(1);
      for (const auto& e : edits) {
        one[0] = e;
        if (!doc->apply_changes(one).ok()) state.SkipWithError("edit failed");
      }
    }
    benchmark::DoNotOptimize(doc->text().data());
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_VirtualDocumentSameLine)
    ->ArgNames({"edits", "one_list"})
    ->Args({10000, 0})
    ->Args({100000, 0})
    ->Args({1000000, 0})
    ->Args({10000, 1})
    ->Args({100000, 1})
    ->Args({1000000, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
