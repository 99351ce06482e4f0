#pragma once
// Signatures completed with what the server may leave out of its reply (parameter symbols,
// type texts of the parameters and of the this-parameter, type-parameter defaults), and the
// choice among overloads of the one that fits a call's argument types best.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fenro_client/api/handles.h"
#include "fenro_client/api/responses.h"
#include "fenro_client/api/type_parameter_defaults.h"
#include "fenro_core/error.h"
#include "fenro_core/record.h"

namespace fenro {

class ApiClient;

namespace api_client {

// For each argument of a call, in order, the candidate type texts of that argument.
using ArgumentTypeTexts = std::vector<std::vector<std::string>>;

// The signatures of `kind` (the server's numbering) of a type, in the server's order, each
// completed in place: parameter symbols and the this-parameter symbol when missing, the
// type-parameter defaults read from the declaring source, and the type texts of parameters
// (and then of the this-parameter) when the server sent none. A failing request fails the whole
// list.
Result<std::vector<SignatureResponse>> get_signatures_of_type_with_parameter_texts(
    const ApiClient& client, const SnapshotHandle& snapshot, const ProjectHandle& project, const TypeHandle& type,
    std::int32_t kind, const SignatureSourceOverride* source);

// One list of type texts per symbol, all types asked in one "getTypesOfSymbols"; a symbol whose
// type is not in that answer is asked "getDeclaredTypeOfSymbol" alone.
Result<std::vector<std::vector<std::string>>> render_symbol_type_texts(const ApiClient& client,
                                                                       const SnapshotHandle& snapshot,
                                                                       const ProjectHandle& project,
                                                                       const std::vector<SymbolHandle>& symbols);

// The distinct trimmed texts of a type, or its "typeToString" text when it has none.
Result<std::vector<std::string>> render_type_texts(const ApiClient& client, const SnapshotHandle& snapshot,
                                                   const ProjectHandle& project, const TypeResponse& type);

// How well a signature's parameter type texts fit the arguments (higher is better):
// -|arguments - parameters|, then per argument, against the parameter at its index (the last one
// for arguments beyond it): -2 without texts there, +1 for a permissive any/unknown/never, +4
// when some argument text and parameter text contain one another (white space removed), else -1.
// Additions wrap around at 32 bits.
std::int32_t signature_fit_score(const SignatureResponse& signature, const ArgumentTypeTexts& arguments);

// The signature with the highest score, the later one on a tie; the only one without scoring;
// none for none.
const SignatureResponse* select_signature_for_argument_texts(const std::vector<SignatureResponse>& signatures,
                                                             const ArgumentTypeTexts& arguments);

// What "getCallSignatureFacts" answers: the chosen signature, the parameter texts expected at
// each argument, and false when every explicit type argument equals the default at its
// position (absent when that is not known).
struct CallSignatureFacts {
  std::vector<std::vector<std::string>> expected_argument_type_texts;
  std::optional<bool> explicit_type_arguments_required;
  std::optional<SignatureResponse> signature;

  static constexpr std::string_view kName = "CallSignatureFactsResponse";
  static constexpr auto kFields = std::make_tuple(
      record::defaulted("expectedArgumentTypeTexts", &CallSignatureFacts::expected_argument_type_texts).omit_if_empty(),
      record::optional("explicitTypeArgumentsRequired", &CallSignatureFacts::explicit_type_arguments_required),
      record::optional("signature", &CallSignatureFacts::signature));
};

// The facts of a call from its completed signatures, argument texts and explicit type
// argument texts.
CallSignatureFacts call_signature_facts(std::vector<SignatureResponse> signatures, const ArgumentTypeTexts& arguments,
                                        const std::vector<std::string>& explicit_type_arguments);

// The signatures of the type completed, then the facts of the call.
Result<CallSignatureFacts> get_call_signature_facts(const ApiClient& client, const SnapshotHandle& snapshot,
                                                    const ProjectHandle& project, const TypeHandle& type,
                                                    std::int32_t kind, const SignatureSourceOverride* source,
                                                    const ArgumentTypeTexts& arguments,
                                                    const std::vector<std::string>& explicit_type_arguments);

}  // namespace api_client
}  // namespace fenro
