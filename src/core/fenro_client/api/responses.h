#pragma once
// The records in which the API server describes types, symbols, signatures, projects, parsed
// configuration files and itself. Each is read from a JSON value (a JSON-RPC result) or from
// JSON text (a MessagePack payload) with the shared record rules, and written back as a JSON
// value with the same keys for JavaScript. Keys the server sends beyond these ("isThisType",
// "intrinsicName", "project", "parent", ...) are skipped.
//
// Reply shapes are the record machinery's own types:
//   one record                 record::from_value<TypeResponse>(...)
//   optional record            record::from_value<std::optional<TypeResponse>>(...)   null: none
//   list of optional records   record::from_value<std::vector<std::optional<TypeResponse>>>(...)
//   optional list of records   record::from_value<std::optional<std::vector<TypeResponse>>>(...)
//   list of records            record::from_value<std::vector<SignatureResponse>>(...)
// and the same with record::from_text for payload text.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fenro_client/api/handles.h"
#include "fenro_core/record.h"
#include "fenro_core/rpc.h"

namespace fenro {

// One type as the server describes it. Flags, element flags, fixed length, read-only mark and
// value pass through unchanged: their meaning is the server's.
struct TypeResponse {
  TypeHandle id;
  std::uint32_t flags = 0;
  std::optional<std::uint32_t> object_flags;
  std::optional<Json> value;  // null reads as absent
  std::optional<TypeHandle> target;
  std::vector<TypeHandle> type_parameters;
  std::vector<TypeHandle> outer_type_parameters;
  std::vector<TypeHandle> local_type_parameters;
  std::vector<std::uint32_t> element_flags;
  std::optional<std::int32_t> fixed_length;
  std::optional<bool> readonly;
  std::optional<TypeHandle> object_type;
  std::optional<TypeHandle> index_type;
  std::optional<TypeHandle> check_type;
  std::optional<TypeHandle> extends_type;
  std::optional<TypeHandle> base_type;
  std::optional<TypeHandle> subst_constraint;
  std::vector<std::string> texts;
  std::optional<SymbolHandle> symbol;

  static constexpr std::string_view kName = "TypeResponse";
  static constexpr auto kFields = std::make_tuple(
      record::required("id", &TypeResponse::id),                                       // 0
      record::required("flags", &TypeResponse::flags),                                 // 1
      record::optional("objectFlags", &TypeResponse::object_flags),                    // 2
      record::optional("value", &TypeResponse::value),                                 // 3
      record::optional("target", &TypeResponse::target),                               // 4
      record::defaulted("typeParameters", &TypeResponse::type_parameters),             // 5
      record::defaulted("outerTypeParameters", &TypeResponse::outer_type_parameters),  // 6
      record::defaulted("localTypeParameters", &TypeResponse::local_type_parameters),  // 7
      record::defaulted("elementFlags", &TypeResponse::element_flags),                 // 8
      record::optional("fixedLength", &TypeResponse::fixed_length),                    // 9
      record::optional("readonly", &TypeResponse::readonly),                           // 10
      record::optional("objectType", &TypeResponse::object_type),                      // 11
      record::optional("indexType", &TypeResponse::index_type),                        // 12
      record::optional("checkType", &TypeResponse::check_type),                        // 13
      record::optional("extendsType", &TypeResponse::extends_type),                    // 14
      record::optional("baseType", &TypeResponse::base_type),                          // 15
      record::optional("substConstraint", &TypeResponse::subst_constraint),            // 16
      record::defaulted("texts", &TypeResponse::texts),                                // 17
      record::optional("symbol", &TypeResponse::symbol));                              // 18
};

// One symbol: its handle, name, flags and check flags (carried as received) and the handles of
// its declaration nodes. Copies are deep.
struct SymbolResponse {
  SymbolHandle id;
  std::string name;
  std::uint32_t flags = 0;
  std::uint32_t check_flags = 0;
  std::vector<NodeHandle> declarations;
  std::optional<NodeHandle> value_declaration;

