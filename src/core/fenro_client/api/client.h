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
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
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

// One request of an operation, planned: the method, the params in their wire form, and what
// becomes of the reply. The reply reads as R (a type of the record codecs, or
// std::optional<Bytes> for a binary reply); `finish` turns it, or its error, into the
// operation's result when that is not R itself. ApiClient::run sends the call and waits for
// the reply; ApiClient::start sends it and hands the result to a completion instead.
template <class R, class Out = R>
struct ApiCall {
  SmallString method;
  Result<Json> params;                           // or why they could not be written
  Result<Out> (*finish)(Result<R>&&) = nullptr;  // required when Out is not R
};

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

  // ---- Planned calls: one request, sent blocking or without waiting ----
  // The call of a request record (or JSON value) whose reply reads as R.
  template <class R, class P>
  static ApiCall<R> plan(std::string_view method, const P& params) {
    return ApiCall<R>{SmallString(method), ClientDriver::wire_params(method, params)};
  }
  // The handshake, then the request; waits for the reply.
  template <class R, class Out>
  Result<Out> run(ApiCall<R, Out> call) const {
    Result<R> reply = send(call);
    if constexpr (std::is_same_v<R, Out>) {
      return reply;
    } else {
      return call.finish(std::move(reply));
    }
  }
  // Whether start() can take calls: over JSON-RPC, once the handshake is done.
  bool pipelines() const;
  // Sends the request without waiting (see pipelines()): `done` gets the result run() would
  // return, on the transport's reader thread, or on whichever thread fails or closes the
  // connection. Fails at once, and never calls `done`, when the call cannot be sent.
  template <class R, class Out>
  Status start(ApiCall<R, Out> call, std::type_identity_t<std::function<void(Result<Out>)>> done) const {
    if (!pipelines()) return FenroError::unsupported("a call started before the handshake or over MessagePack");
    if (!call.params.ok()) return std::move(call.params).error();
    auto finish = call.finish;
    return driver_->start_wire<R>(profiler_, std::move(call.method), std::move(call.params).value(),
                                  [finish, done = std::move(done)](Result<R> reply) {
                                    if constexpr (std::is_same_v<R, Out>) {
                                      done(std::move(reply));
                                    } else {
                                      done(finish(std::move(reply)));
                                    }
                                  });
  }
  template <class R, class P>
  Result<std::optional<R>> call_optional(std::string_view method, const P& params) const {
    return call<std::optional<R>>(method, params);
  }
  Result<Json> raw_json_request(std::string_view method, Json params) const;
  static ApiCall<Json> raw_json_call(std::string_view method, Json params);
  template <class P>
  Result<std::optional<Bytes>> request_binary_after_initialize(std::string_view method, const P& params) const {
    FENRO_TRY_STATUS(await_initialize());
    return driver_->request_binary_typed(profiler_, method, params);
  }
  Result<std::optional<Bytes>> raw_binary_request(std::string_view method, Json params) const;
  static ApiCall<std::optional<Bytes>> raw_binary_call(std::string_view method, Json params);

  // Each query of one request has its call (`..._call`), which the query runs; a caller may
  // start the call instead.
  Result<std::optional<Bytes>> get_source_file(SnapshotHandle snapshot, ProjectHandle project, std::string file) const;
  static ApiCall<std::optional<Bytes>> get_source_file_call(SnapshotHandle snapshot, ProjectHandle project,
                                                            std::string file);

  // ---- Snapshots ----
  Result<ManagedSnapshot> update_snapshot(UpdateSnapshotParams params) const;
  Status require_overlay_update_capability() const;

  // ---- Type queries, configuration, encoded source files ----
  Result<std::optional<SymbolResponse>> get_property_of_type(SnapshotHandle snapshot, ProjectHandle project,
                                                             TypeHandle type, std::string name) const;
  static ApiCall<std::optional<SymbolResponse>> get_property_of_type_call(SnapshotHandle snapshot,
                                                                          ProjectHandle project, TypeHandle type,
                                                                          std::string name);
  Result<std::optional<TypeResponse>> get_type_at_position(SnapshotHandle snapshot, ProjectHandle project,
                                                           std::string file, std::uint32_t position) const;
  static ApiCall<std::optional<TypeResponse>> get_type_at_position_call(SnapshotHandle snapshot,
                                                                        ProjectHandle project, std::string file,
                                                                        std::uint32_t position);
  Result<std::vector<std::optional<TypeResponse>>> get_types_at_positions(SnapshotHandle snapshot,
                                                                          ProjectHandle project, std::string file,
                                                                          std::vector<std::uint32_t> positions) const;
  static ApiCall<std::vector<std::optional<TypeResponse>>> get_types_at_positions_call(
      SnapshotHandle snapshot, ProjectHandle project, std::string file, std::vector<std::uint32_t> positions);
  Result<std::string> type_to_string(SnapshotHandle snapshot, ProjectHandle project, TypeHandle type,
                                     std::optional<NodeHandle> location, std::optional<std::int32_t> flags) const;
  static ApiCall<std::string> type_to_string_call(SnapshotHandle snapshot, ProjectHandle project, TypeHandle type,
                                                  std::optional<NodeHandle> location,
                                                  std::optional<std::int32_t> flags);
  Result<TypeResponse> call_intrinsic(std::string_view method, SnapshotHandle snapshot, ProjectHandle project) const;
  static ApiCall<TypeResponse> call_intrinsic_call(std::string_view method, SnapshotHandle snapshot,
                                                   ProjectHandle project);
  Result<TypeResponse> get_string_type(SnapshotHandle snapshot, ProjectHandle project) const;
  static ApiCall<TypeResponse> get_string_type_call(SnapshotHandle snapshot, ProjectHandle project);
  Result<bool> is_type_assignable_to(SnapshotHandle snapshot, ProjectHandle project, TypeHandle source,
                                     TypeHandle target) const;
  static ApiCall<bool> is_type_assignable_to_call(SnapshotHandle snapshot, ProjectHandle project,
                                                  TypeHandle source, TypeHandle target);
  Result<std::vector<SignatureResponse>> get_signatures_of_type(SnapshotHandle snapshot, ProjectHandle project,
                                                                TypeHandle type, std::int32_t kind) const;
  Result<ConfigResponse> parse_config_file(std::string file) const;
  static ApiCall<ConfigResponse> parse_config_file_call(std::string file);
  Result<std::optional<EncodedSourceFile>> get_encoded_source_file(SnapshotHandle snapshot, ProjectHandle project,
                                                                   std::string file) const;
  static ApiCall<std::optional<Bytes>, std::optional<EncodedSourceFile>> get_encoded_source_file_call(
      SnapshotHandle snapshot, ProjectHandle project, std::string file);

  // ---- Symbol queries ----
  Result<std::optional<SymbolResponse>> get_symbol_at_position(SnapshotHandle snapshot, ProjectHandle project,
                                                               std::string file, std::uint32_t position) const;
  static ApiCall<std::optional<SymbolResponse>> get_symbol_at_position_call(SnapshotHandle snapshot,
                                                                            ProjectHandle project, std::string file,
                                                                            std::uint32_t position);
  Result<std::vector<std::optional<SymbolResponse>>> get_symbols_at_positions(
      SnapshotHandle snapshot, ProjectHandle project, std::string file, std::vector<std::uint32_t> positions) const;
  static ApiCall<std::vector<std::optional<SymbolResponse>>> get_symbols_at_positions_call(
      SnapshotHandle snapshot, ProjectHandle project, std::string file, std::vector<std::uint32_t> positions);
  Result<std::optional<SymbolResponse>> call_symbol_property(std::string_view method, SnapshotHandle snapshot,
                                                             ProjectHandle project, SymbolHandle symbol) const;
  static ApiCall<std::optional<SymbolResponse>> call_symbol_property_call(std::string_view method,
                                                                          SnapshotHandle snapshot,
                                                                          ProjectHandle project, SymbolHandle symbol);
  Result<std::optional<SymbolResponse>> get_aliased_symbol(SnapshotHandle snapshot, ProjectHandle project,
                                                           SymbolHandle symbol) const;
  static ApiCall<std::optional<SymbolResponse>> get_aliased_symbol_call(SnapshotHandle snapshot,
                                                                        ProjectHandle project, SymbolHandle symbol);
  Result<std::optional<SymbolResponse>> get_immediate_aliased_symbol(SnapshotHandle snapshot, ProjectHandle project,
                                                                     SymbolHandle symbol) const;
  static ApiCall<std::optional<SymbolResponse>> get_immediate_aliased_symbol_call(SnapshotHandle snapshot,
                                                                                  ProjectHandle project,
                                                                                  SymbolHandle symbol);
  Result<std::optional<TypeResponse>> get_type_of_symbol(SnapshotHandle snapshot, ProjectHandle project,
                                                         SymbolHandle symbol) const;
  static ApiCall<std::optional<TypeResponse>> get_type_of_symbol_call(SnapshotHandle snapshot,
                                                                      ProjectHandle project, SymbolHandle symbol);
  Result<std::optional<TypeResponse>> get_declared_type_of_symbol(SnapshotHandle snapshot, ProjectHandle project,
                                                                  SymbolHandle symbol) const;
  static ApiCall<std::optional<TypeResponse>> get_declared_type_of_symbol_call(SnapshotHandle snapshot,
                                                                               ProjectHandle project,
                                                                               SymbolHandle symbol);
  Result<std::vector<SymbolResponse>> get_exports_of_module(SnapshotHandle snapshot, ProjectHandle project,
                                                            SymbolHandle symbol) const;
  static ApiCall<std::optional<std::vector<SymbolResponse>>, std::vector<SymbolResponse>> get_exports_of_module_call(
      SnapshotHandle snapshot, ProjectHandle project, SymbolHandle symbol);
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
  template <class R, class Out>
  Result<R> send(ApiCall<R, Out>& call) const {
    FENRO_TRY_STATUS(await_initialize());
    if (!call.params.ok()) return std::move(call.params).error();
    return driver_->request_wire<R>(profiler_, call.method.view(), std::move(call.params).value());
  }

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
