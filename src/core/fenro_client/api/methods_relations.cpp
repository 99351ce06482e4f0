// Type relations, base types and type arguments, with their fallbacks from type texts.
#include "fenro_client/api/methods_relations.h"

#include "fenro_client/api/client.h"
#include "fenro_client/api/requests_types.h"
#include "fenro_core/fast.h"
#include "fenro_core/utils/split.h"

namespace fenro {

namespace methods_relations {

// Makes a type reply locally, with no server call. Prefix "42", index 1 and text "string" give the
// id "synthetic-type-argument:42:1:string"; the index keeps two parts with equal text apart. Such
// an id is not decimal, so the params encoding leaves it a string.
TypeResponse synthetic_type_response(std::string_view prefix, std::uint64_t index, std::string text) {
  TypeResponse out{};
  out.id = TypeHandle::from(fast::format("synthetic-type-argument:{}:{}:{}", prefix, index, std::string_view(text)).view());
  out.flags = 0;
  // Moved only now, because the id above is formatted from a view of this string.
  out.texts.push_back(std::move(text));
  return out;
}

namespace {
std::vector<TypeResponse> synthetic_parts(std::string_view prefix, const split::PieceList& parts) {
  std::vector<TypeResponse> out;
  out.reserve(parts.size());
  for (std::size_t i = 0; i < parts.size(); ++i) out.push_back(synthetic_type_response(prefix, i, std::string(parts[i])));
  return out;
}
}  // namespace

// The first text that splits into more than one part supplies the whole result, and later texts
// are not looked at: of "A", "B & C" and "D & E" only the second is used.
std::vector<TypeResponse> fallback_intersection_parts_from_type_texts(std::string_view prefix,
                                                                       const std::vector<std::string>& texts) {
  for (const std::string& text : texts) {
    split::PieceList parts = split::split_refs(text, '&');
    if (parts.size() > 1) return synthetic_parts(prefix, parts);
  }
  return {};
}

std::vector<TypeResponse> type_arguments_from_text(std::string_view prefix, std::string_view text) {
  std::string_view inner = generic_argument_text(text);
  // No argument text means no arguments. Past this point a single piece is kept, unlike in the
  // intersection split, because one type argument is a complete answer.
  if (inner.empty()) return {};
  return synthetic_parts(prefix, split::split_refs(inner, ','));
}

}  // namespace methods_relations

namespace {

// Decides which failures count as "no answer", letting a lookup go on to its next source. Any
// other error is handed to the caller.
bool tolerated(const FenroError& error) {
  return ApiClient::is_stale_handle_error(error) || ApiClient::is_protocol_panic_error(error);
}

TypeProjectRequest type_project(const SnapshotHandle& snapshot, const ProjectHandle& project, const TypeHandle& type) {
  return TypeProjectRequest{snapshot, project, type};
}

// A list reply where null and a tolerated error both mean "none".
Result<std::vector<TypeResponse>> list_or_empty(Result<std::optional<std::vector<TypeResponse>>> reply) {
  if (!reply.ok()) {
    if (tolerated(reply.error())) return std::vector<TypeResponse>();
    return std::move(reply).error();
  }
  if (!reply.value()) return std::vector<TypeResponse>();
  return std::move(*reply.value());
}

}  // namespace

// A type without bases and a stale handle look alike to the caller: both give an empty list, which
// get_base_types_with_texts takes as the cue to try its next step.
Result<std::vector<TypeResponse>> ApiClient::get_base_types_direct(SnapshotHandle snapshot, ProjectHandle project,
                                                                   TypeHandle type) const {
  return list_or_empty(call<std::optional<std::vector<TypeResponse>>>("getBaseTypes",
                                                                      type_project(snapshot, project, type)));
}

Result<std::vector<TypeResponse>> ApiClient::get_types_of_type_in_project(SnapshotHandle snapshot,
                                                                          ProjectHandle project,
                                                                          TypeHandle type) const {
  return list_or_empty(call<std::optional<std::vector<TypeResponse>>>("getTypesOfType",
                                                                      type_project(snapshot, project, type)));
}

Result<std::optional<TypeResponse>> ApiClient::get_target_of_type_or_none(SnapshotHandle snapshot,
                                                                          ProjectHandle project,
                                                                          TypeHandle type) const {
  auto reply = call_optional<TypeResponse>("getTargetOfType", type_project(snapshot, project, type));
  if (!reply.ok() && tolerated(reply.error())) return std::optional<TypeResponse>();
  return reply;
}

Result<std::optional<TypeResponse>> ApiClient::get_constraint_of_type(SnapshotHandle snapshot, ProjectHandle project,
                                                                      TypeHandle type) const {
  FENRO_TRY(std::optional<TypeResponse> constraint,
            call_optional<TypeResponse>("getConstraintOfTypeParameter", type_project(snapshot, project, type)));
  // The general constraint is asked for only when the type parameter query succeeds with null.
  if (constraint) return constraint;
  auto reply = call_optional<TypeResponse>("getConstraintOfType", type_project(snapshot, project, type));
  if (!reply.ok() && tolerated(reply.error())) return std::optional<TypeResponse>();
  return reply;
}

Result<std::vector<SignatureResponse>> ApiClient::get_signatures_of_type_or_empty(SnapshotHandle snapshot,
                                                                                  ProjectHandle project,
                                                                                  TypeHandle type,
                                                                                  std::int32_t kind) const {
  auto reply = get_signatures_of_type(std::move(snapshot), std::move(project), std::move(type), kind);
  if (!reply.ok() && tolerated(reply.error())) return std::vector<SignatureResponse>();
  return reply;
}

// Tolerated errors are not filtered here; get_base_types_with_texts does that itself, so that it
// can skip one signature and keep the rest.
Result<std::optional<TypeResponse>> ApiClient::get_return_type_of_signature(SnapshotHandle snapshot,
                                                                            ProjectHandle project,
                                                                            SignatureHandle signature) const {
  SignatureOnlyRequest request{std::move(snapshot), std::move(project), std::move(signature)};
  return call_optional<TypeResponse>("getReturnTypeOfSignature", request);
}

Result<std::vector<TypeResponse>> ApiClient::intersection_parts_from_type_text(SnapshotHandle snapshot,
                                                                               ProjectHandle project,
                                                                               TypeHandle type) const {
  // The handles are passed without moving, since type is needed again below as the id prefix.
  auto text = type_to_string(snapshot, project, type, std::nullopt, std::nullopt);
  if (!text.ok()) {
    if (tolerated(text.error())) return std::vector<TypeResponse>();
    return std::move(text).error();
  }
  split::PieceList parts = split::split_refs(*text, '&');
  // A single part is the type itself, not an intersection, and returning it would list the type as
  // its own base.
  if (parts.size() <= 1) return std::vector<TypeResponse>();
  std::vector<TypeResponse> out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    out.push_back(methods_relations::synthetic_type_response(type.text(), i, std::string(parts[i])));
  }
  return out;
}

