// The composed client queries and the source-text scanners under them.
//
//   build/bench/fenro_composed_queries_bench [--benchmark_filter=...]
//
// 1. Scanners over a 1 MB source text (the composed fixture file repeated, text beyond ASCII
//    included): MB/s of one whole pass of each.
// 2. Requests per composed query, counted in the request log of the scripted stand-in server:
//    signature facts of two overloads, a source-range lookup at its worst, the type arguments
//    of a range, base types down their fallbacks (counter "requests"; run once each).
// 3. p50 and p99 latency of getCallSignatureFacts and getTypeAtSourceRange on the real server
//    over each transport, next to one plain getTypeAtPosition round trip in the same run.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "fenro_client/api/signature_facts.h"
#include "fenro_client/api/source_range.h"
#include "fenro_client/api/source_scan.h"
#include "fenro_core/json.h"
#include "real_server.h"

namespace {

using namespace fenro;
using bench::read_file;
namespace ac = fenro::api_client;
using Clock = std::chrono::steady_clock;

const std::string kScripted = bench::kSourceDir + "/tests/fixtures/scripted_api_server.js";
const std::string kProject = bench::kSourceDir + "/tests/fixtures/composed-project";
const std::string kFile = kProject + "/src/shapes.ts";

std::uint32_t utf16_of(std::string_view text, std::size_t byte) {
  std::vector<std::uint32_t> out;
  ac::push_utf16_position(out, text, byte);
  return out.at(0);
}

// ---- 1. Scanners over 1 MB ----

const std::string& megabyte() {
  static const std::string text = [] {
    std::string one = read_file(kFile), out;
    while (out.size() < (1u << 20)) out += one;
    return out;
  }();
  return text;
}

template <class F>
void scan(benchmark::State& state, F f) {
  const std::string& text = megabyte();
  for (auto _ : state) benchmark::DoNotOptimize(f(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_SplitTopLevelRanges(benchmark::State& s) { scan(s, [](const std::string& t) { return ac::split_top_level_ranges(t).size(); }); }
void BM_FirstTopLevelIndexOfAny(benchmark::State& s) {
  // No top-level "#": the whole text is walked.
  scan(s, [](const std::string& t) { return ac::first_top_level_index_of_any(t, "#").has_value(); });
}
void BM_MatchingAngleClose(benchmark::State& s) {
  static const std::string text = "<" + megabyte();
  scan(s, [](const std::string&) { return ac::matching_angle_close(text, 0).has_value(); });
}
void BM_ClassNameBeforeTheEnd(benchmark::State& s) {
  scan(s, [](const std::string& t) { return ac::class_name_before(t, t.size()).value_or(0); });
}
void BM_Utf16ByteRangeAtTheEnd(benchmark::State& s) {
  static const std::uint32_t end = utf16_of(megabyte(), megabyte().size());
  scan(s, [](const std::string& t) { return ac::utf16_byte_range(t, end - 10, end).has_value(); });
}
void BM_PushUtf16PositionAtTheEnd(benchmark::State& s) {
  scan(s, [](const std::string& t) {
    std::vector<std::uint32_t> list;
    ac::push_utf16_position(list, t, t.size());
    return list.size();
  });
}
void BM_NormalizeTypeText(benchmark::State& s) { scan(s, [](const std::string& t) { return ac::normalize_type_text(t).size(); }); }

BENCHMARK(BM_SplitTopLevelRanges);
BENCHMARK(BM_FirstTopLevelIndexOfAny);
BENCHMARK(BM_MatchingAngleClose);
BENCHMARK(BM_ClassNameBeforeTheEnd);
BENCHMARK(BM_Utf16ByteRangeAtTheEnd);
BENCHMARK(BM_PushUtf16PositionAtTheEnd);
BENCHMARK(BM_NormalizeTypeText);

// ---- 2. Requests per composed query, against the scripted stand-in ----

Json reply(Json result) { return Json{{"result", std::move(result)}}; }
Json type_json(int id, std::vector<std::string> texts = {}, int flags = 0) {
  Json t{{"id", id}, {"flags", flags}};
  if (!texts.empty()) t["texts"] = texts;
  return t;
}

// Runs `query` once on a client of the stand-in with these replies and reports the requests it
// sent (the handshake not counted).
template <class Q>
void count_requests(benchmark::State& state, Json replies, Q query) {
  std::string base = "/tmp/fenro_bench_script_" + std::to_string(getpid());
  std::string log = base + ".log";
  std::remove(log.c_str());
  std::ofstream(base + ".json") << json::dump(Json{{"replies", std::move(replies)}, {"log", log}});
  ApiSpawnConfig config;
  config.command.program = kScripted;
  config.command.working_directory = kProject;
  config.command.environment.emplace_back(SmallString("FENRO_SCRIPT"), SmallString(base + ".json"));
  config.mode = ApiTransportMode::Msgpack;
  auto client = ApiClient::spawn(std::move(config));
  if (!client.ok()) {
    state.SkipWithError("spawn failed");
    return;
  }
  for (auto _ : state) {
    if (!query(*client)) state.SkipWithError("query failed");
  }
  (void)client->close();
  std::ifstream in(log);
  std::string line;
  int requests = 0;
  while (std::getline(in, line)) {
    if (line.find("\"method\"") != std::string::npos && line.find("\"initialize\"") == std::string::npos) ++requests;
  }
  state.counters["requests"] = requests;
  std::remove(log.c_str());
  std::remove((base + ".json").c_str());
}

const SnapshotHandle kS = SnapshotHandle::from("1");
const ProjectHandle kP = ProjectHandle::from("p");

void BM_RequestsCallSignatureFacts(benchmark::State& state) {
  // Two overloads of two parameters each, without symbols or texts, one with a this-parameter
  // and type parameters declared in the fixture file (read from disk, no request).
  Json a{{"id", 7}, {"flags", 0}, {"parameters", {10, 11}}, {"thisParameter", 15}, {"typeParameters", {88}},
         {"declaration", "0.40.263." + kFile}};
  Json b{{"id", 8}, {"flags", 0}, {"parameters", {12, 13}}};
  Json replies{{"getSignaturesOfType", {reply(Json::array({a, b}))}},
               {"getParametersOfSignature", {reply(Json::array())}},
               {"getThisParameterOfSignature", {reply(nullptr)}},
               {"getTypesOfSymbols", {reply(Json::array({type_json(20, {"A"}), type_json(21, {"B"})})),
                                      reply(Json::array({type_json(22, {"C"})})),
                                      reply(Json::array({type_json(20, {"A"}), type_json(21, {"B"})}))}}};
  count_requests(state, std::move(replies), [](const ApiClient& c) {
    return ac::get_call_signature_facts(c, kS, kP, TypeHandle::from("5"), 0, nullptr, {{"A"}, {"B"}}, {}).ok();
  });
}

void BM_RequestsTypeAtSourceRangeWorst(benchmark::State& state) {
  Json any = reply(type_json(21, {}, 1));
  Json replies{{"getTypeAtPosition", {any}},
               {"getSymbolAtPosition", {reply(Json{{"id", 5}, {"name", "s"}, {"flags", 1}, {"checkFlags", 0}})}},
               {"getDeclaredTypeOfSymbol", {reply(nullptr)}},
               {"getTypeOfSymbol", {reply(nullptr)}}};
  count_requests(state, std::move(replies), [](const ApiClient& c) {
    return ac::get_type_at_source_range(c, kS, kP, {"f.ts", 0, 5, "a.b.c", "MemberExpression"}).ok();
  });
}

void BM_RequestsTypeArgumentsAtSourceRange(benchmark::State& state) {
  Json replies{{"getTypeArguments", {reply(Json::array({type_json(20), type_json(21)}))}},
               {"getTypeAtPosition", {reply(type_json(40)), reply(type_json(41))}},
               {"typeToString", {reply("string")}}};
  const std::string text = "const m: Map<string, number> = x";
  count_requests(state, std::move(replies), [&](const ApiClient& c) {
    return ac::get_type_arguments_at_source_range(c, kS, kP, {TypeHandle::from("9"), 4u, "f.ts", 0, 32, text}).ok();
  });
}

void BM_RequestsBaseTypesToTheLastFallback(benchmark::State& state) {
  Json replies{{"getBaseTypes", {reply(nullptr)}},
               {"getTargetOfType", {reply(type_json(10))}},
               {"getSignaturesOfType", {reply(Json::array({Json{{"id", 30}, {"flags", 0}}}))}},
               {"getReturnTypeOfSignature", {reply(type_json(11))}},
               {"getTypesOfType", {reply(nullptr)}},
               {"typeToString", {reply("A")}}};
  count_requests(state, std::move(replies), [](const ApiClient& c) {
    return c.get_base_types_with_texts(kS, kP, TypeHandle::from("9"), {"X & Y"}).ok();
  });
}

BENCHMARK(BM_RequestsCallSignatureFacts)->Iterations(1);
BENCHMARK(BM_RequestsTypeAtSourceRangeWorst)->Iterations(1);
BENCHMARK(BM_RequestsTypeArgumentsAtSourceRange)->Iterations(1);
BENCHMARK(BM_RequestsBaseTypesToTheLastFallback)->Iterations(1);

// ---- 3. Latency on the real server ----

struct RealFixture : bench::ProjectClient {
  std::string text = read_file(kFile);
  TypeHandle pick;

  explicit RealFixture(ApiTransportMode mode) : ProjectClient(mode, kProject) {
    auto t = client->get_type_at_position(snapshot->handle(), project, kFile, at("pick(2, 3)"));
    if (!t.ok() || !t.value()) std::exit(1);
    pick = t.value()->id;
  }
  std::uint32_t at(std::string_view needle) const { return utf16_of(text, text.find(needle)); }
};

RealFixture& real(ApiTransportMode mode) {
  static RealFixture jsonrpc(ApiTransportMode::JsonRpc);
  static RealFixture msgpack(ApiTransportMode::Msgpack);
  return mode == ApiTransportMode::JsonRpc ? jsonrpc : msgpack;
}

template <class Q>
void latency(benchmark::State& state, Q query) {
  std::vector<double> us;
  for (auto _ : state) {
    auto start = Clock::now();
    if (!query()) state.SkipWithError("query failed");
    us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  bench::set_latency_counters(state, us);
}

void BM_GetTypeAtPosition(benchmark::State& state, ApiTransportMode mode) {
  RealFixture& f = real(mode);
  std::uint32_t position = f.at("circle.area()");
  latency(state, [&] { return f.client->get_type_at_position(f.snapshot->handle(), f.project, kFile, position).ok(); });
}

void BM_GetCallSignatureFacts(benchmark::State& state, ApiTransportMode mode) {
  // Two overloads of one and two parameters. This server sends only the parameter handles, and
  // its types carry no texts: getSignaturesOfType, then per overload getParametersOfSignature
  // and getTypesOfSymbols, and one typeToString per parameter, 8 requests in all.
  RealFixture& f = real(mode);
  latency(state, [&] {
    return ac::get_call_signature_facts(*f.client, f.snapshot->handle(), f.project, f.pick, 0, nullptr,
                                        {{"number"}, {"number"}}, {})
        .ok();
  });
}

void BM_GetTypeAtSourceRange(benchmark::State& state, ApiTransportMode mode) {
  // "circle.area" as a member expression: the plain lookup at "circle", then one at "area".
  RealFixture& f = real(mode);
  std::uint32_t start = f.at("circle.area()");
  latency(state, [&] {
    return ac::get_type_at_source_range(*f.client, f.snapshot->handle(), f.project,
                                        {kFile, start, start + 11, f.text, "MemberExpression"})
        .ok();
  });
}

BENCHMARK_CAPTURE(BM_GetTypeAtPosition, msgpack, ApiTransportMode::Msgpack)->UseRealTime();
BENCHMARK_CAPTURE(BM_GetCallSignatureFacts, msgpack, ApiTransportMode::Msgpack)->UseRealTime();
BENCHMARK_CAPTURE(BM_GetTypeAtSourceRange, msgpack, ApiTransportMode::Msgpack)->UseRealTime();
BENCHMARK_CAPTURE(BM_GetTypeAtPosition, jsonrpc, ApiTransportMode::JsonRpc)->UseRealTime();
BENCHMARK_CAPTURE(BM_GetCallSignatureFacts, jsonrpc, ApiTransportMode::JsonRpc)->UseRealTime();
BENCHMARK_CAPTURE(BM_GetTypeAtSourceRange, jsonrpc, ApiTransportMode::JsonRpc)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
