/*
 * Answers four API methods by decoding their JSON params into a record, running a query of the
 * client and encoding the result as JSON again. The lookup at the end maps a method name to its
 * handler or to nullptr, and its caller then invokes the handler with the client and the params.
 * The handlers share one shape, so they fit the same function pointer type, and they keep no state
 * between calls. Snapshot, project and type arrive as strings and are made into handles just
 * before the query.
 */
#include "fenro_node/call_json.h"

#include "fenro_client/api/signature_facts.h"
#include "fenro_node/api_client_records.h"
#include "fenro_node/util.h"

namespace fenro_node::api_client {

namespace {

using fenro::Json;
using fenro::ProjectHandle;
using fenro::SnapshotHandle;
using fenro::TypeHandle;
using fenro::api_client::SignatureSourceOverride;

// A source override only when both the file and its text are given.
std::optional<SignatureSourceOverride> source_override(SignatureOfTypeParams& p) {
  // A file without text, or text without a file, counts as no override and raises no error.
  if (!p.file || !p.source_text) return std::nullopt;
  // The strings are moved out of the params, so a handler calls this once and must not read file
  // or source_text afterwards.
  return SignatureSourceOverride{std::move(*p.file), std::move(*p.source_text)};
}

// Params that were left out give an error naming the method, such as "getBaseTypes requires
// params". Otherwise the JSON is moved into the decoder, so the caller's params are used up.
template <class P>
fenro::Result<P> read_params(std::string_view method, std::optional<Json>& params) {
  if (!params) return fenro::FenroError::json(std::string(method) + " requires params");
  return util::from_value<P>(std::move(*params));
}

fenro::Result<Json> get_base_types(const fenro::ApiClient& client, std::optional<Json> params) {
  FENRO_TRY(auto p, read_params<TypeProjectParams>("getBaseTypes", params));
  FENRO_TRY(auto types, client.get_base_types_with_texts(SnapshotHandle::from(p.snapshot), ProjectHandle::from(p.project),
                                                         TypeHandle::from(p.type), std::move(p.texts)));
  return util::to_value(types);
}

// Decodes the same record as getBaseTypes but does not pass its texts on to the query.
fenro::Result<Json> get_types_of_type(const fenro::ApiClient& client, std::optional<Json> params) {
  FENRO_TRY(auto p, read_params<TypeProjectParams>("getTypesOfType", params));
  FENRO_TRY(auto types, client.get_types_of_type_in_project(SnapshotHandle::from(p.snapshot),
                                                            ProjectHandle::from(p.project), TypeHandle::from(p.type)));
  return util::to_value(types);
}

fenro::Result<Json> get_signatures_of_type(const fenro::ApiClient& client, std::optional<Json> params) {
  FENRO_TRY(auto p, read_params<SignatureOfTypeParams>("getSignaturesOfType", params));
  std::optional<SignatureSourceOverride> source = source_override(p);
  // The override goes in as a pointer, null when there is none. It points into the local optional
  // above, which therefore has to stay alive until the call returns.
  FENRO_TRY(auto signatures, fenro::api_client::get_signatures_of_type_with_parameter_texts(
                                 client, SnapshotHandle::from(p.snapshot), ProjectHandle::from(p.project),
                                 TypeHandle::from(p.type), p.kind, source ? &*source : nullptr));
  return util::to_value(signatures);
}

fenro::Result<Json> get_call_signature_facts(const fenro::ApiClient& client, std::optional<Json> params) {
  FENRO_TRY(auto p, read_params<CallSignatureFactsParams>("getCallSignatureFacts", params));
  // The params record derives from that of getSignaturesOfType, so the same helper takes it by its
  // base. It moves out only the file and its text; the argument and type argument texts are still
  // whole for the query below.
  std::optional<SignatureSourceOverride> source = source_override(p);
  FENRO_TRY(auto facts, fenro::api_client::get_call_signature_facts(
                            client, SnapshotHandle::from(p.snapshot), ProjectHandle::from(p.project),
                            TypeHandle::from(p.type), p.kind, source ? &*source : nullptr, p.argument_type_texts,
                            p.explicit_type_argument_texts));
  return util::to_value(facts);
}

}  // namespace

// The match is exact and case-sensitive, and a name of a fitting length but other letters leaves
// the switch and gives nullptr. "getTypesOfType" has 14 characters and is compared only in case
// 14. A new method needs a label equal to its name's length, or a second test within the case if
// that length is already taken.
ComposedCall composed_call(std::string_view method) noexcept {
  // The four names differ in length, so the length picks the one candidate.
  switch (method.size()) {
    case 12:
      if (method == "getBaseTypes") return &get_base_types;
      break;
    case 14:
      if (method == "getTypesOfType") return &get_types_of_type;
      break;
    case 19:
      if (method == "getSignaturesOfType") return &get_signatures_of_type;
      break;
    case 21:
      if (method == "getCallSignatureFacts") return &get_call_signature_facts;
      break;
    default: break;
  }
  return nullptr;
}

}  // namespace fenro_node::api_client
