/*
 * Plain parameter records for queries about symbols, types, signatures and source positions, all
 * within one snapshot. A caller fills the members; the shared record code then walks kFields,
 * which pairs each JSON key with a member pointer, to build the params object. The key strings,
 * not the member names, are therefore what the server sees. Each field here is required, so an
 * empty value is still written instead of being dropped. The records hold data only and do not
 * check that a handle belongs to the snapshot or project beside it.
 */
#pragma once
// Request records of the symbol, relation and batch queries.
#include <cstdint>
#include <string_view>
#include <vector>

#include "fenro_client/api/document.h"
#include "fenro_client/api/handles.h"
#include "fenro_core/record.h"

namespace fenro {

// "getSymbolOfType" when no project is given.
struct TypeOnlyRequest {
  SnapshotHandle snapshot;
  TypeHandle type;
  static constexpr std::string_view kName = "TypeOnlyRequest";
  // There is no "project" key at all here, not an empty one. A caller that has a project fills
  // TypeProjectRequest for the same server method.
  static constexpr auto kFields =
      std::make_tuple(record::required("snapshot", &TypeOnlyRequest::snapshot), record::required("type", &TypeOnlyRequest::type));
};

// "getTypesOfSymbols".
struct SymbolBatchRequest {
  SnapshotHandle snapshot;
  ProjectHandle project;
  // Required without omit_if_empty, so an empty batch still sends "symbols" with an empty array.
  std::vector<SymbolHandle> symbols;
  static constexpr std::string_view kName = "SymbolBatchRequest";
  static constexpr auto kFields = std::make_tuple(record::required("snapshot", &SymbolBatchRequest::snapshot),
                                                  record::required("project", &SymbolBatchRequest::project),
                                                  record::required("symbols", &SymbolBatchRequest::symbols));
};

// "getSymbolOfType", "getTypeArguments", "getBaseTypes", "getTypesOfType", "getTargetOfType",
// "getConstraintOfType", "getConstraintOfTypeParameter".
struct TypeProjectRequest {
  SnapshotHandle snapshot;
  ProjectHandle project;
  TypeHandle type;
  // Names the record, not a server method: seven methods share this shape, so the method name has
  // to travel separately from the params.
  static constexpr std::string_view kName = "TypeProjectRequest";
  static constexpr auto kFields = std::make_tuple(record::required("snapshot", &TypeProjectRequest::snapshot),
                                                  record::required("project", &TypeProjectRequest::project),
                                                  record::required("type", &TypeProjectRequest::type));
};

// "getTypesAtPositions", "getSymbolsAtPositions"; the positions are written even when empty.
struct PositionBatchRequest {
  SnapshotHandle snapshot;
  ProjectHandle project;
  DocumentIdentifier file;
  // All positions refer to the one file above: 4 and 17 go out together as [4,17], while a second
  // file takes a second request.
  std::vector<std::uint32_t> positions;
  static constexpr std::string_view kName = "PositionBatchRequest";
  static constexpr auto kFields = std::make_tuple(
      record::required("snapshot", &PositionBatchRequest::snapshot), record::required("project", &PositionBatchRequest::project),
      record::required("file", &PositionBatchRequest::file), record::required("positions", &PositionBatchRequest::positions));
};

// "getReturnTypeOfSignature", "getParametersOfSignature", "getThisParameterOfSignature".
struct SignatureOnlyRequest {
  SnapshotHandle snapshot;
  ProjectHandle project;
  // Despite the record's name the signature does not go alone; the snapshot and project are
  // required with it.
  SignatureHandle signature;
  static constexpr std::string_view kName = "SignatureOnlyRequest";
  static constexpr auto kFields = std::make_tuple(record::required("snapshot", &SignatureOnlyRequest::snapshot),
                                                  record::required("project", &SignatureOnlyRequest::project),
                                                  record::required("signature", &SignatureOnlyRequest::signature));
};

// "getExportsOfModule", "getAliasedSymbol", "getImmediateAliasedSymbol".
struct SymbolProjectRequest {
  SnapshotHandle snapshot;
  ProjectHandle project;
  SymbolHandle symbol;
  static constexpr std::string_view kName = "SymbolProjectRequest";
  static constexpr auto kFields = std::make_tuple(record::required("snapshot", &SymbolProjectRequest::snapshot),
                                                  record::required("project", &SymbolProjectRequest::project),
                                                  record::required("symbol", &SymbolProjectRequest::symbol));
};

}  // namespace fenro
