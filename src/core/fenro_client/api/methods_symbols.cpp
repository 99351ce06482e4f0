// Symbol queries: one typed request each.
#include "fenro_client/api/client.h"
#include "fenro_client/api/requests_symbols.h"

namespace fenro {

namespace {
// The params of the two type-of-symbol requests, built directly as a JSON object of texts and
// rewritten like any record on the way out.
Json symbol_params(const SnapshotHandle& snapshot, const ProjectHandle& project, const SymbolHandle& symbol) {
  Json params(Json::value_t::object);
  params["snapshot"] = record::to_value(snapshot);
  params["project"] = record::to_value(project);
  params["symbol"] = record::to_value(symbol);
  return params;
}
}  // namespace

Result<std::optional<SymbolResponse>> ApiClient::get_symbol_at_position(SnapshotHandle snapshot,
                                                                        ProjectHandle project, std::string file,
                                                                        std::uint32_t position) const {
  SymbolAtPositionRequest request{std::move(snapshot), std::move(project),
                                  DocumentIdentifier::file_name(std::move(file)), position};
  return call_optional<SymbolResponse>("getSymbolAtPosition", request);
}

Result<std::vector<std::optional<SymbolResponse>>> ApiClient::get_symbols_at_positions(
    SnapshotHandle snapshot, ProjectHandle project, std::string file, std::vector<std::uint32_t> positions) const {
  PositionBatchRequest request{std::move(snapshot), std::move(project),
                               DocumentIdentifier::file_name(std::move(file)), std::move(positions)};
  return call<std::vector<std::optional<SymbolResponse>>>("getSymbolsAtPositions", request);
}

Result<std::optional<SymbolResponse>> ApiClient::call_symbol_property(std::string_view method,
                                                                      SnapshotHandle snapshot,
                                                                      ProjectHandle project,
                                                                      SymbolHandle symbol) const {
  SymbolProjectRequest request{std::move(snapshot), std::move(project), std::move(symbol)};
  return call_optional<SymbolResponse>(method, request);
}

Result<std::optional<SymbolResponse>> ApiClient::get_aliased_symbol(SnapshotHandle snapshot, ProjectHandle project,
                                                                    SymbolHandle symbol) const {
  return call_symbol_property("getAliasedSymbol", std::move(snapshot), std::move(project), std::move(symbol));
}

Result<std::optional<SymbolResponse>> ApiClient::get_immediate_aliased_symbol(SnapshotHandle snapshot,
                                                                              ProjectHandle project,
                                                                              SymbolHandle symbol) const {
  return call_symbol_property("getImmediateAliasedSymbol", std::move(snapshot), std::move(project),
                              std::move(symbol));
}

Result<std::optional<TypeResponse>> ApiClient::get_type_of_symbol(SnapshotHandle snapshot, ProjectHandle project,
                                                                  SymbolHandle symbol) const {
  return call_optional<TypeResponse>("getTypeOfSymbol", symbol_params(snapshot, project, symbol));
}

Result<std::optional<TypeResponse>> ApiClient::get_declared_type_of_symbol(SnapshotHandle snapshot,
                                                                           ProjectHandle project,
                                                                           SymbolHandle symbol) const {
  return call_optional<TypeResponse>("getDeclaredTypeOfSymbol", symbol_params(snapshot, project, symbol));
}

Result<std::vector<SymbolResponse>> ApiClient::get_exports_of_module(SnapshotHandle snapshot, ProjectHandle project,
                                                                     SymbolHandle symbol) const {
  SymbolProjectRequest request{std::move(snapshot), std::move(project), std::move(symbol)};
  FENRO_TRY(auto exports, call<std::optional<std::vector<SymbolResponse>>>("getExportsOfModule", request));
  if (!exports) return std::vector<SymbolResponse>();
  return std::move(*exports);
}

Result<std::vector<std::optional<TypeResponse>>> ApiClient::get_types_of_symbols(SnapshotHandle snapshot,
                                                                                 ProjectHandle project,
                                                                                 std::vector<SymbolHandle> symbols) const {
  SymbolBatchRequest request{std::move(snapshot), std::move(project), std::move(symbols)};
  return call<std::vector<std::optional<TypeResponse>>>("getTypesOfSymbols", request);
}

}  // namespace fenro