// Tries its sources in a fixed order, server relations first and split texts last. The first step
// with a non-empty result ends the search, so results of different steps are never mixed.
// Tolerated errors only make a step come up empty, while any other error ends the whole search.
// The texts argument matters only in the last step, and the result is empty when that fails too.
Result<std::vector<TypeResponse>> ApiClient::get_base_types_with_texts(SnapshotHandle snapshot, ProjectHandle project,
                                                                       TypeHandle type,
                                                                       std::vector<std::string> texts) const {
  // 1. Direct base types.
  FENRO_TRY(auto direct, get_base_types_direct(snapshot, project, type));
  if (!direct.empty()) return direct;

  // 2. The bases of the target type.
  FENRO_TRY(auto target, get_target_of_type_or_none(snapshot, project, type));
  // A target equal to the type would only repeat the query of step 1.
  if (target && target->id != type) {
    FENRO_TRY(auto bases, get_base_types_direct(snapshot, project, target->id));
    if (!bases.empty()) return bases;
  }

  // 3. What the construct signatures return.
  FENRO_TRY(auto signatures, get_signatures_of_type_or_empty(snapshot, project, type, 1));
  std::vector<TypeResponse> collected;
  for (const SignatureResponse& signature : signatures) {
    auto returned = get_return_type_of_signature(snapshot, project, signature.id);
    if (!returned.ok()) {
      // One signature with a stale handle must not cost the results of the others.
      if (tolerated(returned.error())) continue;
      return std::move(returned).error();
    }
    // A signature that returns the type itself adds nothing, because that type's own bases were
    // already asked for in step 1.
    if (!returned.value() || returned.value()->id == type) continue;
    // Borrowed from returned, which therefore must not be moved from or reassigned before the last
    // lookup with result_id.
    const TypeHandle& result_id = returned.value()->id;
    FENRO_TRY(auto bases, get_base_types_direct(snapshot, project, result_id));
    // Each return type goes through a short form of the outer search: its own bases, then those of
    // its target, then its constituents. Each is tried only if the one before gave nothing.
    if (bases.empty()) {
      FENRO_TRY(auto result_target, get_target_of_type_or_none(snapshot, project, result_id));
      if (result_target && result_target->id != result_id) {
        FENRO_TRY(bases, get_base_types_direct(snapshot, project, result_target->id));
      }
    }
    if (bases.empty()) {
      FENRO_TRY(bases, get_types_of_type_in_project(snapshot, project, result_id));
    }
    for (TypeResponse& base : bases) {
      bool seen = false;
      // Bases shared by several signatures are kept once, by id, at their first place: 5, 7 from
      // one signature and 7, 9 from the next give 5, 7, 9.
      for (const TypeResponse& kept : collected) seen = seen || kept.id == base.id;
      if (!seen) collected.push_back(std::move(base));
    }
  }
  if (!collected.empty()) return collected;

  // 4. Constituents.
  FENRO_TRY(auto constituents, get_types_of_type_in_project(snapshot, project, type));
  if (!constituents.empty()) return constituents;

  // 5. The type's own text, split at top-level "&".
  FENRO_TRY(auto parts, intersection_parts_from_type_text(snapshot, project, type));
  if (!parts.empty()) return parts;

  // 6. The caller's texts.
  return methods_relations::fallback_intersection_parts_from_type_texts(type.text(), texts);
}

