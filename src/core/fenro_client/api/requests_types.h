/*
 * Parameter records for queries that start from a type handle inside one snapshot and project.
 * Each lists its JSON keys and member pointers in kFields, from which the shared record code
 * writes the params object; all fields are required, so defaults are sent too.
 */
#pragma once
// Request records of the type queries: property lookup, signatures and assignability.
#include <cstdint>
#include <string>
#include <string_view>

#include "fenro_client/api/handles.h"
#include "fenro_core/record.h"

namespace fenro {

// "getPropertyOfType".
struct PropertyOfTypeRequest {
  SnapshotHandle snapshot;
  ProjectHandle project;
  TypeHandle type;
  // Owned text, so the record does not depend on the caller's string staying alive.
  std::string name;
  static constexpr std::string_view kName = "PropertyOfTypeRequest";
  static constexpr auto kFields = std::make_tuple(
      record::required("snapshot", &PropertyOfTypeRequest::snapshot), record::required("project", &PropertyOfTypeRequest::project),
      record::required("type", &PropertyOfTypeRequest::type), record::required("name", &PropertyOfTypeRequest::name));
};

// "getSignaturesOfType"; kind 0 asks for call signatures, 1 for construct signatures.
struct SignatureOfTypeRequest {
  SnapshotHandle snapshot;
  ProjectHandle project;
  TypeHandle type;
  // Left untouched, this sends 0 and so asks for call signatures; the record does not check the
  // range.
  std::int32_t kind = 0;
  static constexpr std::string_view kName = "SignatureOfTypeRequest";
  static constexpr auto kFields = std::make_tuple(
      record::required("snapshot", &SignatureOfTypeRequest::snapshot), record::required("project", &SignatureOfTypeRequest::project),
      record::required("type", &SignatureOfTypeRequest::type), record::required("kind", &SignatureOfTypeRequest::kind));
};

// "isTypeAssignableTo".
struct TypeAssignabilityRequest {
  SnapshotHandle snapshot;
  ProjectHandle project;
  // The question is directional: may source be assigned to target? Both members have the same
  // type, so the compiler does not catch a swap.
  TypeHandle source;
  TypeHandle target;
  static constexpr std::string_view kName = "TypeAssignabilityRequest";
  static constexpr auto kFields = std::make_tuple(
      record::required("snapshot", &TypeAssignabilityRequest::snapshot), record::required("project", &TypeAssignabilityRequest::project),
      record::required("source", &TypeAssignabilityRequest::source), record::required("target", &TypeAssignabilityRequest::target));
};

}  // namespace fenro