  static constexpr std::string_view kName = "SymbolResponse";
  static constexpr auto kFields =
      std::make_tuple(record::required("id", &SymbolResponse::id), record::required("name", &SymbolResponse::name),
                      record::required("flags", &SymbolResponse::flags),
                      record::required("checkFlags", &SymbolResponse::check_flags),
                      record::defaulted("declarations", &SymbolResponse::declarations),
                      record::optional("valueDeclaration", &SymbolResponse::value_declaration));
};

// One signature. The server sends the handles; the symbol records and the type texts are filled
// in by the client class for its composed answers. The four extra lists are written only when
// they hold something.
struct SignatureResponse {
  SignatureHandle id;
  std::uint32_t flags = 0;
  std::optional<NodeHandle> declaration;
  std::vector<TypeHandle> type_parameters;
  std::vector<SymbolHandle> parameters;
  std::vector<SymbolResponse> parameter_symbols;
  std::vector<std::vector<std::string>> parameter_type_texts;
  std::optional<SymbolHandle> this_parameter;
  std::optional<SymbolResponse> this_parameter_symbol;
  std::vector<std::string> this_parameter_type_texts;
  std::optional<SignatureHandle> target;
  std::vector<std::string> type_parameter_default_texts;

  static constexpr std::string_view kName = "SignatureResponse";
  static constexpr auto kFields = std::make_tuple(
      record::required("id", &SignatureResponse::id),                                                  // 0
      record::required("flags", &SignatureResponse::flags),                                            // 1
      record::optional("declaration", &SignatureResponse::declaration),                                // 2
      record::defaulted("typeParameters", &SignatureResponse::type_parameters),                        // 3
      record::defaulted("parameters", &SignatureResponse::parameters),                                 // 4
      record::defaulted("parameterSymbols", &SignatureResponse::parameter_symbols).omit_if_empty(),    // 5
      record::defaulted("parameterTypeTexts", &SignatureResponse::parameter_type_texts).omit_if_empty(),  // 6
      record::optional("thisParameter", &SignatureResponse::this_parameter),                           // 7
      record::optional("thisParameterSymbol", &SignatureResponse::this_parameter_symbol),              // 8
      record::defaulted("thisParameterTypeTexts", &SignatureResponse::this_parameter_type_texts).omit_if_empty(),  // 9
      record::optional("target", &SignatureResponse::target),                                          // 10
      record::defaulted("typeParameterDefaultTexts", &SignatureResponse::type_parameter_default_texts)
          .omit_if_empty());                                                                           // 11
};

// One project of a snapshot; compiler options are kept as the server sent them, null included.
struct ProjectResponse {
  ProjectHandle id;
  std::string config_file_name;
  Json compiler_options;
  std::vector<std::string> root_files;

  static constexpr std::string_view kName = "ProjectResponse";
  static constexpr auto kFields =
      std::make_tuple(record::required("id", &ProjectResponse::id),
                      record::required("configFileName", &ProjectResponse::config_file_name),
                      record::required("compilerOptions", &ProjectResponse::compiler_options),
                      record::required("rootFiles", &ProjectResponse::root_files));
};

// The reply of "parseConfigFile". "options" keeps null; "raw" reads null as absent and may be
// missing from the end of the array form.
struct ConfigResponse {
  Json options;
  std::vector<std::string> file_names;
  std::optional<Json> raw;

  static constexpr std::string_view kName = "ConfigResponse";
  static constexpr auto kFields = std::make_tuple(record::required("options", &ConfigResponse::options),
                                                  record::required("fileNames", &ConfigResponse::file_names),
                                                  record::optional_with_default("raw", &ConfigResponse::raw));
};

// The reply of the "initialize" handshake.
struct InitializeResponse {
  bool use_case_sensitive_file_names = false;
  std::string current_directory;

  static constexpr std::string_view kName = "InitializeResponse";
  static constexpr auto kFields =
      std::make_tuple(record::required("useCaseSensitiveFileNames", &InitializeResponse::use_case_sensitive_file_names),
                      record::required("currentDirectory", &InitializeResponse::current_directory));
};

}  // namespace fenro
