#pragma once
// Types by source range: the JavaScript host knows a syntax node by its kind and its range in a
// source text, the server answers by position. These lookups ask at the range start and at
// positions read from the node's text by its kind, falling back from an unhelpful type to the
// type of the symbol at the same position. Positions are UTF-16 offsets into the source text.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fenro_client/api/handles.h"
#include "fenro_client/api/responses.h"
#include "fenro_core/error.h"

namespace fenro {

class ApiClient;

namespace api_client {

// The node whose type is wanted: its file (as the server's position queries take it), its
// range [start, end) in UTF-16 units of `source_text`, and its ESTree kind when known.
struct SourceRangeLookup {
  std::string file;
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  std::string source_text;
  std::optional<std::string> node_kind;
};

// A type whose type arguments are wanted, with the range of text that writes them.
struct TypeArgumentsSourceRangeLookup {
  TypeHandle type;
  std::optional<std::uint32_t> object_flags;
  std::string file;
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  std::string source_text;
};

// Present, without the any flag (bit 0), and with no text that reads as any.
bool is_precise_type(const std::optional<TypeResponse>& type) noexcept;

// The type at a position; when it is not precise, the declared type of the symbol there, else
// the symbol's type, else that first type.
Result<std::optional<TypeResponse>> get_type_or_symbol_type_at_position(const ApiClient& client,
                                                                       const SnapshotHandle& snapshot,
                                                                       const ProjectHandle& project,
                                                                       const std::string& file,
                                                                       std::uint32_t position);

// The positions to ask beyond the range start, by node kind (at most one); none for an unknown
// kind or a range that does not fit the text.
std::vector<std::uint32_t> fallback_type_lookup_positions(std::string_view source_text, std::uint32_t start,
                                                          std::uint32_t end,
                                                          const std::optional<std::string>& node_kind);

// The type at the range start, or the first type found at a fallback position.
Result<std::optional<TypeResponse>> get_type_at_source_range(const ApiClient& client, const SnapshotHandle& snapshot,
                                                            const ProjectHandle& project, SourceRangeLookup lookup);

// The positions of the type arguments written in the range: the first non-blank character of
// each argument of its first top-level "<...>" list (after a top-level ":" or "=").
std::vector<std::uint32_t> type_argument_positions(std::string_view source_text, std::uint32_t start,
                                                   std::uint32_t end);

// The types found at the type arguments written in the range, in order (a position without one
// is left out).
Result<std::vector<TypeResponse>> type_arguments_from_source_range(const ApiClient& client,
                                                                  const SnapshotHandle& snapshot,
                                                                  const ProjectHandle& project,
                                                                  const TypeArgumentsSourceRangeLookup& lookup);

// The server's type arguments of the type reconciled with those written in the range; [] at
// once, without any request, unless the object flags have bit 4 or 32.
Result<std::vector<TypeResponse>> get_type_arguments_at_source_range(const ApiClient& client,
                                                                    const SnapshotHandle& snapshot,
                                                                    const ProjectHandle& project,
                                                                    TypeArgumentsSourceRangeLookup lookup);

}  // namespace api_client
}  // namespace fenro
