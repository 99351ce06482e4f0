// Type queries: one typed request each.
#include "fenro_client/api/client.h"
#include "fenro_client/api/requests_types.h"

namespace fenro {

Result<std::optional<SymbolResponse>> ApiClient::get_property_of_type(SnapshotHandle snapshot, ProjectHandle project,
                                                                      TypeHandle type, std::string name) const {
  PropertyOfTypeRequest request{std::move(snapshot), std::move(project), std::move(type), std::move(name)};
  return call_optional<SymbolResponse>("getPropertyOfType", request);
}

Result<std::optional<TypeResponse>> ApiClient::get_type_at_position(SnapshotHandle snapshot, ProjectHandle project,
                                                                    std::string file,
                                                                    std::uint32_t position) const {
  SymbolAtPositionRequest request{std::move(snapshot), std::move(project),
                                  DocumentIdentifier::file_name(std::move(file)), position};
  return call_optional<TypeResponse>("getTypeAtPosition", request);
}

Result<std::vector<std::optional<TypeResponse>>> ApiClient::get_types_at_positions(
    SnapshotHandle snapshot, ProjectHandle project, std::string file, std::vector<std::uint32_t> positions) const {
  PositionBatchRequest request{std::move(snapshot), std::move(project),
                               DocumentIdentifier::file_name(std::move(file)), std::move(positions)};
  return call<std::vector<std::optional<TypeResponse>>>("getTypesAtPositions", request);
}

Result<std::string> ApiClient::type_to_string(SnapshotHandle snapshot, ProjectHandle project, TypeHandle type,
                                              std::optional<NodeHandle> location,
                                              std::optional<std::int32_t> flags) const {
  TypeNodeRequest request{std::move(snapshot), std::move(project), std::move(type), std::move(location), flags};
  return call<std::string>("typeToString", request);
}

Result<TypeResponse> ApiClient::call_intrinsic(std::string_view method, SnapshotHandle snapshot,
                                               ProjectHandle project) const {
  IntrinsicTypeRequest request{std::move(snapshot), std::move(project)};
  return call<TypeResponse>(method, request);
}

Result<TypeResponse> ApiClient::get_string_type(SnapshotHandle snapshot, ProjectHandle project) const {
  return call_intrinsic("getStringType", std::move(snapshot), std::move(project));
}

Result<bool> ApiClient::is_type_assignable_to(SnapshotHandle snapshot, ProjectHandle project, TypeHandle source,
                                              TypeHandle target) const {
  TypeAssignabilityRequest request{std::move(snapshot), std::move(project), std::move(source), std::move(target)};
  return call<bool>("isTypeAssignableTo", request);
}

Result<std::vector<SignatureResponse>> ApiClient::get_signatures_of_type(SnapshotHandle snapshot,
                                                                         ProjectHandle project, TypeHandle type,
                                                                         std::int32_t kind) const {
  SignatureOfTypeRequest request{std::move(snapshot), std::move(project), std::move(type), kind};
  return call<std::vector<SignatureResponse>>("getSignaturesOfType", request);
}

}  // namespace fenro
