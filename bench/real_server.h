#pragma once
// What the benchmarks against the real API server share: the server binary that bootstrap
// installs, a client of it with one fixture project open, a fixture file's text, and the p50
// and p99 latency counters. Needs FENRO_SOURCE_DIR (bench/CMakeLists.txt defines it).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "fenro_client/api/client.h"
#include "fenro_client/api/snapshot.h"

namespace fenro::bench {

inline const std::string kSourceDir = FENRO_SOURCE_DIR;
inline const std::string kServer = kSourceDir + "/node_modules/@typescript/native-preview-linux-x64/lib/tsgo";

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A client of the real server over `mode`, with `project_dir`/tsconfig.json open. A benchmark
// cannot run without it: the program ends when the spawn or the snapshot fails.
struct ProjectClient {
  std::optional<ApiClient> client;
  std::optional<ManagedSnapshot> snapshot;
  ProjectHandle project;

  ProjectClient(ApiTransportMode mode, const std::string& project_dir) {
    ApiSpawnConfig config;
    config.command.program = kServer;
    config.command.working_directory = project_dir;
    config.mode = mode;
    auto c = ApiClient::spawn(std::move(config));
    if (!c.ok()) {
      std::fprintf(stderr, "spawn: %s\n", c.error().to_string().c_str());
      std::exit(1);
    }
    client.emplace(std::move(c).value());
    UpdateSnapshotParams params{};
    params.open_project = project_dir + "/tsconfig.json";
    auto s = client->update_snapshot(std::move(params));
    if (!s.ok()) {
      std::fprintf(stderr, "updateSnapshot: %s\n", s.error().to_string().c_str());
      std::exit(1);
    }
    snapshot.emplace(std::move(s).value());
    project = snapshot->projects.at(0).id;
  }
  ProjectClient(const ProjectClient&) = delete;
  ProjectClient& operator=(const ProjectClient&) = delete;
  ~ProjectClient() {
    snapshot.reset();
    (void)client->close();
  }
};

// The counters p50_us and p99_us of `state`, from latencies in microseconds (sorted here).
inline void set_latency_counters(benchmark::State& state, std::vector<double>& us) {
  if (us.empty()) return;
  std::sort(us.begin(), us.end());
  auto at = [&](double q) { return us[std::min(us.size() - 1, static_cast<std::size_t>(q * us.size()))]; };
  state.counters["p50_us"] = at(0.50);
  state.counters["p99_us"] = at(0.99);
}

}  // namespace fenro::bench
