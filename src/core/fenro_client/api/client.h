#pragma once
// ApiClient, the typed client of one running API server: spawn, handshakes, typed requests,
// snapshots, relations and close. A client is a set of shared references, so copies (for
// promise tasks, snapshots) are cheap and share everything.
//
// Every operation is a blocking call on the calling thread: the transports wait on the
// requesting thread, and the only other wait, for a handshake that another caller leads,
// blocks in the single-flight cell. No operation throws.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fenro_client/api/capabilities.h"
#include "fenro_client/api/client_driver.h"
#include "fenro_client/api/config.h"
#include "fenro_client/api/document.h"
#include "fenro_client/api/handles.h"
#include "fenro_client/api/requests_core.h"
#include "fenro_client/api/requests_symbols.h"
#include "fenro_client/api/requests_types.h"
#include "fenro_client/api/responses.h"
#include "fenro_client/api/changes.h"
#include "fenro_client/api/singleflight.h"
#include "fenro_client/api/source_file.h"
#include "fenro_core/error.h"

namespace fenro {

class SnapshotReleaseQueue;
class ManagedSnapshot;

class ApiClient {
 public:
  // Starts the server and its transport and the release thread; sends nothing.
  static Result<ApiClient> spawn(ApiSpawnConfig config);

  ApiClient clone() const { return *this; }

  // ---- Handshakes ----
  Result<std::shared_ptr<const InitializeResponse>> initialize() const;
  Result<std::shared_ptr<const CapabilitiesResponse>> describe_capabilities() const;

  // ---- Request pipeline: the handshake first, then one driver operation ----
  template <class R, class P>
  Result<R> call(std::string_view method, const P& params) const {
    FENRO_TRY_STATUS(await_initialize());
    return driver_->request_typed<R>(profiler_, method, params);
  }
  template <class R, class P>
  Result<std::optional<R>> call_optional(std::string_view method, const P& params) const {
    return call<std::optional<R>>(method, params);
  }
  Result<Json> raw_json_request(std::string_view method, Json params) const;
  template <class P>
  Result<std::optional<Bytes>> request_binary_after_initialize(std::string_view method, const P& params) const {
    FENRO_TRY_STATUS(await_initialize());
    return driver_->request_binary_typed(profiler_, method, params);
  }
  Result<std::optional<Bytes>> raw_binary_request(std::string_view method, Json params) const;

  Result<std::optional<Bytes>> get_source_file(SnapshotHandle snapshot, ProjectHandle project, std::string file) const;

  // ---- Snapshots ----
  Result<ManagedSnapshot> update_snapshot(UpdateSnapshotParams params) const;
  Status require_overlay_update_capability() const;

  // ---- Type queries, configuration, encoded source files ----
  Result<std::optional<SymbolResponse>> get_property_of_type(SnapshotHandle snapshot, ProjectHandle project,
                                                             TypeHandle type, std::string name) const;
  Result<std::optional<TypeResponse>> get_type_at_position(SnapshotHandle snapshot, ProjectHandle project,
                                                           std::string file, std::uint32_t position) const;
  Result<std::vector<std::optional<TypeResponse>>> get_types_at_positions(SnapshotHandle snapshot,
                                                                          ProjectHandle project, std::string file,
                                                                          std::vector<std::uint32_t> positions) const;
  Result<std::string> type_to_string(SnapshotHandle snapshot, ProjectHandle project, TypeHandle type,
                                     std::optional<NodeHandle> location, std::optional<std::int32_t> flags) const;
  Result<TypeResponse> call_intrinsic(std::string_view method, SnapshotHandle snapshot, ProjectHandle project) const;
  Result<TypeResponse> get_string_type(SnapshotHandle snapshot, ProjectHandle project) const;
  Result<bool> is_type_assignable_to(SnapshotHandle snapshot, ProjectHandle project, TypeHandle source,
                                     TypeHandle target) const;
  Result<std::vector<SignatureResponse>> get_signatures_of_type(SnapshotHandle snapshot, ProjectHandle project,
                                                                TypeHandle type, std::int32_t kind) const;
  Result<ConfigResponse> parse_config_file(std::string file) const;
  Result<std::optional<EncodedSourceFile>> get_encoded_source_file(SnapshotHandle snapshot, ProjectHandle project,
                                                                   std::string file) const;

  // ---- Symbol queries ----
  Result<std::optional<SymbolResponse>> get_symbol_at_position(SnapshotHandle snapshot, ProjectHandle project,
                                                               std::string file, std::uint32_t position) const;
  Result<std::vector<std::optional<SymbolResponse>>> get_symbols_at_positions(
      SnapshotHandle snapshot, ProjectHandle project, std::string file, std::vector<std::uint32_t> positions) const;
  Result<std::optional<SymbolResponse>> call_symbol_property(std::string_view method, SnapshotHandle snapshot,
                                                             ProjectHandle project, SymbolHandle symbol) const;
  Result<std::optional<SymbolResponse>> get_aliased_symbol(SnapshotHandle snapshot, ProjectHandle project,
                                                           SymbolHandle symbol) const;
  Result<std::optional<SymbolResponse>> get_immediate_aliased_symbol(SnapshotHandle snapshot, ProjectHandle project,
                                                                     SymbolHandle symbol) const;
  Result<std::optional<TypeResponse>> get_type_of_symbol(SnapshotHandle snapshot, ProjectHandle project,
                                                         SymbolHandle symbol) const;
  Result<std::optional<TypeResponse>> get_declared_type_of_symbol(SnapshotHandle snapshot, ProjectHandle project,
                                                                  SymbolHandle symbol) const;
  Result<std::vector<SymbolResponse>> get_exports_of_module(SnapshotHandle snapshot, ProjectHandle project,
                                                            SymbolHandle symbol) const;
  // The types of several symbols in one request, one entry (or none) per symbol.
  Result<std::vector<std::optional<TypeResponse>>> get_types_of_symbols(SnapshotHandle snapshot, ProjectHandle project,
                                                                        std::vector<SymbolHandle> symbols) const;

