// Type queries: one typed request each, planned by its call.
#include "fenro_client/api/client.h"
#include "fenro_client/api/requests_types.h"

namespace fenro {

// Looks up one property by name and answers with its symbol; optional allows for a type that has
// no such property. Building the call sends nothing, so it can be made ahead and run later.
ApiCall<std::optional<SymbolResponse>> ApiClient::get_property_of_type_call(SnapshotHandle snapshot,
                                                                            ProjectHandle project, TypeHandle type,
                                                                            std::string name) {
  PropertyOfTypeRequest request{std::move(snapshot), std::move(project), std::move(type), std::move(name)};
  return plan<std::optional<SymbolResponse>>("getPropertyOfType", request);
}

// An unknown property is meant to show up as an empty optional, not as an error, so callers need
// both checks: first ok(), then whether the optional holds a symbol.
Result<std::optional<SymbolResponse>> ApiClient::get_property_of_type(SnapshotHandle snapshot, ProjectHandle project,
                                                                      TypeHandle type, std::string name) const {
  return run(get_property_of_type_call(std::move(snapshot), std::move(project), std::move(type), std::move(name)));
}

ApiCall<std::optional<TypeResponse>> ApiClient::get_type_at_position_call(SnapshotHandle snapshot,
                                                                          ProjectHandle project, std::string file,
                                                                          std::uint32_t position) {
  // Reuses the request struct of the symbol query, since both need the same snapshot, project,
  // file and position. A field added to that struct for one query changes the params of the other
  // too.
  SymbolAtPositionRequest request{std::move(snapshot), std::move(project),
                                  DocumentIdentifier::file_name(std::move(file)), position};
  // The method name and the TypeResponse result are what set this apart from the symbol query.
  return plan<std::optional<TypeResponse>>("getTypeAtPosition", request);
}

Result<std::optional<TypeResponse>> ApiClient::get_type_at_position(SnapshotHandle snapshot, ProjectHandle project,
                                                                    std::string file,
                                                                    std::uint32_t position) const {
  return run(get_type_at_position_call(std::move(snapshot), std::move(project), std::move(file), position));
}

// Batch form for one file. An empty entry marks a missing type for that entry alone, while a
// failed request loses the whole list.
ApiCall<std::vector<std::optional<TypeResponse>>> ApiClient::get_types_at_positions_call(
    SnapshotHandle snapshot, ProjectHandle project, std::string file, std::vector<std::uint32_t> positions) {
  PositionBatchRequest request{std::move(snapshot), std::move(project),
                               DocumentIdentifier::file_name(std::move(file)), std::move(positions)};
  return plan<std::vector<std::optional<TypeResponse>>>("getTypesAtPositions", request);
}

Result<std::vector<std::optional<TypeResponse>>> ApiClient::get_types_at_positions(
    SnapshotHandle snapshot, ProjectHandle project, std::string file, std::vector<std::uint32_t> positions) const {
  return run(get_types_at_positions_call(std::move(snapshot), std::move(project), std::move(file), std::move(positions)));
}

// Location and flags are both optional and are handed on as given: an absent value stays nullopt
// and no default is filled in here.
ApiCall<std::string> ApiClient::type_to_string_call(SnapshotHandle snapshot, ProjectHandle project, TypeHandle type,
                                                    std::optional<NodeHandle> location,
                                                    std::optional<std::int32_t> flags) {
  TypeNodeRequest request{std::move(snapshot), std::move(project), std::move(type), std::move(location), flags};
  // The result is a plain string, not an optional, so this query has no separate "no text" answer.
  return plan<std::string>("typeToString", request);
}

Result<std::string> ApiClient::type_to_string(SnapshotHandle snapshot, ProjectHandle project, TypeHandle type,
                                              std::optional<NodeHandle> location,
                                              std::optional<std::int32_t> flags) const {
  return run(type_to_string_call(std::move(snapshot), std::move(project), std::move(type), std::move(location), flags));
}

// Shared planner for types that depend on the project alone, so no type or symbol handle is
// needed. The result isn't optional: such a type is expected to exist in every project.
ApiCall<TypeResponse> ApiClient::call_intrinsic_call(std::string_view method, SnapshotHandle snapshot,
                                                     ProjectHandle project) {
  IntrinsicTypeRequest request{std::move(snapshot), std::move(project)};
  return plan<TypeResponse>(method, request);
}

Result<TypeResponse> ApiClient::call_intrinsic(std::string_view method, SnapshotHandle snapshot,
                                               ProjectHandle project) const {
  return run(call_intrinsic_call(method, std::move(snapshot), std::move(project)));
}

// Another intrinsic type can be added the same way, with its method name and a matching method
// that runs the call.
ApiCall<TypeResponse> ApiClient::get_string_type_call(SnapshotHandle snapshot, ProjectHandle project) {
  return call_intrinsic_call("getStringType", std::move(snapshot), std::move(project));
}

Result<TypeResponse> ApiClient::get_string_type(SnapshotHandle snapshot, ProjectHandle project) const {
  return run(get_string_type_call(std::move(snapshot), std::move(project)));
}

// Assignability has a direction: source is the type being assigned, target the one receiving it.
// Both handles have the same C++ type, so swapping them compiles and asks the opposite question.
ApiCall<bool> ApiClient::is_type_assignable_to_call(SnapshotHandle snapshot, ProjectHandle project,
                                                    TypeHandle source, TypeHandle target) {
  TypeAssignabilityRequest request{std::move(snapshot), std::move(project), std::move(source), std::move(target)};
  return plan<bool>("isTypeAssignableTo", request);
}

Result<bool> ApiClient::is_type_assignable_to(SnapshotHandle snapshot, ProjectHandle project, TypeHandle source,
                                              TypeHandle target) const {
  return run(is_type_assignable_to_call(std::move(snapshot), std::move(project), std::move(source), std::move(target)));
}

// Goes straight through call without a planner of its own. The result is a plain list, so a type
// without signatures is expected as an empty vector, not as null.
Result<std::vector<SignatureResponse>> ApiClient::get_signatures_of_type(SnapshotHandle snapshot,
                                                                         ProjectHandle project, TypeHandle type,
                                                                         std::int32_t kind) const {
  // The kind is passed on as a raw number with no range check here.
  SignatureOfTypeRequest request{std::move(snapshot), std::move(project), std::move(type), kind};
  return call<std::vector<SignatureResponse>>("getSignaturesOfType", request);
}

}  // namespace fenro
