#pragma once
// What a running API server supports, from the reply of "describeCapabilities". Every key may be
// missing: a flag the server leaves out reads as false, a text as absent. These records are only
// read, from a JSON value; nothing writes them.
#include <optional>
#include <string_view>

#include "fenro_core/record.h"
#include "fenro_core/small_string.h"

namespace fenro {

// Which server runs and how it is reached.
struct RuntimeCapabilities {
  std::optional<SmallString> kind;  // "fenro", "native-preview", "typescript", "mock-fenro", "custom"
  std::optional<SmallString> executable;
  std::optional<SmallString> transport;
  bool capability_endpoint = false;  // whether the server answered "describeCapabilities"

  RuntimeCapabilities clone() const { return *this; }

  static constexpr std::string_view kName = "RuntimeCapabilities";
  static constexpr auto kFields =
      std::make_tuple(record::optional("kind", &RuntimeCapabilities::kind),
                      record::optional("executable", &RuntimeCapabilities::executable),
                      record::optional("transport", &RuntimeCapabilities::transport),
                      record::defaulted("capabilityEndpoint", &RuntimeCapabilities::capability_endpoint));
};

struct OverlayCapabilities {
  bool update_snapshot_overlay_changes = false;  // "updateSnapshot" accepts in-memory overlays

  static constexpr std::string_view kName = "OverlayCapabilities";
  static constexpr auto kFields = std::make_tuple(
      record::defaulted("updateSnapshotOverlayChanges", &OverlayCapabilities::update_snapshot_overlay_changes));
};

struct DiagnosticsCapabilities {
  bool snapshot = false;
  bool project = false;
  bool file = false;

  static constexpr std::string_view kName = "DiagnosticsCapabilities";
  static constexpr auto kFields = std::make_tuple(record::defaulted("snapshot", &DiagnosticsCapabilities::snapshot),
                                                  record::defaulted("project", &DiagnosticsCapabilities::project),
                                                  record::defaulted("file", &DiagnosticsCapabilities::file));
};

struct EditorCapabilities {
  bool hover = false;
  bool definition = false;
  bool references = false;
  bool rename = false;
  bool completion = false;

  static constexpr std::string_view kName = "EditorCapabilities";
  static constexpr auto kFields = std::make_tuple(record::defaulted("hover", &EditorCapabilities::hover),
                                                  record::defaulted("definition", &EditorCapabilities::definition),
                                                  record::defaulted("references", &EditorCapabilities::references),
                                                  record::defaulted("rename", &EditorCapabilities::rename),
                                                  record::defaulted("completion", &EditorCapabilities::completion));
};

struct LspCapabilities {
  bool available = false;
  EditorCapabilities editor;

  // What a runtime kind implies, by the whole kind text (exact, case-sensitive).
  static LspCapabilities from_runtime(const RuntimeCapabilities& runtime);

  static constexpr std::string_view kName = "LspCapabilities";
  static constexpr auto kFields = std::make_tuple(record::defaulted("available", &LspCapabilities::available),
                                                  record::defaulted("editor", &LspCapabilities::editor));
};

struct CapabilitiesResponse {
  RuntimeCapabilities runtime;
  OverlayCapabilities overlay;
  DiagnosticsCapabilities diagnostics;
  EditorCapabilities editor;
  LspCapabilities lsp;

  static constexpr std::string_view kName = "CapabilitiesResponse";
  static constexpr auto kFields = std::make_tuple(record::defaulted("runtime", &CapabilitiesResponse::runtime),
                                                  record::defaulted("overlay", &CapabilitiesResponse::overlay),
                                                  record::defaulted("diagnostics", &CapabilitiesResponse::diagnostics),
                                                  record::defaulted("editor", &CapabilitiesResponse::editor),
                                                  record::defaulted("lsp", &CapabilitiesResponse::lsp));
};

}  // namespace fenro