  // ---- Type relations and base types ----
  // Errors that the relation queries read as "the server has no answer".
  static bool is_stale_handle_error(const FenroError& error);
  static bool is_protocol_panic_error(const FenroError& error);

  Result<std::vector<TypeResponse>> get_base_types_direct(SnapshotHandle snapshot, ProjectHandle project,
                                                          TypeHandle type) const;
  Result<std::vector<TypeResponse>> get_types_of_type_in_project(SnapshotHandle snapshot, ProjectHandle project,
                                                                 TypeHandle type) const;
  Result<std::optional<TypeResponse>> get_target_of_type_or_none(SnapshotHandle snapshot, ProjectHandle project,
                                                                 TypeHandle type) const;
  Result<std::optional<TypeResponse>> get_constraint_of_type(SnapshotHandle snapshot, ProjectHandle project,
                                                             TypeHandle type) const;
  Result<std::vector<SignatureResponse>> get_signatures_of_type_or_empty(SnapshotHandle snapshot,
                                                                         ProjectHandle project, TypeHandle type,
                                                                         std::int32_t kind) const;
  Result<std::optional<TypeResponse>> get_return_type_of_signature(SnapshotHandle snapshot, ProjectHandle project,
                                                                   SignatureHandle signature) const;
  Result<std::vector<TypeResponse>> intersection_parts_from_type_text(SnapshotHandle snapshot,
                                                                      ProjectHandle project, TypeHandle type) const;
  Result<std::vector<TypeResponse>> get_base_types_with_texts(SnapshotHandle snapshot, ProjectHandle project,
                                                              TypeHandle type, std::vector<std::string> texts) const;

  // ---- Type arguments ----
  Result<std::vector<TypeResponse>> get_type_arguments(SnapshotHandle snapshot, ProjectHandle project,
                                                       TypeHandle type) const;
  Result<std::vector<TypeResponse>> structural_type_arguments_from_symbols(SnapshotHandle snapshot,
                                                                           ProjectHandle project,
                                                                           std::vector<TypeResponse> arguments) const;
  Result<std::optional<TypeResponse>> symbol_type_or_none(SnapshotHandle snapshot, ProjectHandle project,
                                                          SymbolHandle symbol) const;
  Result<std::optional<TypeResponse>> type_of_symbol_or_none(SnapshotHandle snapshot, ProjectHandle project,
                                                             SymbolHandle symbol) const;
  Result<bool> same_type_text(const SnapshotHandle& snapshot, const ProjectHandle& project, const TypeResponse& a,
                              const TypeResponse& b) const;
  Result<std::optional<std::string>> type_response_text_or_none(const SnapshotHandle& snapshot,
                                                                const ProjectHandle& project,
                                                                const TypeResponse& type) const;
  Result<std::vector<TypeResponse>> fallback_type_arguments_from_text(SnapshotHandle snapshot, ProjectHandle project,
                                                                      TypeHandle type) const;

  // ---- Close ----
  // The release queue first (up to the shutdown timeout), then the transport; a second close
  // finds nothing left to do.
  Status close() const;

  // ---- What the client knows of itself ----
  const RuntimeCapabilities& runtime() const noexcept { return runtime_; }
  bool allow_unstable_upstream_calls() const noexcept { return allow_unstable_upstream_calls_; }
  const ClientDriver& driver() const noexcept { return *driver_; }
  const SharedProfiler& profiler() const noexcept { return profiler_; }
  const std::shared_ptr<SnapshotReleaseQueue>& release_queue() const noexcept { return release_queue_; }

 private:
  ApiClient() = default;
  Status await_initialize() const;

  std::shared_ptr<const ClientDriver> driver_;
  std::shared_ptr<SingleflightCell<InitializeResponse>> initialize_cell_;
  std::shared_ptr<SingleflightCell<CapabilitiesResponse>> capabilities_cell_;
  std::shared_ptr<SnapshotReleaseQueue> release_queue_;
  RuntimeCapabilities runtime_;
  bool allow_unstable_upstream_calls_ = false;
  SharedProfiler profiler_;
};

namespace client {

// The runtime kind of a server, from its executable path alone: "mock-fenro",
// "native-preview", "typescript", "fenro" or "custom".
std::string_view infer_runtime_kind(std::string_view executable);

// The path as text: its bytes as UTF-8, every invalid sequence shown as U+FFFD.
std::string lossy_utf8(std::string_view bytes);

}  // namespace client
}  // namespace fenro
