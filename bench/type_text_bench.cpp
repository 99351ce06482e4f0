// Cost of the type-text analysis on a fixed corpus of realistic type texts: nanoseconds and heap
// allocations per call of split_refs, classify_type_text, is_promise_like_type_text and
// has_unsafe_any_flow, and how the cost grows with the length of the text (1 KB against 100 KB).
// Two series show that has_unsafe_any_flow stays linear in its input: unions as wide as 64,000
// parts on both sides, and generics nested 1,000,000 levels deep (a 9 MB text); each reports the
// time of one call.
//
//   build/bench/fenro_type_text_bench [--benchmark_filter=...]
#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include <benchmark/benchmark.h>

#include "fenro_core/utils/split.h"
#include "fenro_core/utils/type_text.h"
#include "fenro_core/utils/unsafe_flow.h"

namespace {
std::atomic<long> g_allocations{0};
}
void* operator new(std::size_t n) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace fenro;

// An object type of about `bytes` bytes: `{ p0: string; p1: number | undefined; ... }`.
std::string object_type(std::size_t bytes) {
  static const char* const kTypes[] = {"string", "number | undefined", "Promise<void>", "'a' | 'b'", "Array<Foo<Bar>>"};
  std::string out = "{ ";
  for (std::size_t i = 0; out.size() < bytes; ++i) {
    out.append("p").append(std::to_string(i)).append(": ").append(kTypes[i % 5]).append("; ");
  }
  out += "}";
  return out;
}

std::string union_of_literals(std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) {
    if (i) out += " | ";
    out.append("\"literal").append(std::to_string(i)).append("\"");
  }
  return out;
}

struct Corpus {
  const char* name;
  std::string text;
};

const std::vector<Corpus>& corpus() {
  static const std::vector<Corpus> texts = {
      {"keyword", "string"},
      {"promise_or_undefined", "Promise<string> | undefined"},
      {"four_parts", "string | number | null | undefined"},
      {"union_of_40_literals", union_of_literals(40)},
      {"nested_generics", "Map<string, Array<Promise<Record<string, ReadonlyArray<[number, Set<any>]>>>>>"},
      {"object_10KB", object_type(10 * 1024)},
      {"object_1KB", object_type(1024)},
      {"object_100KB", object_type(100 * 1024)},
  };
  return texts;
}

void report(benchmark::State& state, long allocations, std::size_t bytes) {
  state.counters["allocs/call"] = benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void BM_SplitRefs(benchmark::State& state, std::string_view text) {
  long before = g_allocations.load();
  for (auto _ : state) {
    split::PieceList pieces = split::split_refs(text, '|', '&');
    benchmark::DoNotOptimize(pieces);
  }
  report(state, g_allocations.load() - before, text.size());
}

void BM_ClassifyTypeText(benchmark::State& state, std::string_view text) {
  long before = g_allocations.load();
  for (auto _ : state) benchmark::DoNotOptimize(type_text::classify_type_text(text));
  report(state, g_allocations.load() - before, text.size());
}

void BM_IsPromiseLikeTypeText(benchmark::State& state, std::string_view text) {
  long before = g_allocations.load();
  for (auto _ : state) benchmark::DoNotOptimize(type_text::is_promise_like_type_text(text));
  report(state, g_allocations.load() - before, text.size());
}

// The source text against the target "string" (the usual shape of an unsafe-return check).
void BM_HasUnsafeAnyFlow(benchmark::State& state, std::string_view text) {
  long before = g_allocations.load();
  for (auto _ : state) benchmark::DoNotOptimize(unsafe_flow::has_unsafe_any_flow({text}, {"string"}));
  report(state, g_allocations.load() - before, text.size());
}

// A source union of `parts` string literals whose last part is any, against a target union of as
// many other literals: every source part meets the whole target before the any is found.
void BM_UnsafeFlowUnionWidth(benchmark::State& state) {
  const auto parts = static_cast<std::size_t>(state.range(0));
  std::string source = union_of_literals(parts - 1) + " | any";
  std::string target;
  for (std::size_t i = 0; i < parts; ++i) target.append(i ? " | 't" : "'t").append(std::to_string(i)).append("'");
  for (auto _ : state) benchmark::DoNotOptimize(unsafe_flow::has_unsafe_any_flow({source}, {target}));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * (source.size() + target.size())));
}

// `Promise<Promise<...<any>...>>` nested `levels` deep, against "string".
void BM_UnsafeFlowNesting(benchmark::State& state) {
  const auto levels = static_cast<std::size_t>(state.range(0));
  std::string text;
  text.reserve(levels * 9 + 3);
  for (std::size_t i = 0; i < levels; ++i) text += "Promise<";
  text += "any";
  text.append(levels, '>');
  for (auto _ : state) benchmark::DoNotOptimize(unsafe_flow::has_unsafe_any_flow({text}, {"string"}));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void register_all() {
  for (const Corpus& c : corpus()) {
    std::string_view text = c.text;
    benchmark::RegisterBenchmark((std::string("split_refs/") + c.name).c_str(), BM_SplitRefs, text);
    benchmark::RegisterBenchmark((std::string("classify_type_text/") + c.name).c_str(), BM_ClassifyTypeText, text);
    benchmark::RegisterBenchmark((std::string("is_promise_like_type_text/") + c.name).c_str(), BM_IsPromiseLikeTypeText, text);
    benchmark::RegisterBenchmark((std::string("has_unsafe_any_flow/") + c.name).c_str(), BM_HasUnsafeAnyFlow, text);
  }
  benchmark::RegisterBenchmark("has_unsafe_any_flow/union_width", BM_UnsafeFlowUnionWidth)
      ->Arg(1000)->Arg(16000)->Arg(64000)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("has_unsafe_any_flow/nesting", BM_UnsafeFlowNesting)
      ->Arg(1000)->Arg(64000)->Arg(1000000)->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
  register_all();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
