/*
 * Finds types for syntax nodes by turning their source text into positions and asking the
 * ApiClient about them. fallback_offset() and type_argument_positions() only scan text, while
 * get_type_or_symbol_type_at_position() is the shared request step for the positions they yield.
 * Scanning works in byte offsets but callers and the client use UTF-16 positions, so ranges are
 * converted on the way in and results on the way out. A failed request ends a lookup with its
 * error, whereas a missing type or symbol moves it on to the next choice.
 */
#include "fenro_client/api/source_range.h"

#include "fenro_client/api/client.h"
#include "fenro_client/api/source_scan.h"
#include "fenro_core/utils/type_text.h"

namespace fenro::api_client {

namespace {

// The byte offset, inside the whole text, of the position the node kind points at.
std::optional<std::size_t> fallback_offset(std::string_view text, ByteRange range, std::string_view kind) {
  // Scans of `node` give offsets relative to the node, so bs is added before returning them.
  // class_name_before() searches the whole text, and its result is returned as it is.
  const std::size_t bs = range.start;
  std::string_view node = text.substr(range.start, range.size());
  auto inside = [&](std::optional<std::size_t> offset) -> std::optional<std::size_t> {
    if (!offset) return std::nullopt;
    return bs + *offset;
  };
  auto member_name = [&]() -> std::optional<std::size_t> {
    std::optional<ByteRange> name = first_member_name_range(node);
    if (!name) return std::nullopt;
    return bs + name->start;
  };
  if (kind == "ClassBody") return class_name_before(text, bs);
  if (kind == "Identifier") {
    // Only where a type stands: after "&", ",", ":", "<" or "|".
    if (bs == 0) return std::nullopt;
    std::optional<char32_t> before = last_non_whitespace_before(text, bs);
    // The preceding character separates a type position from other uses: in "x: Foo" the
    // identifier Foo follows ":" and its own start is returned, while in "return foo" it follows
    // "n" and gives nothing.
    if (before && (*before == '&' || *before == ',' || *before == ':' || *before == '<' || *before == '|')) return bs;
    return std::nullopt;
  }
  if (kind == "TSAsExpression") {
    std::optional<std::size_t> as = first_code_keyword(node, "as");
    if (!as) return std::nullopt;
    // The search starts after the two letters of "as", so the keyword itself is not taken for the
    // type's name.
    return inside(first_identifier_after(node, *as + 2));
  }
  if (kind == "TSTypeAssertion") {
    std::size_t open = node.find('<');
    if (open == std::string_view::npos) return std::nullopt;
    std::optional<std::size_t> close = matching_angle_close(node, open);
    if (!close) return std::nullopt;
    // The search is confined to the text between the angles, so a name in the asserted expression
    // is never picked. For "<Foo>x" at byte 10, open is 0 and name is 0, giving 10 + 0 + 1 + 0 =
    // 11, the F.
    std::optional<std::size_t> name = first_identifier_after(node.substr(open + 1, *close - open - 1), 0);
    if (!name) return std::nullopt;
    return bs + open + 1 + *name;
  }
  if (kind == "TSTypeReference") return inside(first_identifier_after(node, 0));
  if (kind == "MemberExpression") {
    // Taking the last dot selects the final property: in "a.b.c" the position is that of c.
    std::optional<std::size_t> dot = last_code_dot(node);
    if (!dot) return std::nullopt;
    return inside(first_identifier_after(node, *dot + 1));
  }
  if (kind == "MethodDefinition") {
    std::optional<ByteRange> name = first_member_name_range(node);
    if (!name) return std::nullopt;
    // A constructor is looked up through the name of its class instead of the word "constructor".
    if (node.substr(name->start, name->size()) == "constructor") return class_name_before(text, bs);
    return bs + name->start;
  }
  if (kind == "PropertyDefinition" || kind == "TSParameterProperty" || kind == "TSAbstractMethodDefinition") {
    return member_name();
  }
  return std::nullopt;
}

}  // namespace

// A single text classified as any makes the whole type imprecise, even with the flag clear. A type
// with no texts passes on its flag alone.
bool is_precise_type(const std::optional<TypeResponse>& type) noexcept {
  if (!type || (type->flags & 1u) != 0) return false;
  for (const std::string& text : type->texts) {
    if (type_text::classify_type_text(text) == TypeTextKind::Any) return false;
  }
  return true;
}

Result<std::optional<TypeResponse>> get_type_or_symbol_type_at_position(const ApiClient& client,
                                                                       const SnapshotHandle& snapshot,
                                                                       const ProjectHandle& project,
                                                                       const std::string& file,
                                                                       std::uint32_t position) {
  FENRO_TRY(std::optional<TypeResponse> type, client.get_type_at_position(snapshot, project, file, position));
  // A precise answer costs one request; otherwise up to three more follow, for the symbol, its
  // declared type and its type. Without a symbol, the imprecise or missing first answer is
  // returned.
  if (is_precise_type(type)) return type;
  FENRO_TRY(std::optional<SymbolResponse> symbol, client.get_symbol_at_position(snapshot, project, file, position));
  if (!symbol) return type;
  // The declared type is taken as it comes, precise or not.
  FENRO_TRY(std::optional<TypeResponse> declared, client.get_declared_type_of_symbol(snapshot, project, symbol->id));
  if (declared) return declared;
  FENRO_TRY(std::optional<TypeResponse> of_symbol, client.get_type_of_symbol(snapshot, project, symbol->id));
  if (of_symbol) return of_symbol;
  return type;
}

std::vector<std::uint32_t> fallback_type_lookup_positions(std::string_view source_text, std::uint32_t start,
                                                          std::uint32_t end,
                                                          const std::optional<std::string>& node_kind) {
  std::vector<std::uint32_t> positions;
  if (!node_kind) return positions;
  // A missing kind, a range that cannot be converted or an empty range gives no positions, which
  // leaves the caller with its plain lookup.
  std::optional<ByteRange> range = utf16_byte_range(source_text, start, end);
  if (!range || range->empty()) return positions;
  push_utf16_position(positions, source_text, fallback_offset(source_text, *range, *node_kind));
  return positions;
}

Result<std::optional<TypeResponse>> get_type_at_source_range(const ApiClient& client, const SnapshotHandle& snapshot,
                                                            const ProjectHandle& project, SourceRangeLookup lookup) {
  FENRO_TRY(std::optional<TypeResponse> plain, client.get_type_at_position(snapshot, project, lookup.file, lookup.start));
  const bool precise = is_precise_type(plain);
  for (std::uint32_t candidate :
       fallback_type_lookup_positions(lookup.source_text, lookup.start, lookup.end, lookup.node_kind)) {
    // Asking again at the start would only repeat a precise answer. An imprecise one is asked
    // again, because the call below also tries the symbol there.
    if (candidate == lookup.start && precise) continue;
    FENRO_TRY(std::optional<TypeResponse> found,
              get_type_or_symbol_type_at_position(client, snapshot, project, lookup.file, candidate));
    // A type found at a fallback position wins even over a precise plain type, and is not tested
    // for precision itself.
    if (found) return found;
  }
  return plain;
}

std::vector<std::uint32_t> type_argument_positions(std::string_view source_text, std::uint32_t start,
                                                   std::uint32_t end) {
  std::vector<std::uint32_t> positions;
  std::optional<ByteRange> range = utf16_byte_range(source_text, start, end);
  if (!range || range->empty()) return positions;
  std::string_view node = source_text.substr(range->start, range->size());
  // Searching after the first top-level ":" or "=" skips angle brackets before it, so a
  // declaration's annotation or value supplies the list. Without either character the search
  // starts at the node's beginning.
  std::optional<std::size_t> annotation = first_top_level_index_of_any(node, ":=");
  std::size_t from = annotation ? *annotation + 1 : 0;
  std::optional<std::size_t> open = first_top_level_opening_angle(node.substr(from));
  if (!open) return positions;
  std::size_t list_open = from + *open;
  std::optional<std::size_t> close = matching_angle_close(node, list_open);
  if (!close) return positions;
  const std::size_t inner_start = list_open + 1;
  std::string_view inner = node.substr(inner_start, *close - inner_start);
  for (const ByteRange& argument : split_top_level_ranges(inner)) {
    std::string_view text = inner.substr(argument.start, argument.size());
    std::size_t first = skip_whitespace(text, 0);
    // A blank piece, such as the one after a trailing comma, has no position to ask about.
    if (first >= text.size()) continue;
    // Four nested offsets add up to a place in the whole text. For "x: Map<string, number>" at 0,
    // inner_start is 7; the second argument starts at 7 within the list, with one space before it,
    // so 0 + 7 + 7 + 1 = 15, the n of number.
    push_utf16_position(positions, source_text, range->start + inner_start + argument.start + first);
  }
  return positions;
}

Result<std::vector<TypeResponse>> type_arguments_from_source_range(const ApiClient& client,
                                                                  const SnapshotHandle& snapshot,
                                                                  const ProjectHandle& project,
                                                                  const TypeArgumentsSourceRangeLookup& lookup) {
  std::vector<TypeResponse> found;
  for (std::uint32_t position : type_argument_positions(lookup.source_text, lookup.start, lookup.end)) {
    FENRO_TRY(std::optional<TypeResponse> type,
              get_type_or_symbol_type_at_position(client, snapshot, project, lookup.file, position));
    // Dropping a position without a type shifts later results down, so an index here need not
    // match the argument's index in the source.
    if (type) found.push_back(std::move(*type));
  }
  return found;
}

Result<std::vector<TypeResponse>> get_type_arguments_at_source_range(const ApiClient& client,
                                                                    const SnapshotHandle& snapshot,
                                                                    const ProjectHandle& project,
                                                                    TypeArgumentsSourceRangeLookup lookup) {
  // Only references (4) and instantiated mapped or class types (32) have type arguments.
  if (!lookup.object_flags || (*lookup.object_flags & 0x24u) == 0) return std::vector<TypeResponse>();
  FENRO_TRY(std::vector<TypeResponse> server, client.get_type_arguments(snapshot, project, lookup.type));
  FENRO_TRY(std::vector<TypeResponse> written, type_arguments_from_source_range(client, snapshot, project, lookup));
  if (written.empty()) return server;
  if (server.empty()) return written;
  // Pairing by index makes sense only with equal counts. If they differ, for example because a
  // written argument gave no type, the server's list is used whole.
  if (server.size() != written.size()) return server;
  std::vector<TypeResponse> out;
  out.reserve(server.size());
  for (std::size_t i = 0; i < server.size(); ++i) {
    FENRO_TRY(bool same, client.same_type_text(snapshot, project, server[i], written[i]));
    // The choice is made per argument: the type found in the source replaces the server's only
    // when their texts agree. Each element is moved from once, after its comparison is done.
    out.push_back(same ? std::move(written[i]) : std::move(server[i]));
  }
  return out;
}

}  // namespace fenro::api_client
