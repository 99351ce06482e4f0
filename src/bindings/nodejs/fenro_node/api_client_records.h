#pragma once
// The records that cross the JavaScript boundary for FenroApiClient: the options of the spawn
// functions, the params of the composed type-project queries, and the state of a new snapshot.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "fenro_client/api/changes.h"
#include "fenro_client/api/handles.h"
#include "fenro_client/api/responses.h"
#include "fenro_core/record.h"

namespace fenro_node {

// A pointer-sized unsigned option ("usize" in the reader's texts).
struct Usize {
  std::size_t value = 0;
};

// The options object of "spawn", "spawnAsync" and "spawnFenroApiClientAsync". The reader keeps
// each optional key as given; util::build_spawn_config applies the defaults.
struct SpawnOptions {
  std::string executable;
  std::optional<std::string> cwd;
  std::optional<std::string> mode;
  std::optional<std::uint64_t> request_timeout_ms;
  std::optional<std::uint64_t> shutdown_timeout_ms;
  std::optional<Usize> outbound_capacity;
  std::optional<bool> allow_unstable_upstream_calls;
  std::optional<bool> run_external_code;

  static constexpr std::string_view kName = "SpawnOptions";
  static constexpr auto kFields = std::make_tuple(
      fenro::record::required("executable", &SpawnOptions::executable),
      fenro::record::optional("cwd", &SpawnOptions::cwd),
      fenro::record::optional("mode", &SpawnOptions::mode),
      fenro::record::optional("requestTimeoutMs", &SpawnOptions::request_timeout_ms),
      fenro::record::optional("shutdownTimeoutMs", &SpawnOptions::shutdown_timeout_ms),
      fenro::record::optional("outboundCapacity", &SpawnOptions::outbound_capacity),
      fenro::record::optional("allowUnstableUpstreamCalls", &SpawnOptions::allow_unstable_upstream_calls),
      fenro::record::optional("runExternalCode", &SpawnOptions::run_external_code));
};

// The params of the composed "getBaseTypes" and "getTypesOfType" calls: three handle texts and
// the type's texts for the text fallbacks.
struct TypeProjectParams {
  std::string snapshot;
  std::string project;
  std::string type;
  std::vector<std::string> texts;

  static constexpr std::string_view kName = "TypeProjectParams";
  static constexpr auto kFields = std::make_tuple(fenro::record::required("snapshot", &TypeProjectParams::snapshot),
                                                  fenro::record::required("project", &TypeProjectParams::project),
                                                  fenro::record::required("type", &TypeProjectParams::type),
                                                  fenro::record::defaulted("texts", &TypeProjectParams::texts));
};

// What "updateSnapshot" answers: a view of a new snapshot's handle, projects and changes,
// written as {"changes"?, "projects", "snapshot"}. It refers to the snapshot and copies nothing.
struct SnapshotState {
  const fenro::SnapshotHandle& snapshot;
  const std::vector<fenro::ProjectResponse>& projects;
  const std::optional<fenro::SnapshotChanges>& changes;
};

}  // namespace fenro_node

namespace fenro::record {

template <>
struct Codec<fenro_node::Usize> {
  static constexpr std::string_view kExpecting = "usize";
  static Result<fenro_node::Usize> from_value(Json&& v) {
    if (v.is_number_unsigned()) return fenro_node::Usize{static_cast<std::size_t>(v.get<std::uint64_t>())};
    if (v.is_number_integer()) {
      auto i = v.get<std::int64_t>();
      if (i < 0) return invalid_value(v, kExpecting);
      return fenro_node::Usize{static_cast<std::size_t>(i)};
    }
    return invalid_type(v, kExpecting);
  }
  static Json to_value(const fenro_node::Usize& u) { return Json(static_cast<Json::number_unsigned_t>(u.value)); }
};

template <>
struct Codec<fenro_node::SnapshotState> {
  static Json to_value(const fenro_node::SnapshotState& s) {
    Json out = Json::object();
    if (s.changes) out["changes"] = record::to_value(*s.changes);
    out["projects"] = record::to_value(s.projects);
    out["snapshot"] = record::to_value(s.snapshot);
    return out;
  }
};

}  // namespace fenro::record
