#pragma once
// Snapshot updates: what an update is asked to take into account (read from JavaScript, written
// to the server inside UpdateSnapshotRequest) and what the server answers (read from replies,
// written back to JavaScript).
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "fenro_client/api/document.h"
#include "fenro_client/api/handles.h"
#include "fenro_client/api/responses.h"
#include "fenro_core/record.h"
#include "fenro_core/small_string.h"

namespace fenro {

// ---- Update parameters ----

// Files changed, created and deleted on disk. Written with its empty lists left out.
struct FileChangeSummary {
  std::vector<DocumentIdentifier> changed;
  std::vector<DocumentIdentifier> created;
  std::vector<DocumentIdentifier> deleted;
  static constexpr std::string_view kName = "FileChangeSummary";
  static constexpr auto kFields = std::make_tuple(record::defaulted("changed", &FileChangeSummary::changed).omit_if_empty(),
                                                  record::defaulted("created", &FileChangeSummary::created).omit_if_empty(),
                                                  record::defaulted("deleted", &FileChangeSummary::deleted).omit_if_empty());
};

// Either an order to invalidate everything or a summary of file changes. Read by trying the
// invalidate-all object first, so an object holding "invalidateAll" is that form whatever else
// it holds.
struct FileChanges {
  struct InvalidateAll {
    bool invalidate_all = false;
    static constexpr std::string_view kName = "InvalidateAll";
    static constexpr std::string_view kExpecting = "struct variant FileChanges::InvalidateAll";
    static constexpr bool kObjectOnly = true;
    static constexpr auto kFields = std::make_tuple(record::required("invalidateAll", &InvalidateAll::invalidate_all));
  };
  using Summary = FileChangeSummary;

  std::variant<InvalidateAll, Summary> form;

  FileChanges() = default;
  FileChanges(InvalidateAll i) : form(i) {}            // NOLINT: either form is a FileChanges
  FileChanges(Summary s) : form(std::move(s)) {}       // NOLINT

  bool is_invalidate_all() const noexcept { return form.index() == 0; }
};

// An in-memory document text laid over the contents of the file on disk.
struct OverlayUpdate {
  DocumentIdentifier document;
  std::string text;
  std::optional<std::int32_t> version;
  std::optional<std::string> language_id;
  static constexpr std::string_view kName = "OverlayUpdate";
  static constexpr auto kFields = std::make_tuple(record::required("document", &OverlayUpdate::document),
                                                  record::required("text", &OverlayUpdate::text),
                                                  record::optional("version", &OverlayUpdate::version),
                                                  record::optional("languageId", &OverlayUpdate::language_id));
};

// Overlays to lay over files and overlays to drop. Written with its empty lists left out.
struct OverlayChanges {
  std::vector<OverlayUpdate> upsert;
  std::vector<DocumentIdentifier> remove;
  static constexpr std::string_view kName = "OverlayChanges";
  static constexpr auto kFields = std::make_tuple(record::defaulted("upsert", &OverlayChanges::upsert).omit_if_empty(),
                                                  record::defaulted("delete", &OverlayChanges::remove).omit_if_empty());
};

// The JavaScript argument of a snapshot update.
struct UpdateSnapshotParams {
  std::optional<std::string> open_project;
  std::optional<FileChanges> file_changes;
  std::optional<OverlayChanges> overlay_changes;
  static constexpr std::string_view kName = "UpdateSnapshotParams";
  static constexpr auto kFields =
      std::make_tuple(record::optional("openProject", &UpdateSnapshotParams::open_project),
                      record::optional("fileChanges", &UpdateSnapshotParams::file_changes),
                      record::optional("overlayChanges", &UpdateSnapshotParams::overlay_changes));
};

// ---- Update reply ----

// The files of one project that changed. Written with its empty lists left out.
struct ProjectFileChanges {
  std::vector<std::string> changed_files;
  std::vector<std::string> deleted_files;
  static constexpr std::string_view kName = "ProjectFileChanges";
  static constexpr auto kFields =
      std::make_tuple(record::defaulted("changedFiles", &ProjectFileChanges::changed_files).omit_if_empty(),
                      record::defaulted("deletedFiles", &ProjectFileChanges::deleted_files).omit_if_empty());
};

// What changed since the previous snapshot. In payload text a project named twice in
// "changedProjects" keeps its later entry. Written with its empty map and list left out.
struct SnapshotChanges {
  std::map<ProjectHandle, ProjectFileChanges> changed_projects;
  std::vector<ProjectHandle> removed_projects;
  static constexpr std::string_view kName = "SnapshotChanges";
  static constexpr auto kFields =
      std::make_tuple(record::defaulted("changedProjects", &SnapshotChanges::changed_projects).omit_if_empty(),
                      record::defaulted("removedProjects", &SnapshotChanges::removed_projects).omit_if_empty());
};

// The reply of "updateSnapshot"; never optional.
struct UpdateSnapshotResponse {
  SnapshotHandle snapshot;
  std::vector<ProjectResponse> projects;
  std::optional<SnapshotChanges> changes;
  static constexpr std::string_view kName = "UpdateSnapshotResponse";
  static constexpr auto kFields =
      std::make_tuple(record::required("snapshot", &UpdateSnapshotResponse::snapshot),
                      record::required("projects", &UpdateSnapshotResponse::projects),
                      record::optional("changes", &UpdateSnapshotResponse::changes));
};

}  // namespace fenro

namespace fenro::record {

template <>
struct Codec<FileChanges> {
  static Result<FileChanges> from_value(Json&& v) {
    return untagged_from_value<FileChanges, FileChanges::InvalidateAll, FileChanges::Summary>(std::move(v),
                                                                                              "FileChanges");
  }
  static Json to_value(const FileChanges& f) {
    return std::visit([](const auto& form) { return Codec<std::remove_cvref_t<decltype(form)>>::to_value(form); },
                      f.form);
  }
};

}  // namespace fenro::record
