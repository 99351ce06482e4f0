/*
 * Starts an API server as a child process, talks to it over JSON-RPC or MessagePack, and offers
 * the requests that are not about symbols or types. `spawn` builds the command line, starts the
 * child, wraps its pipes in a driver and gives that driver to both the client and the snapshot
 * release queue. Requests are mostly planned as an `ApiCall` and passed to `run`, which completes
 * the handshake before sending. Copies of a client share the driver, the queue and the two
 * single-flight cells that hold the handshake and capability answers. Closing stops the queue
 * before the driver.
 */
#include "fenro_client/api/client.h"

#include "fenro_client/api/snapshot.h"

#include <algorithm>
#include <span>

#include "fenro_client/api/callbacks.h"
#include "fenro_client/api/spawn_stdio.h"
#include "fenro_core/process.h"

#include <cstdint>

namespace fenro {
namespace client {

namespace {

bool ends_with(std::string_view text, std::string_view suffix) {
  // The size test must come first: with a longer suffix the unsigned subtraction would wrap and
  // `substr` would throw.
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// How many bytes at the start of `s` form one character: `valid` is false for the maximal
// prefix of an ill-formed sequence, which stands for one U+FFFD.
std::size_t sequence_length(std::string_view s, bool& valid) {
  // Plain `char` may be signed, so bytes are compared as unsigned; otherwise 0xC3 could read as
  // negative and pass for ASCII. The caller must pass a non-empty view, since byte 0 is read at
  // once.
  auto b = [&](std::size_t i) { return static_cast<std::uint8_t>(s[i]); };
  std::uint8_t lead = b(0);
  valid = true;
  if (lead < 0x80) return 1;
  std::size_t len;
  std::uint8_t lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  // 0xC0 and 0xC1 are left out because they could only begin overlong forms of ASCII. Bare
  // continuation bytes and leads above 0xF4 also fall through to the last branch and count as one
  // invalid byte.
  if (lead >= 0xC2 && lead <= 0xDF) {
    len = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    len = 3;
    // The second byte carries the limits that the lead cannot: after 0xE0 a value below 0xA0 would
    // be overlong, and after 0xED a value above 0x9F would encode a surrogate.
    if (lead == 0xE0) lo = 0xA0;
    if (lead == 0xED) hi = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    len = 4;
    // After 0xF0 a second byte below 0x90 would be overlong; after 0xF4 one above 0x8F would pass
    // U+10FFFF.
    if (lead == 0xF0) lo = 0x90;
    if (lead == 0xF4) hi = 0x8F;
  } else {
    valid = false;
    return 1;
  }
  std::size_t i = 1;
  for (; i < len && i < s.size(); ++i) {
    std::uint8_t min = i == 1 ? lo : 0x80, max = i == 1 ? hi : 0xBF;
    // The offending byte is not counted, so it starts the next sequence. For E2 82 41 the loop
    // stops at i = 2: the first two bytes become one U+FFFD and the 41 survives as "A".
    if (b(i) < min || b(i) > max) break;
  }
  // Input that ends in the middle of a character also leaves `i` short of `len`, so a cut-off tail
  // is invalid too.
  valid = i == len;
  return i;
}

}  // namespace

std::string lossy_utf8(std::string_view bytes) {
  std::string out;
  // Only a first estimate: a single invalid byte grows to the three bytes of U+FFFD, so the result
  // can be longer than the input.
  out.reserve(bytes.size());
  while (!bytes.empty()) {
    bool valid = false;
    std::size_t n = sequence_length(bytes, valid);
    out.append(valid ? bytes.substr(0, n) : std::string_view("\xEF\xBF\xBD"));
    // `n` is at least 1 for any non-empty input, which is what guarantees that the loop ends.
    bytes.remove_prefix(n);
  }
  return out;
}

std::string_view infer_runtime_kind(std::string_view executable) {
  // ASCII letters lowered; every test below is on ASCII text, so the bytes that a lossy text
  // would show as U+FFFD can never take part in a match and are kept as they are.
  std::string lower(executable);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  std::string_view l = lower;
  // Both separators count on every platform, so "C:\bin\TSGO.EXE" gives the name "tsgo.exe" and
  // the kind "typescript". Without a separator the whole text is the name.
  std::size_t sep = l.find_last_of("/\\");
  std::string_view name = sep == std::string_view::npos ? l : l.substr(sep + 1);

  // The order decides the result. This test and the next search the whole path, directories
  // included, so "/native-preview/lib/tsgo" is "native-preview" although its file name alone would
  // give "typescript".
  if (l.find("mock_fenro") != std::string_view::npos) return "mock-fenro";
  if (l.find("native-preview") != std::string_view::npos) return "native-preview";
  if (name == "tsc" || name == "tsgo" || name == "tsc.exe" || name == "tsgo.exe") return "typescript";
  // Each suffix includes its separator, so "/opt/fenro" matches while "/opt/myfenro" and a bare
  // "fenro" end up as "custom".
  for (std::string_view suffix : {"/fenro", "\\fenro.exe", "\\fenro", "/fenro.exe"}) {
    if (ends_with(l, suffix)) return "fenro";
  }
  // Every return is a string literal, never a view into the local `lower`. `spawn` depends on this
  // when it stores the kind with `from_static`.
  return "custom";
}

}  // namespace client

namespace {

constexpr std::string_view kOverlayUnsupported =
    "updateSnapshot.overlayChanges is not supported by this runtime; check describeCapabilities before sending "
    "in-memory overlays";

bool contains(std::string_view text, std::string_view needle) { return text.find(needle) != std::string_view::npos; }

// The text a server error carries: the rpc error's message or the protocol error's text.
std::optional<std::string_view> server_error_text(const FenroError& error) {
  // The result is a view rather than a copy, so it is to be read while the error is alive. Other
  // kinds of error give no text, and the tests built on this function then answer false.
  if (error.kind() == FenroError::Kind::Rpc) return error.rpc_error().message.view();
  if (error.kind() == FenroError::Kind::Protocol) return error.text().view();
  return std::nullopt;
}

// describeCapabilities is not known to this server: the answer is built from the client.
bool is_unknown_method_error(const FenroError& error) {
  // -32601 is JSON-RPC's "method not found". The text search below covers protocol errors, which
  // have no such code, and rpc errors that report the same thing under another code.
  if (error.kind() == FenroError::Kind::Rpc && error.rpc_error().code == -32601) return true;
  auto text = server_error_text(error);
  return text && contains(*text, "unknown API method");
}

CapabilitiesResponse client_side_capabilities(const RuntimeCapabilities& runtime) {
  CapabilitiesResponse out{};
  // Only the runtime and the LSP part derived from it are filled in; everything else keeps its
  // default value.
  out.runtime = runtime;
  out.lsp = LspCapabilities::from_runtime(out.runtime);
  return out;
}

void complete_capabilities(CapabilitiesResponse& caps, const RuntimeCapabilities& own) {
  // What the server reported wins; the client's own knowledge only fills fields that were left
  // empty.
  if (!caps.runtime.kind) caps.runtime.kind = own.kind;
  if (!caps.runtime.executable) caps.runtime.executable = own.executable;
  if (!caps.runtime.transport) caps.runtime.transport = own.transport;
  // Set without looking at the reply, because getting a reply to describeCapabilities at all
  // proves that the endpoint exists.
  caps.runtime.capability_endpoint = true;
  // Must follow the filling above, since the implied features are derived from the completed
  // runtime.
  LspCapabilities implied = LspCapabilities::from_runtime(caps.runtime);
  // Merging with "or" can only add features: a hover of false from the server becomes true if the
  // runtime implies it, and a true is never taken back.
  caps.lsp.available = caps.lsp.available || implied.available;
  caps.lsp.editor.hover = caps.lsp.editor.hover || implied.editor.hover;
  caps.lsp.editor.definition = caps.lsp.editor.definition || implied.editor.definition;
  caps.lsp.editor.references = caps.lsp.editor.references || implied.editor.references;
  caps.lsp.editor.rename = caps.lsp.editor.rename || implied.editor.rename;
  caps.lsp.editor.completion = caps.lsp.editor.completion || implied.editor.completion;
}

}  // namespace

namespace {

// The JSON-RPC transport over a started child; the child goes into the guard that kills it
// when the client's last reference goes.
Result<std::shared_ptr<const ClientDriver>> start_jsonrpc(ApiSpawnConfig& config, ChildProcess child,
                                                          std::span<const std::string_view> callback_names) {
  // Both pipe ends are taken out before the child is moved into the guard, as they go to the
  // connection separately.
  UniqueFd to_child = child.take_stdin();
  if (!to_child) return FenroError::process_closed("api stdin");
  UniqueFd from_child = child.take_stdout();
  if (!from_child) return FenroError::process_closed("api stdout");
  // From here on the guard owns the child: a connection that cannot start leaves nothing
  // running (the guard's end kills and reaps the child).
  auto guard = std::make_shared<AsyncChildGuard>(std::move(child));
  JsonRpcOptions options;
  // The connection's options and the driver each hold a reference to the guard, so the child lives
  // until both have let go.
  options.child = guard;
  // A configured capacity of 0 is raised to 1; larger values pass unchanged.
  options.outbound_capacity = std::max<std::size_t>(config.outbound_capacity, 1);
  options.request_timeout = config.request_timeout;
  options.observer = config.observer;
  if (config.callbacks) {
    for (std::string_view name : callback_names) {
      options.handlers.emplace(std::string(name), callbacks::build_handler(config.callbacks, name));
    }
  }
  FENRO_TRY(JsonRpcConnection connection, JsonRpcConnection::try_spawn_with_options(
                                              std::move(from_child), std::move(to_child), std::move(options)));
  return std::make_shared<const ClientDriver>(
      ClientDriver::JsonRpc{std::move(connection), std::move(guard), config.shutdown_timeout});
}

// The MessagePack transport: each caller does its exchange on the child's pipes; the
// transport kills the child when it closes or its last reference goes.
Result<std::shared_ptr<const ClientDriver>> start_msgpack(ApiSpawnConfig& config, ChildProcess child) {
  // The pipes are only checked here, not taken, because the child moves into the worker whole,
  // with its pipes still attached.
  if (!child.has_stdin()) return FenroError::process_closed("msgpack stdin");
  if (!child.has_stdout()) return FenroError::process_closed("msgpack stdout");
  MsgpackOptions options;
  options.outbound_capacity = std::max<std::size_t>(config.outbound_capacity, 1);
  options.request_timeout = config.request_timeout;
  options.observer = config.observer;
  options.callbacks = config.callbacks;
  FENRO_TRY(MsgpackWorker worker, MsgpackWorker::spawn(std::move(child), std::move(options)));
  return std::make_shared<const ClientDriver>(
      ClientDriver::Msgpack{std::make_shared<MsgpackWorker>(std::move(worker))});
}

}  // namespace

Result<ApiClient> ApiClient::spawn(ApiSpawnConfig config) {
  const bool jsonrpc = config.mode == ApiTransportMode::JsonRpc;
  std::vector<std::string_view> names;
  // The same list feeds the server's arguments and, over JSON-RPC, the handler table, so the two
  // agree on the names. Without callbacks it stays empty.
  if (config.callbacks) names = callbacks::callback_names(*config.callbacks);
  std::vector<std::string> args =
      spawn_stdio::stdio_args(config.command.working_directory, config.run_external_code, names, jsonrpc);
  // The server is named as a user names it on a command line: a bare "tsgo" is found on PATH.
  FENRO_TRY(ChildProcess child, process::spawn_child(config.command, args, process::ProgramLookup::SearchPath));

  std::shared_ptr<const ClientDriver> driver;
  if (jsonrpc) {
    FENRO_TRY(driver, start_jsonrpc(config, std::move(child), names));
  } else {
    FENRO_TRY(driver, start_msgpack(config, std::move(child)));
  }
  // A failure here releases the driver, which ends the child.
  FENRO_TRY(auto queue, SnapshotReleaseQueue::spawn(driver, config.profiler, config.release_queue_capacity));

  ApiClient client;
  client.driver_ = std::move(driver);
  // The cells sit behind shared pointers so that every copy of the client sees one handshake and
  // one capability answer.
  client.initialize_cell_ = std::make_shared<SingleflightCell<InitializeResponse>>();
  client.capabilities_cell_ = std::make_shared<SingleflightCell<CapabilitiesResponse>>();
  client.release_queue_ = std::move(queue);
  client.runtime_.kind = SmallString::from_static(client::infer_runtime_kind(config.command.program));
  client.runtime_.executable = SmallString(client::lossy_utf8(config.command.program));
  client.runtime_.transport = SmallString::from_static(jsonrpc ? "jsonrpc" : "msgpack");
  // Stays false in the client's own record; `complete_capabilities` sets it only in the response
  // that it completes.
  client.runtime_.capability_endpoint = false;
  client.allow_unstable_upstream_calls_ = config.allow_unstable_upstream_calls;
  // The profiler is moved only now because the release queue was given it from `config` earlier.
  client.profiler_ = std::move(config.profiler);
  return client;
}

Status ApiClient::close() const {
  // The queue works over this same driver, so it has to be stopped while the driver is still open.
  FENRO_TRY_STATUS(release_queue_->shutdown(driver_->shutdown_timeout()));
  return driver_->close();
}

Result<std::shared_ptr<const InitializeResponse>> ApiClient::initialize() const {
  return initialize_cell_->get_or_try_init("api initialize", [this]() -> Result<InitializeResponse> {
    // Goes straight to the driver. Using `call` or `run` here would wait for the handshake from
    // inside the handshake.
    return driver_->request_typed<InitializeResponse>(profiler_, "initialize", Json());
  });
}

Status ApiClient::await_initialize() const {
  FENRO_TRY(auto ignored, initialize());
  (void)ignored;
  return {};
}

Result<std::shared_ptr<const CapabilitiesResponse>> ApiClient::describe_capabilities() const {
  return capabilities_cell_->get_or_try_init("api describeCapabilities", [this]() -> Result<CapabilitiesResponse> {
    // `raw_json_request` goes through `run`, so the initialize handshake is complete before this
    // request is sent.
    Result<Json> reply = raw_json_request("describeCapabilities", Json());
    if (!reply.ok()) {
      // A server without this method counts as a success with a client-built answer, so callers
      // need no special case. Any other error is passed on.
      if (is_unknown_method_error(reply.error())) return client_side_capabilities(runtime_);
      return std::move(reply).error();
    }
    FENRO_TRY(CapabilitiesResponse caps, record::from_value<CapabilitiesResponse>(std::move(reply).value()));
    complete_capabilities(caps, runtime_);
    return caps;
  });
}

// Both parts are needed: the transport must support it, and the handshake must have finished,
// because `start` does not wait for it.
bool ApiClient::pipelines() const { return driver_->pipelines() && initialize_cell_->get() != nullptr; }

namespace {
// Raw params are taken over and rewritten for the wire in place.
Json raw_wire_params(std::string_view method, Json params) {
  // `params` was taken by value, so these edits touch only this function's copy or what the caller
  // moved in.
  driver::encode_numeric_api_handles(params);
  driver::mirror_object_relation_handles(method, params);
  return params;
}
}  // namespace

ApiCall<Json> ApiClient::raw_json_call(std::string_view method, Json params) {
  return {SmallString(method), raw_wire_params(method, std::move(params))};
}

Result<Json> ApiClient::raw_json_request(std::string_view method, Json params) const {
  return run(raw_json_call(method, std::move(params)));
}

ApiCall<std::optional<Bytes>> ApiClient::raw_binary_call(std::string_view method, Json params) {
  // The params are prepared just as for a JSON call; only the reply type differs, and it is what
  // selects the binary read in `send`.
  return {SmallString(method), raw_wire_params(method, std::move(params))};
}

Result<std::optional<Bytes>> ApiClient::raw_binary_request(std::string_view method, Json params) const {
  return run(raw_binary_call(method, std::move(params)));
}

ApiCall<std::optional<Bytes>> ApiClient::get_source_file_call(SnapshotHandle snapshot, ProjectHandle project,
                                                              std::string file) {
  SnapshotProjectFileRequest request{std::move(snapshot), std::move(project),
                                     DocumentIdentifier::file_name(std::move(file))};
  // `plan` turns the record into wire params at once, so the call does not refer to this local
  // after the return.
  return plan<std::optional<Bytes>>("getSourceFile", request);
}

Result<std::optional<Bytes>> ApiClient::get_source_file(SnapshotHandle snapshot, ProjectHandle project,
                                                        std::string file) const {
  return run(get_source_file_call(std::move(snapshot), std::move(project), std::move(file)));
}

ApiCall<ConfigResponse> ApiClient::parse_config_file_call(std::string file) {
  ParseConfigFileRequest request{DocumentIdentifier::file_name(std::move(file))};
  return plan<ConfigResponse>("parseConfigFile", request);
}

Result<ConfigResponse> ApiClient::parse_config_file(std::string file) const {
  return run(parse_config_file_call(std::move(file)));
}

namespace {
Result<std::optional<EncodedSourceFile>> decode_source_file(Result<std::optional<Bytes>>&& bytes) {
  // Three outcomes stay distinct: a failed request is an error, a reply without bytes is a success
  // holding nothing, and bytes that do not decode are an error.
  if (!bytes.ok()) return std::move(bytes).error();
  if (!bytes.value()) return std::optional<EncodedSourceFile>();
  FENRO_TRY(EncodedSourceFile decoded, EncodedSourceFile::decode(*bytes.value()));
  return std::optional<EncodedSourceFile>(std::move(decoded));
}
}  // namespace

ApiCall<std::optional<Bytes>, std::optional<EncodedSourceFile>> ApiClient::get_encoded_source_file_call(
    SnapshotHandle snapshot, ProjectHandle project, std::string file) {
  auto bytes = get_source_file_call(std::move(snapshot), std::move(project), std::move(file));
  // Sends the same request as the plain call and adds `decode_source_file` as the finish step,
  // which is required because the result type differs from the reply type.
  return {std::move(bytes.method), std::move(bytes.params), &decode_source_file};
}

Result<std::optional<EncodedSourceFile>> ApiClient::get_encoded_source_file(SnapshotHandle snapshot,
                                                                            ProjectHandle project,
                                                                            std::string file) const {
  return run(get_encoded_source_file_call(std::move(snapshot), std::move(project), std::move(file)));
}

Status ApiClient::require_overlay_update_capability() const {
  FENRO_TRY(auto caps, describe_capabilities());
  // Refusing here gives the caller a clear "unsupported" error before any update has been sent.
  if (!caps->overlay.update_snapshot_overlay_changes) return FenroError::unsupported(kOverlayUnsupported);
  return {};
}

Result<ManagedSnapshot> ApiClient::update_snapshot(UpdateSnapshotParams params) const {
  // Checked only when overlays are present, so an ordinary update does not depend on
  // describeCapabilities.
  if (params.overlay_changes) FENRO_TRY_STATUS(require_overlay_update_capability());
  // Needed because the request below goes directly to the driver, which bypasses the handshake
  // step in `run`.
  FENRO_TRY_STATUS(await_initialize());
  UpdateSnapshotRequest request{};
  // The single optional project becomes a list of one, or an empty list when none was given.
  if (params.open_project) request.open_projects.push_back(std::move(*params.open_project));
  request.file_changes = std::move(params.file_changes);
  request.overlay_changes = std::move(params.overlay_changes);
  FENRO_TRY(UpdateSnapshotResponse reply,
            driver_->request_typed<UpdateSnapshotResponse>(profiler_, "updateSnapshot", request));
  // The snapshot receives its own client copy and the release queue, so it keeps the driver alive
  // even after the caller's client is gone.
  return ManagedSnapshot(std::move(reply.projects), std::move(reply.changes), clone(), std::move(reply.snapshot),
                         release_queue_);
}

bool ApiClient::is_stale_handle_error(const FenroError& error) {
  // Recognised by wording alone, anywhere in the text, so a change in the server's messages would
  // make these errors count as ordinary ones.
  auto text = server_error_text(error);
  return text && (contains(*text, "not found in snapshot registry") || contains(*text, "empty type handle"));
}

bool ApiClient::is_protocol_panic_error(const FenroError& error) {
  auto text = server_error_text(error);
  return text && contains(*text, "panic:");
}

}  // namespace fenro
