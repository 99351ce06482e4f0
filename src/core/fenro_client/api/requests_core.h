#pragma once
// Request records of the snapshot, configuration, source-file and basic type requests. Each is
// written by driver::serialize_api_params into the params object of its server method; handles
// are written as strings and rewritten for the wire by the driver.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fenro_client/api/changes.h"
#include "fenro_client/api/document.h"
#include "fenro_client/api/handles.h"
#include "fenro_core/record.h"
#include "fenro_core/small_string.h"

namespace fenro {

// "release". When a snapshot itself is released both fields hold its handle; "handle" always
// stays a string on the wire.
struct ReleaseRequest {
  SmallString handle;
  SnapshotHandle snapshot;
  static constexpr std::string_view kName = "ReleaseRequest";
  static constexpr auto kFields =
      std::make_tuple(record::required("handle", &ReleaseRequest::handle), record::required("snapshot", &ReleaseRequest::snapshot));
};

// "typeToString".
struct TypeNodeRequest {
  SnapshotHandle snapshot;
  ProjectHandle project;
  TypeHandle type;
  std::optional<NodeHandle> location;
  std::optional<std::int32_t> flags;
  static constexpr std::string_view kName = "TypeNodeRequest";
  static constexpr auto kFields =
      std::make_tuple(record::required("snapshot", &TypeNodeRequest::snapshot), record::required("project", &TypeNodeRequest::project),
                      record::required("type", &TypeNodeRequest::type), record::optional("location", &TypeNodeRequest::location),
                      record::optional("flags", &TypeNodeRequest::flags));
};

// "getStringType" and the other intrinsic types.
struct IntrinsicTypeRequest {
  SnapshotHandle snapshot;
  ProjectHandle project;
  static constexpr std::string_view kName = "IntrinsicTypeRequest";
  static constexpr auto kFields = std::make_tuple(record::required("snapshot", &IntrinsicTypeRequest::snapshot),
                                                  record::required("project", &IntrinsicTypeRequest::project));
};

// "updateSnapshot". An update with nothing to report is the empty object.
struct UpdateSnapshotRequest {
  std::vector<std::string> open_projects;
  std::optional<FileChanges> file_changes;
  std::optional<OverlayChanges> overlay_changes;

  // "openProjects" holds the one project of "openProject" when given; the changes move over.
  static UpdateSnapshotRequest from_params(UpdateSnapshotParams&& params) {
    UpdateSnapshotRequest out;
    if (params.open_project) out.open_projects.push_back(std::move(*params.open_project));
    out.file_changes = std::move(params.file_changes);
    out.overlay_changes = std::move(params.overlay_changes);
    return out;
  }

  static constexpr std::string_view kName = "UpdateSnapshotRequest";
  static constexpr auto kFields =
      std::make_tuple(record::defaulted("openProjects", &UpdateSnapshotRequest::open_projects).omit_if_empty(),
                      record::optional("fileChanges", &UpdateSnapshotRequest::file_changes),
                      record::optional("overlayChanges", &UpdateSnapshotRequest::overlay_changes));
};

// "parseConfigFile".
struct ParseConfigFileRequest {
  DocumentIdentifier file;
  static constexpr std::string_view kName = "ParseConfigFileRequest";
  static constexpr auto kFields = std::make_tuple(record::required("file", &ParseConfigFileRequest::file));
};

// "getTypeAtPosition", "getSymbolAtPosition".
struct SymbolAtPositionRequest {
  SnapshotHandle snapshot;
  ProjectHandle project;
  DocumentIdentifier file;
  std::uint32_t position = 0;
  static constexpr std::string_view kName = "SymbolAtPositionRequest";
  static constexpr auto kFields = std::make_tuple(
      record::required("snapshot", &SymbolAtPositionRequest::snapshot), record::required("project", &SymbolAtPositionRequest::project),
      record::required("file", &SymbolAtPositionRequest::file), record::required("position", &SymbolAtPositionRequest::position));
};

// "getSourceFile".
struct SnapshotProjectFileRequest {
  SnapshotHandle snapshot;
  ProjectHandle project;
  DocumentIdentifier file;
  static constexpr std::string_view kName = "SnapshotProjectFileRequest";
  static constexpr auto kFields = std::make_tuple(record::required("snapshot", &SnapshotProjectFileRequest::snapshot),
                                                  record::required("project", &SnapshotProjectFileRequest::project),
                                                  record::required("file", &SnapshotProjectFileRequest::file));
};

}  // namespace fenro
