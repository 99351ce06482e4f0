#pragma once
// The dispatcher behind "callJson" and "callJsonAsync": four method names are answered by the
// client class itself with composed queries, every other one goes to the server unchanged.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "fenro_client/api/client.h"
#include "fenro_core/error.h"
#include "fenro_core/record.h"

namespace fenro_node {

// The params of "getSignaturesOfType". In the array form all six elements must be there;
// "file" and "sourceText" may be null.
struct SignatureOfTypeParams {
  std::string snapshot;
  std::string project;
  std::string type;
  std::int32_t kind = 0;
  std::optional<std::string> file;
  std::optional<std::string> source_text;

  static constexpr std::string_view kName = "SignatureOfTypeParams";
  static constexpr auto kFields = std::make_tuple(fenro::record::required("snapshot", &SignatureOfTypeParams::snapshot),
                                                  fenro::record::required("project", &SignatureOfTypeParams::project),
                                                  fenro::record::required("type", &SignatureOfTypeParams::type),
                                                  fenro::record::required("kind", &SignatureOfTypeParams::kind),
                                                  fenro::record::optional("file", &SignatureOfTypeParams::file),
                                                  fenro::record::optional("sourceText", &SignatureOfTypeParams::source_text));
};

// The params of "getCallSignatureFacts": those of "getSignaturesOfType", then the type texts of
// each argument of the call and the texts of its explicit type arguments (6 to 8 elements in
// the array form).
struct CallSignatureFactsParams : SignatureOfTypeParams {
  std::vector<std::vector<std::string>> argument_type_texts;
  std::vector<std::string> explicit_type_argument_texts;

  static constexpr std::string_view kName = "CallSignatureFactsParams";
  static constexpr auto kFields = std::tuple_cat(
      SignatureOfTypeParams::kFields,
      std::make_tuple(
          fenro::record::defaulted("argumentTypeTexts", &CallSignatureFactsParams::argument_type_texts),
          fenro::record::defaulted("explicitTypeArgumentTexts", &CallSignatureFactsParams::explicit_type_argument_texts)));
};

namespace api_client {

// The client's own answer to one of the four methods it answers from several server requests.
using ComposedCall = fenro::Result<fenro::Json> (*)(const fenro::ApiClient& client, std::optional<fenro::Json> params);

// The composed answer for "getBaseTypes", "getTypesOfType", "getSignaturesOfType" and
// "getCallSignatureFacts" (exact names); nullptr for any other method, which goes to the
// server unchanged.
ComposedCall composed_call(std::string_view method) noexcept;

}  // namespace api_client
}  // namespace fenro_node