// ---- Type arguments ----

Result<std::vector<TypeResponse>> ApiClient::get_type_arguments(SnapshotHandle snapshot, ProjectHandle project,
                                                                TypeHandle type) const {
  auto reply = call<std::optional<std::vector<TypeResponse>>>("getTypeArguments", type_project(snapshot, project, type));
  if (!reply.ok()) {
    if (!tolerated(reply.error())) return std::move(reply).error();
  } else if (reply.value() && !reply.value()->empty()) {
    // The server's arguments are not returned as they are; each may first be exchanged for the
    // type of its symbol.
    return structural_type_arguments_from_symbols(std::move(snapshot), std::move(project),
                                                  std::move(*reply.value()));
  }
  // Reached after a tolerated error, a null reply or an empty list. The handles are still intact,
  // because the branch that moves snapshot and project returns.
  return fallback_type_arguments_from_text(std::move(snapshot), std::move(project), std::move(type));
}

// The result has the same length and order as the arguments, since each pass pushes exactly one
// entry or returns an error. An error that is not tolerated discards the entries gathered so far.
Result<std::vector<TypeResponse>> ApiClient::structural_type_arguments_from_symbols(
    SnapshotHandle snapshot, ProjectHandle project, std::vector<TypeResponse> arguments) const {
  std::vector<TypeResponse> out;
  out.reserve(arguments.size());
  for (TypeResponse& argument : arguments) {
    if (!argument.symbol) {
      out.push_back(std::move(argument));
      continue;
    }
    FENRO_TRY(auto declared, symbol_type_or_none(snapshot, project, *argument.symbol));
    if (!declared) {
      out.push_back(std::move(argument));
      continue;
    }
    FENRO_TRY(bool same, same_type_text(snapshot, project, argument, *declared));
    // The symbol's type replaces the argument only when both have the same text. An argument shown
    // as "Box<string>" whose symbol's type reads "Box<T>" is kept, as the exchange would lose the
    // string.
    out.push_back(same ? std::move(*declared) : std::move(argument));
  }
  return out;
}

