// Symbol queries: one typed request each.
#include "fenro_client/api/client.h"
#include "fenro_client/api/requests_symbols.h"

namespace fenro {

namespace {
// The params of the two type-of-symbol requests, built directly as a JSON object of texts and
// rewritten like any record on the way out.
Json symbol_params(const SnapshotHandle& snapshot, const ProjectHandle& project, const SymbolHandle& symbol) {
  // Takes the handles by const reference, so the calls that use it keep their own copies intact.
  // Key names are spelled out by hand here, unlike the typed request structs used by the other
  // queries, so a renamed field has to be changed here as well.
  Json params(Json::value_t::object);
  params["snapshot"] = record::to_value(snapshot);
  params["project"] = record::to_value(project);
  params["symbol"] = record::to_value(symbol);
  return params;
}
}  // namespace

// Only plans the query: the returned ApiCall carries the method name and params, and nothing is
// sent until it is run. It has no const qualifier yet is called from the const method below, so it
// has to be static and can't read client state. The other planners in this file work the same way.
ApiCall<std::optional<SymbolResponse>> ApiClient::get_symbol_at_position_call(SnapshotHandle snapshot,
                                                                              ProjectHandle project, std::string file,
                                                                              std::uint32_t position) {
  // Members are filled by position, so the order here must follow the field order of the struct.
  // The file travels as a document identifier built from its name, not as a bare string.
  SymbolAtPositionRequest request{std::move(snapshot), std::move(project),
                                  DocumentIdentifier::file_name(std::move(file)), position};
  // The template argument fixes how the answer is typed; optional leaves room for a position that
  // has no symbol.
  return plan<std::optional<SymbolResponse>>("getSymbolAtPosition", request);
}

// Plans and runs in one step, so both ways of asking share one request. A failure arrives as the
// Result's error, while an empty optional is a successful answer without a symbol.
Result<std::optional<SymbolResponse>> ApiClient::get_symbol_at_position(SnapshotHandle snapshot,
                                                                        ProjectHandle project, std::string file,
                                                                        std::uint32_t position) const {
  return run(get_symbol_at_position_call(std::move(snapshot), std::move(project), std::move(file), position));
}

// One request covers many positions in a single file; positions in several files need one call per
// file. Optional sits inside the vector, so single entries can be empty without the batch failing,
// and callers must test each entry before using it.
ApiCall<std::vector<std::optional<SymbolResponse>>> ApiClient::get_symbols_at_positions_call(
    SnapshotHandle snapshot, ProjectHandle project, std::string file, std::vector<std::uint32_t> positions) {
  PositionBatchRequest request{std::move(snapshot), std::move(project),
                               DocumentIdentifier::file_name(std::move(file)), std::move(positions)};
  return plan<std::vector<std::optional<SymbolResponse>>>("getSymbolsAtPositions", request);
}

Result<std::vector<std::optional<SymbolResponse>>> ApiClient::get_symbols_at_positions(
    SnapshotHandle snapshot, ProjectHandle project, std::string file, std::vector<std::uint32_t> positions) const {
  // All arguments were taken by value and are moved on, so the position list isn't copied on its
  // way into the request.
  return run(get_symbols_at_positions_call(std::move(snapshot), std::move(project), std::move(file),
                                           std::move(positions)));
}

// Shared planner for queries that take one symbol and may answer with another symbol. The method
// name is passed through unchecked, so a misspelled one isn't noticed here.
ApiCall<std::optional<SymbolResponse>> ApiClient::call_symbol_property_call(std::string_view method,
                                                                            SnapshotHandle snapshot,
                                                                            ProjectHandle project,
                                                                            SymbolHandle symbol) {
  SymbolProjectRequest request{std::move(snapshot), std::move(project), std::move(symbol)};
  return plan<std::optional<SymbolResponse>>(method, request);
}

// Generic counterpart for running such a query at once; the named alias queries below run their
// own planners instead and meet this path only at call_symbol_property_call.
Result<std::optional<SymbolResponse>> ApiClient::call_symbol_property(std::string_view method,
                                                                      SnapshotHandle snapshot,
                                                                      ProjectHandle project,
                                                                      SymbolHandle symbol) const {
  return run(call_symbol_property_call(method, std::move(snapshot), std::move(project), std::move(symbol)));
}

// Adds just the method name to the shared planner. It differs from the immediate variant below in
// that name alone, so the two are easily mixed up without a compile error.
ApiCall<std::optional<SymbolResponse>> ApiClient::get_aliased_symbol_call(SnapshotHandle snapshot,
                                                                          ProjectHandle project,
                                                                          SymbolHandle symbol) {
  return call_symbol_property_call("getAliasedSymbol", std::move(snapshot), std::move(project), std::move(symbol));
}

Result<std::optional<SymbolResponse>> ApiClient::get_aliased_symbol(SnapshotHandle snapshot, ProjectHandle project,
                                                                    SymbolHandle symbol) const {
  return run(get_aliased_symbol_call(std::move(snapshot), std::move(project), std::move(symbol)));
}

ApiCall<std::optional<SymbolResponse>> ApiClient::get_immediate_aliased_symbol_call(SnapshotHandle snapshot,
                                                                                    ProjectHandle project,
                                                                                    SymbolHandle symbol) {
  return call_symbol_property_call("getImmediateAliasedSymbol", std::move(snapshot), std::move(project),
                                   std::move(symbol));
}

Result<std::optional<SymbolResponse>> ApiClient::get_immediate_aliased_symbol(SnapshotHandle snapshot,
                                                                              ProjectHandle project,
                                                                              SymbolHandle symbol) const {
  return run(get_immediate_aliased_symbol_call(std::move(snapshot), std::move(project), std::move(symbol)));
}

// Answers with a type record instead of a symbol, so it can't go through
// call_symbol_property_call, whose result type is fixed.
ApiCall<std::optional<TypeResponse>> ApiClient::get_type_of_symbol_call(SnapshotHandle snapshot,
                                                                        ProjectHandle project, SymbolHandle symbol) {
  // The handles are read by reference while the JSON is built, so moving them here would gain
  // nothing.
  return plan<std::optional<TypeResponse>>("getTypeOfSymbol", symbol_params(snapshot, project, symbol));
}

Result<std::optional<TypeResponse>> ApiClient::get_type_of_symbol(SnapshotHandle snapshot, ProjectHandle project,
                                                                  SymbolHandle symbol) const {
  return run(get_type_of_symbol_call(std::move(snapshot), std::move(project), std::move(symbol)));
}

// Same params as get_type_of_symbol_call; the method name is the sole difference between the two
// requests.
ApiCall<std::optional<TypeResponse>> ApiClient::get_declared_type_of_symbol_call(SnapshotHandle snapshot,
                                                                                 ProjectHandle project,
                                                                                 SymbolHandle symbol) {
  return plan<std::optional<TypeResponse>>("getDeclaredTypeOfSymbol", symbol_params(snapshot, project, symbol));
}

Result<std::optional<TypeResponse>> ApiClient::get_declared_type_of_symbol(SnapshotHandle snapshot,
                                                                           ProjectHandle project,
                                                                           SymbolHandle symbol) const {
  return run(get_declared_type_of_symbol_call(std::move(snapshot), std::move(project), std::move(symbol)));
}

namespace {
// A module without exports answers null.
Result<std::vector<SymbolResponse>> exports_or_none(Result<std::optional<std::vector<SymbolResponse>>>&& exports) {
  // Errors go through untouched and must be tested first, since the value is read only on success.
  if (!exports.ok()) return std::move(exports).error();
  // After this step callers can't tell a null answer from an empty list: both give a vector of
  // size 0.
  if (!exports.value()) return std::vector<SymbolResponse>();
  return std::move(*exports.value());
}
}  // namespace

// The two template arguments are the type decoded from the answer and the type handed to the
// caller; exports_or_none turns the first into the second.
ApiCall<std::optional<std::vector<SymbolResponse>>, std::vector<SymbolResponse>> ApiClient::get_exports_of_module_call(
    SnapshotHandle snapshot, ProjectHandle project, SymbolHandle symbol) {
  SymbolProjectRequest request{std::move(snapshot), std::move(project), std::move(symbol)};
  // Planned as the optional list first, because plan yields a call without the conversion step;
  // its parts are then moved into the two-type call.
  auto planned = plan<std::optional<std::vector<SymbolResponse>>>("getExportsOfModule", request);
  // A plain function pointer is enough, as the conversion needs no captured state. Dropping it
  // would leave the null case to every caller.
  return {std::move(planned.method), std::move(planned.params), &exports_or_none};
}

Result<std::vector<SymbolResponse>> ApiClient::get_exports_of_module(SnapshotHandle snapshot, ProjectHandle project,
                                                                     SymbolHandle symbol) const {
  return run(get_exports_of_module_call(std::move(snapshot), std::move(project), std::move(symbol)));
}

// Sends its request directly through call, without a separate planner, so this file offers no way
// to plan it ahead. Entries may be empty one by one, as in the batch query by positions.
Result<std::vector<std::optional<TypeResponse>>> ApiClient::get_types_of_symbols(SnapshotHandle snapshot,
                                                                                 ProjectHandle project,
                                                                                 std::vector<SymbolHandle> symbols) const {
  SymbolBatchRequest request{std::move(snapshot), std::move(project), std::move(symbols)};
  return call<std::vector<std::optional<TypeResponse>>>("getTypesOfSymbols", request);
}

}  // namespace fenro
