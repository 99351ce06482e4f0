// The wire records on the client's hot paths: a large "getTypesAtPositions" reply (records shaped
// like the real server's, extra keys included) read from payload text and from a JSON value, and
// the params of a typical request written and rewritten for the wire.
#include <benchmark/benchmark.h>

#include <optional>
#include <string>
#include <vector>

#include "fenro_client/api/driver.h"
#include "fenro_client/api/requests_core.h"
#include "fenro_client/api/requests_symbols.h"
#include "fenro_client/api/responses.h"
#include "fenro_core/json.h"
#include "fenro_core/record.h"

namespace {

using fenro::Json;
namespace record = fenro::record;
using Reply = std::vector<std::optional<fenro::TypeResponse>>;

// `count` type records as the server prints them, every eighth entry null.
std::string make_reply(std::size_t count) {
  std::string out = "[";
  for (std::size_t i = 0; i < count; ++i) {
    // The comma goes in before the null branch can skip ahead, so null entries are separated too;
    // a count of 0 gives "[]".
    if (i) out += ",";
    // Entries 7, 15, 23 and so on are null, which makes 1,250 of 10,000 and exercises the empty
    // optional in Reply.
    if (i % 8 == 7) {
      out += "null";
      continue;
    }
    std::string id = std::to_string(1000 + i);
    // The id appears twice, as the record's own and as its second type parameter. Entry 310, for
    // example, gets id 1310, target 86 and symbol 10.
    out += R"({"id":)" + id + R"(,"flags":1048576,"objectFlags":1073741828,"value":null,"target":)" +
           std::to_string(86 + i % 5) + R"(,"typeParameters":[87,)" + id + R"(],"isThisType":false,"symbol":)" +
           std::to_string(i % 300) + R"(,"intrinsicName":"object"})";
  }
  out += "]";
  return out;
}

const std::string& reply_text() {
  // Built on the first call and kept until exit, so the benchmarks share one text and can hold
  // references to it.
  static const std::string text = make_reply(10000);
  return text;
}

void BM_TypesReplyFromText(benchmark::State& state) {
  const std::string& text = reply_text();
  for (auto _ : state) {
    auto r = record::from_text<Reply>(text);
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  // The 10000 here and in the other reply benchmarks must match the count given to make_reply, or
  // the items per second come out wrong; nulls count as items.
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_TypesReplyFromText)->Unit(benchmark::kMillisecond);

void BM_TypesReplyFromValue(benchmark::State& state) {
  const Json value = fenro::json::parse(reply_text()).value();
  for (auto _ : state) {
    // Keeps the deep copy out of the measured time. The destruction of the result and of the
    // moved-from copy at the end of the iteration is still timed.
    state.PauseTiming();
    Json copy = value;  // the reader consumes its value
    state.ResumeTiming();
    auto r = record::from_value<Reply>(std::move(copy));
    benchmark::DoNotOptimize(r);
  }
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_TypesReplyFromValue)->Unit(benchmark::kMillisecond);

void BM_TypesReplyToValue(benchmark::State& state) {
  // Decoded once before the loop, so that only the writing is timed.
  Reply reply = record::from_text<Reply>(reply_text()).value();
  for (auto _ : state) {
    Json v = record::to_value(reply);
    benchmark::DoNotOptimize(v);
  }
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_TypesReplyToValue)->Unit(benchmark::kMillisecond);

void BM_SerializeSymbolAtPosition(benchmark::State& state) {
  // Built outside the loop, so the cost of making the handles and strings is not measured.
  fenro::SymbolAtPositionRequest request{fenro::SnapshotHandle::from("12"),
                                         fenro::ProjectHandle::from("/work/project/tsconfig.json"),
                                         fenro::DocumentIdentifier::file_name("/work/project/src/a.ts"), 1234};
  for (auto _ : state) {
    auto p = fenro::driver::serialize_api_params("getTypeAtPosition", request);
    benchmark::DoNotOptimize(p);
  }
}
BENCHMARK(BM_SerializeSymbolAtPosition);

void BM_SerializeRelationRequest(benchmark::State& state) {
  fenro::TypeProjectRequest request{fenro::SnapshotHandle::from("12"),
                                    fenro::ProjectHandle::from("/work/project/tsconfig.json"),
                                    fenro::TypeHandle::from("4711")};
  for (auto _ : state) {
    auto p = fenro::driver::serialize_api_params("getFalseTypeOfConditionalType", request);
    benchmark::DoNotOptimize(p);
  }
}
BENCHMARK(BM_SerializeRelationRequest);

}  // namespace

// Defines main, so it has to stand outside the unnamed namespace; the BENCHMARK lines above have
// registered their functions before it runs.
BENCHMARK_MAIN();