// Prefers the declared type and asks for the symbol's plain type only when the first query
// succeeds with null. A tolerated error in the first query gives none at once, without the second
// call.
Result<std::optional<TypeResponse>> ApiClient::symbol_type_or_none(SnapshotHandle snapshot, ProjectHandle project,
                                                                   SymbolHandle symbol) const {
  auto declared = get_declared_type_of_symbol(snapshot, project, symbol);
  if (!declared.ok()) {
    if (tolerated(declared.error())) return std::optional<TypeResponse>();
    return std::move(declared).error();
  }
  if (declared.value()) return declared;
  // This is the last use of the handles, so they can be moved; the first query had to leave them
  // intact.
  return type_of_symbol_or_none(std::move(snapshot), std::move(project), std::move(symbol));
}

Result<std::optional<TypeResponse>> ApiClient::type_of_symbol_or_none(SnapshotHandle snapshot, ProjectHandle project,
                                                                      SymbolHandle symbol) const {
  auto reply = get_type_of_symbol(std::move(snapshot), std::move(project), std::move(symbol));
  if (!reply.ok() && tolerated(reply.error())) return std::optional<TypeResponse>();
  return reply;
}

// Compares from cheap to costly: ids, then the texts both replies carry, then texts fetched from
// the server. One common text is enough, so {"X", "Y"} and {"Y"} match without a call.
Result<bool> ApiClient::same_type_text(const SnapshotHandle& snapshot, const ProjectHandle& project,
                                       const TypeResponse& a, const TypeResponse& b) const {
  if (a.id == b.id) return true;
  for (const std::string& ta : a.texts) {
    // An empty text says nothing about a type, so two empty ones must not count as a match.
    if (ta.empty()) continue;
    for (const std::string& tb : b.texts) {
      if (ta == tb) return true;
    }
  }
  FENRO_TRY(auto text_a, type_response_text_or_none(snapshot, project, a));
  // A text that can't be had counts as a difference, which makes
  // structural_type_arguments_from_symbols keep the original argument.
  if (!text_a) return false;
  FENRO_TRY(auto text_b, type_response_text_or_none(snapshot, project, b));
  if (!text_b) return false;
  // This can be true only if at least one text was fetched: had both replies carried a non-empty
  // text, the loop above would already have compared them.
  return *text_a == *text_b;
}

Result<std::optional<std::string>> ApiClient::type_response_text_or_none(const SnapshotHandle& snapshot,
                                                                         const ProjectHandle& project,
                                                                         const TypeResponse& type) const {
  // The first non-empty text in the reply is used, which saves a call to the server.
  for (const std::string& text : type.texts) {
    if (!text.empty()) return std::optional<std::string>(text);
  }
  auto text = type_to_string(snapshot, project, type.id, std::nullopt, std::nullopt);
  if (!text.ok()) {
    if (tolerated(text.error())) return std::optional<std::string>();
    return std::move(text).error();
  }
  return std::optional<std::string>(std::move(text).value());
}

// Last resort of get_type_arguments: prints the type and cuts the arguments out of that text, so
// the results have made-up ids and flags of 0. For handle "42" and two arguments the ids begin
// "synthetic-type-argument:42:0:" and "synthetic-type-argument:42:1:".
Result<std::vector<TypeResponse>> ApiClient::fallback_type_arguments_from_text(SnapshotHandle snapshot,
                                                                               ProjectHandle project,
                                                                               TypeHandle type) const {
  auto text = type_to_string(snapshot, project, type, std::nullopt, std::nullopt);
  if (!text.ok()) {
    // With no text to cut up, the type is reported as having no arguments instead of failing the
    // caller.
    if (tolerated(text.error())) return std::vector<TypeResponse>();
    return std::move(text).error();
  }
  return methods_relations::type_arguments_from_text(type.text(), *text);
}

}  // namespace fenro
