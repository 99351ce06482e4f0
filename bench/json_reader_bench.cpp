// Our JSON text reader against nlohmann's parser on server-like replies made of type records,
// 1 MB and 50 MB, in MB/s. Also the record reader straight from text.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fenro_core/json.h"
#include "fenro_core/record.h"

namespace {

using fenro::Json;
namespace record = fenro::record;

// A reply like the result of "getTypesAtPositions": an array of type records.
std::string make_reply(std::size_t bytes) {
  // Appends whole records until the text reaches `bytes`, so the result overshoots the target by
  // part of a record and the closing bracket, and stays valid JSON.
  std::string out = "[";
  for (std::size_t i = 0; out.size() < bytes; ++i) {
    if (i) out += ",\n  ";
    // Starting at 100000 keeps ids at six digits for the first 900000 records. The type arguments
    // append a digit: record 100000 holds 1000001 and 1000002.
    std::string id = std::to_string(100000 + i);
    // The raw strings keep their backslashes, so the text holds real escapes that a reader has to
    // decode. Appending ".25" makes `value` a floating-point number: i = 3 gives 3.25.
    out += R"({"id":")" + id + R"(","flags":)" + std::to_string(524288 + (i % 7)) + R"(,"objectFlags":)" +
           std::to_string(i % 64) + R"(,"symbol":"s)" + id + R"(","texts":["Promise<Array<string>>","Record<string, number | undefined>"],)" +
           R"("isUnion":)" + (i % 2 ? "true" : "false") + R"(,"value":)" + std::to_string(i % 1000) + ".25" +
           R"(,"typeArguments":[{"id":")" + id + R"(1","flags":4},{"id":")" + id + R"(2","flags":8}],)" +
           R"("declaration":{"file":"/repo/src/components/very/long/path/file)" + std::to_string(i % 97) +
           R"(.ts","pos":)" + std::to_string(i * 13) + R"(,"end":)" + std::to_string(i * 13 + 40) +
           R"(},"name":"Caf\u00e9\nname \"quoted\" \u00fc"})";
  }
  out += "]";
  return out;
}

// Both texts are built on the first call, before any timed loop starts. An argument other than 1
// selects the 50 MB text.
const std::string& reply(std::size_t mb) {
  static std::string one = make_reply(std::size_t{1} << 20);
  static std::string fifty = make_reply(std::size_t{50} << 20);
  return mb == 1 ? one : fifty;
}

// `kFields` ties each JSON key to the member it fills; all three keys are required here.
struct Decl {
  std::string file;
  std::uint64_t pos = 0;
  std::uint64_t end = 0;
  static constexpr std::string_view kName = "Decl";
  static constexpr auto kFields = std::make_tuple(record::required("file", &Decl::file),
                                                  record::required("pos", &Decl::pos), record::required("end", &Decl::end));
};
struct TypeArg {
  std::string id;
  std::uint32_t flags = 0;
  static constexpr std::string_view kName = "TypeArg";
  static constexpr auto kFields =
      std::make_tuple(record::required("id", &TypeArg::id), record::required("flags", &TypeArg::flags));
};
// Names every top-level key that make_reply writes, through a mix of required, optional and
// defaulted fields, nested records and one field left as raw JSON.
struct TypeRec {
  std::string id;
  std::uint32_t flags = 0;
  std::optional<std::uint32_t> object_flags;
  std::optional<std::string> symbol;
  std::vector<std::string> texts;
  bool is_union = false;
  std::optional<Json> value;
  std::vector<TypeArg> type_arguments;
  std::optional<Decl> declaration;
  std::optional<std::string> name;
  static constexpr std::string_view kName = "TypeRec";
  static constexpr auto kFields = std::make_tuple(
      record::required("id", &TypeRec::id), record::required("flags", &TypeRec::flags),
      record::optional("objectFlags", &TypeRec::object_flags), record::optional("symbol", &TypeRec::symbol),
      record::defaulted("texts", &TypeRec::texts), record::defaulted("isUnion", &TypeRec::is_union),
      record::optional("value", &TypeRec::value), record::defaulted("typeArguments", &TypeRec::type_arguments),
      record::optional("declaration", &TypeRec::declaration), record::optional("name", &TypeRec::name));
};

// range(0): MB of input; range(1): 1 to time the freeing of the parsed value too, 0 to free it
// outside the timed region (the freeing is nlohmann's own and the same for both readers).
template <class Parse>
void run_parse(benchmark::State& state, Parse parse) {
  const std::string& text = reply(static_cast<std::size_t>(state.range(0)));
  const bool timed_free = state.range(1) != 0;
  for (auto _ : state) {
    Json value = parse(text);
    benchmark::DoNotOptimize(value);
    // Pausing has a cost of its own on each pass, which weighs more on the 1 MB input than on the
    // 50 MB one.
    if (!timed_free) state.PauseTiming();
    { Json dropped = std::move(value); }
    // The inner block has destroyed the value by now, so with timed_free = 0 its release falls
    // between the pause and this line.
    if (!timed_free) state.ResumeTiming();
  }
  // Throughput is measured against the input text, which makes the two parsers directly
  // comparable.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_FenroParse(benchmark::State& state) {
  run_parse(state, [&](const std::string& text) {
    auto r = fenro::json::parse(text);
    if (!r.ok()) state.SkipWithError("parse failed");
    // Moves the tree out of the result instead of copying it, as a copy would be charged to the
    // parser. A failure yields a null value.
    return r.ok() ? std::move(*r) : Json();
  });
}

void BM_NlohmannParse(benchmark::State& state) {
  run_parse(state, [](const std::string& text) { return Json::parse(text); });
}

// The records are destroyed at the end of each pass inside the timed region, so compare this with
// the timed_free = 1 runs.
void BM_RecordsFromText(benchmark::State& state) {
  const std::string& text = reply(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    auto r = record::from_text<std::vector<TypeRec>>(text);
    if (!r.ok()) state.SkipWithError(r.error().to_string().c_str());
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_Dump(benchmark::State& state) {
  // Parsed once outside the loop, so that only the writing is timed.
  Json value = *fenro::json::parse(reply(static_cast<std::size_t>(state.range(0))));
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string s = fenro::json::dump(value);
    // The rate uses the size of the output, since the input contains line breaks and indentation
    // between records that need not reappear in the dump.
    bytes = s.size();
    benchmark::DoNotOptimize(s);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

}  // namespace

// Gives four runs per parser: each size with the freeing left out and with it included.
BENCHMARK(BM_FenroParse)->ArgsProduct({{1, 50}, {0, 1}})->ArgNames({"MB", "timed_free"})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NlohmannParse)->ArgsProduct({{1, 50}, {0, 1}})->ArgNames({"MB", "timed_free"})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecordsFromText)->Arg(1)->Arg(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Dump)->Arg(1)->Arg(50)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
