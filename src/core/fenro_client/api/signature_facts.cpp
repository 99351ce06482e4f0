/*
 * Gathers what is needed to judge one call: it asks the server for the signatures of a type, fills
 * the gaps in each, scores them against the argument texts and reports on the winner.
 * get_call_signature_facts runs that path end to end; the scoring and the facts work on texts
 * alone and send no request. Scoring reads only the parameter type texts, so completion has to
 * come first. No state is kept between calls, and errors go back to the caller at once, except for
 * stale handles met while looking up the types of symbols.
 */
#include "fenro_client/api/signature_facts.h"

#include "fenro_client/api/client.h"
#include "fenro_client/api/requests_symbols.h"
#include "fenro_client/api/source_scan.h"
#include "fenro_core/utils/split.h"

namespace fenro::api_client {

namespace {

Result<std::vector<SymbolResponse>> parameters_of_signature(const ApiClient& client, const SnapshotHandle& snapshot,
                                                            const ProjectHandle& project,
                                                            const SignatureHandle& signature) {
  SignatureOnlyRequest request{snapshot, project, signature};
  FENRO_TRY(auto symbols, client.call<std::optional<std::vector<SymbolResponse>>>("getParametersOfSignature", request));
  // A reply without a value counts as no parameters, not as an error.
  if (!symbols) return std::vector<SymbolResponse>();
  return std::move(*symbols);
}

Result<std::optional<SymbolResponse>> this_parameter_of_signature(const ApiClient& client,
                                                                  const SnapshotHandle& snapshot,
                                                                  const ProjectHandle& project,
                                                                  const SignatureHandle& signature) {
  SignatureOnlyRequest request{snapshot, project, signature};
  return client.call_optional<SymbolResponse>("getThisParameterOfSignature", request);
}

// Each of the first three steps runs only when its field is empty while the matching handles are
// present, which saves requests that could bring nothing. The steps write straight into
// `signature`, so a failure midway leaves the earlier fields filled in.
Status complete_signature(const ApiClient& client, const SnapshotHandle& snapshot, const ProjectHandle& project,
                          SignatureResponse& signature, const SignatureSourceOverride* source) {
  if (signature.parameter_symbols.empty() && !signature.parameters.empty()) {
    FENRO_TRY(signature.parameter_symbols, parameters_of_signature(client, snapshot, project, signature.id));
  }
  if (!signature.this_parameter_symbol && signature.this_parameter) {
    FENRO_TRY(signature.this_parameter_symbol, this_parameter_of_signature(client, snapshot, project, signature.id));
  }
  if (signature.type_parameter_default_texts.empty() && !signature.type_parameters.empty()) {
    FENRO_TRY(signature.type_parameter_default_texts,
              type_parameter_default_texts_for_signature(client, snapshot, project, signature, source));
  }
  // Parameters need no check here: without any, render_symbol_type_texts returns an empty list and
  // sends no request, and the this-parameter below still gets its texts.
  if (signature.parameter_type_texts.empty()) {
    FENRO_TRY(signature.parameter_type_texts, render_symbol_type_texts(client, snapshot, project, signature.parameters));
    // Only when the server sent no parameter texts: then it sent no this-parameter texts either.
    if (signature.this_parameter) {
      FENRO_TRY(auto texts, render_symbol_type_texts(client, snapshot, project, {*signature.this_parameter}));
      // One symbol in gives exactly one list out, so front() exists, though that list may itself
      // be empty after a stale handle.
      signature.this_parameter_type_texts = std::move(texts.front());
    }
  }
  return {};
}

// Compares the whole text, so `any` counts but `any[]` does not. Expects text that has been
// through normalize_type_text.
bool is_permissive(std::string_view normalized) {
  return normalized == "any" || normalized == "unknown" || normalized == "never";
}

// Narrows a count to 32 bits for the score, which is kept unsigned because signed overflow would
// be undefined behaviour.
std::uint32_t wrap(std::size_t n) { return static_cast<std::uint32_t>(n); }

}  // namespace

Result<std::vector<SignatureResponse>> get_signatures_of_type_with_parameter_texts(
    const ApiClient& client, const SnapshotHandle& snapshot, const ProjectHandle& project, const TypeHandle& type,
    std::int32_t kind, const SignatureSourceOverride* source) {
  FENRO_TRY(std::vector<SignatureResponse> signatures, client.get_signatures_of_type(snapshot, project, type, kind));
  for (SignatureResponse& signature : signatures) {
    FENRO_TRY_STATUS(complete_signature(client, snapshot, project, signature, source));
  }
  return signatures;
}

// The result has one entry per symbol at the same index; signature_fit_score relies on this to
// match arguments to parameters by position.
Result<std::vector<std::vector<std::string>>> render_symbol_type_texts(const ApiClient& client,
                                                                       const SnapshotHandle& snapshot,
                                                                       const ProjectHandle& project,
                                                                       const std::vector<SymbolHandle>& symbols) {
  std::vector<std::vector<std::string>> out;
  if (symbols.empty()) return out;
  std::vector<std::optional<TypeResponse>> types(symbols.size());
  auto batch = client.get_types_of_symbols(snapshot, project, symbols);
  if (!batch.ok()) {
    // After a stale-handle error `types` stays unset, and each symbol is asked for alone below. An
    // answer of a different length is dropped in the same way, since its entries could not be
    // matched to symbols by index.
    if (!ApiClient::is_stale_handle_error(batch.error())) return std::move(batch).error();
  } else if (batch->size() == symbols.size()) {
    types = std::move(batch).value();
  }
  out.reserve(symbols.size());
  for (std::size_t i = 0; i < symbols.size(); ++i) {
    if (!types[i]) {
      auto declared = client.get_declared_type_of_symbol(snapshot, project, symbols[i]);
      if (!declared.ok()) {
        if (!ApiClient::is_stale_handle_error(declared.error())) return std::move(declared).error();
      } else {
        types[i] = std::move(declared).value();
      }
      if (!types[i]) {
        // An empty list keeps the later entries at their index; signature_fit_score counts it as
        // -2.
        out.emplace_back();
        continue;
      }
    }
    FENRO_TRY(auto texts, render_type_texts(client, snapshot, project, *types[i]));
    out.push_back(std::move(texts));
  }
  return out;
}

Result<std::vector<std::string>> render_type_texts(const ApiClient& client, const SnapshotHandle& snapshot,
                                                   const ProjectHandle& project, const TypeResponse& type) {
  std::vector<std::string> out;
  out.reserve(type.texts.size() + 1);
  for (const std::string& text : type.texts) push_unique_text(out, text);
  // The extra request is made only when nothing was kept from the texts in the reply.
  if (out.empty()) {
    FENRO_TRY(std::string text, client.type_to_string(snapshot, project, type.id, std::nullopt, std::nullopt));
    push_unique_text(out, text);
  }
  return out;
}

// For example, one argument `string` against two parameters `string | undefined` and `number`
// gives -1 for the difference in length and +4 for the first parameter, 3 in all; the second
// parameter is not looked at.
std::int32_t signature_fit_score(const SignatureResponse& signature, const ArgumentTypeTexts& arguments) {
  const auto& parameters = signature.parameter_type_texts;
  const std::size_t n = arguments.size(), k = parameters.size();
  // The smaller size is taken from the larger because both are unsigned. With 2 arguments and 1
  // parameter the score starts at 0u - 1, which the cast at the end turns into -1.
  std::uint32_t score = 0u - wrap(n > k ? n - k : k - n);
  for (std::size_t i = 0; i < n; ++i) {
    // The test for k == 0 must come first: k - 1 would wrap around and there would be no element
    // to read.
    if (k == 0 || parameters[std::min(i, k - 1)].empty()) {
      score -= 2;
      continue;
    }
    const std::vector<std::string>& texts = parameters[std::min(i, k - 1)];
    std::vector<std::string> normalized;
    normalized.reserve(texts.size());
    bool permissive = false;
    for (const std::string& text : texts) {
      normalized.push_back(normalize_type_text(text));
      permissive = permissive || is_permissive(normalized.back());
    }
    // One permissive text settles the whole parameter before any comparison, so even an argument
    // `any` against `any` earns 1, and a signature with a textual match, at 4, ranks above it.
    if (permissive) {
      score += 1;
      continue;
    }
    // One matching pair is enough. Containment is tested both ways, so `string` fits
    // `string|undefined` and the reverse; an argument without texts fits nothing and costs 1.
    bool fits = false;
    for (const std::string& argument : arguments[i]) {
      std::string a = normalize_type_text(argument);
      for (const std::string& p : normalized) {
        if (a == p || p.find(a) != std::string::npos || a.find(p) != std::string::npos) {
          fits = true;
          break;
        }
      }
      if (fits) break;
    }
    score += fits ? 4u : static_cast<std::uint32_t>(-1);
  }
  return static_cast<std::int32_t>(score);
}

// The result points into `signatures`, so it is valid only while that vector lives and is not
// resized.
const SignatureResponse* select_signature_for_argument_texts(const std::vector<SignatureResponse>& signatures,
                                                             const ArgumentTypeTexts& arguments) {
  if (signatures.empty()) return nullptr;
  if (signatures.size() == 1) return &signatures.front();
  const SignatureResponse* best = nullptr;
  std::int32_t best_score = 0;
  for (const SignatureResponse& signature : signatures) {
    std::int32_t score = signature_fit_score(signature, arguments);
    // The null test lets the first signature in even when its score, say -3, is below the initial
    // 0.
    if (!best || score >= best_score) {
      best = &signature;
      best_score = score;
    }
  }
  return best;
}

CallSignatureFacts call_signature_facts(std::vector<SignatureResponse> signatures, const ArgumentTypeTexts& arguments,
                                        const std::vector<std::string>& explicit_type_arguments) {
  CallSignatureFacts facts;
  const SignatureResponse* chosen = select_signature_for_argument_texts(signatures, arguments);
  if (!chosen) return facts;
  const auto& parameters = chosen->parameter_type_texts;
  if (!parameters.empty()) {
    for (std::size_t i = 0; i < arguments.size(); ++i) {
      // Arguments past the last parameter repeat its texts: 3 arguments against 2 parameters take
      // the entries 0, 1 and 1.
      facts.expected_argument_type_texts.push_back(parameters[std::min(i, parameters.size() - 1)]);
    }
  }
  const auto& defaults = chosen->type_parameter_default_texts;
  if (!explicit_type_arguments.empty() && !defaults.empty()) {
    // The end of the explicit arguments is tested first, so surplus defaults do no harm: `string`
    // against the defaults `string` and `number` yields false. With more arguments than defaults,
    // a blank default or a differing text, the loop stops and the field stays absent; it is never
    // set to true.
    for (std::size_t i = 0;; ++i) {
      if (i == explicit_type_arguments.size()) {
        facts.explicit_type_arguments_required = false;
        break;
      }
      if (i == defaults.size() || split::trim(defaults[i]).empty() ||
          normalize_type_text(defaults[i]) != normalize_type_text(explicit_type_arguments[i])) {
        break;
      }
    }
  }
  // `chosen` is const, so its index is used to reach the element that can be moved from.
  // `parameters` and `defaults` refer into that element and must not be read after this.
  facts.signature = std::move(signatures[static_cast<std::size_t>(chosen - signatures.data())]);
  return facts;
}

Result<CallSignatureFacts> get_call_signature_facts(const ApiClient& client, const SnapshotHandle& snapshot,
                                                    const ProjectHandle& project, const TypeHandle& type,
                                                    std::int32_t kind, const SignatureSourceOverride* source,
                                                    const ArgumentTypeTexts& arguments,
                                                    const std::vector<std::string>& explicit_type_arguments) {
  FENRO_TRY(auto signatures, get_signatures_of_type_with_parameter_texts(client, snapshot, project, type, kind, source));
  return call_signature_facts(std::move(signatures), arguments, explicit_type_arguments);
}

}  // namespace fenro::api_client
