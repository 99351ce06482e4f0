// Lists of records from reply text onto the tape the binding hands to JavaScript: straight
// from the text (each distinct element read once) against reading the records first, on a
// reply of distinct literal types and on one where types repeat in runs, as a batch of
// neighbouring positions gives them.
#include <benchmark/benchmark.h>

#include <optional>
#include <string>
#include <vector>

#include "fenro_client/api/responses.h"
#include "fenro_core/record.h"
#include "fenro_node/list_tape.h"

namespace {

namespace js_text = fenro_node::js_text;
using Reply = std::vector<std::optional<fenro::TypeResponse>>;

// 2,000 literal types as the server prints them; `distinct` of them, each in a run of equal ones.
std::string make_reply(std::size_t distinct) {
  std::string out = "[";
  for (std::size_t i = 0; i < 2000; ++i) {
    std::size_t k = i * distinct / 2000;
    if (i) out += ",";
    std::string id = std::to_string(86 + k);
    out += R"({"id":)" + id + R"(,"flags":2048,"objectFlags":0,"value":)" + std::to_string(k) + R"(,"freshType":)" + id +
           R"(,"regularType":)" + std::to_string(52 + k) + R"(,"isThisType":false})";
  }
  return out + "]";
}

void BM_ListTapeFromText(benchmark::State& state) {
  std::string text = make_reply(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    auto tape = js_text::list_tape<Reply>(text);
    benchmark::DoNotOptimize(tape);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ListTapeFromText)->Arg(29)->Arg(158)->Arg(2000)->Unit(benchmark::kMicrosecond);

void BM_ListTapeThroughRecords(benchmark::State& state) {
  std::string text = make_reply(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    auto value = fenro::record::from_text<Reply>(text);
    js_text::TapeWriter t;
    js_text::write(t, value.value());
    auto tape = t.take();
    benchmark::DoNotOptimize(tape);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ListTapeThroughRecords)->Arg(29)->Arg(158)->Arg(2000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
