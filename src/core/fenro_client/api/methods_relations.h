#pragma once
// Type records derived from type texts when the server has no structural answer.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fenro_client/api/responses.h"
#include "fenro_client/api/type_text_scan.h"

namespace fenro::methods_relations {

// A TypeResponse that carries a text instead of a server handle: id
// "synthetic-type-argument:{prefix}:{index}:{text}", flags 0, texts [text], nothing else.
TypeResponse synthetic_type_response(std::string_view prefix, std::uint64_t index, std::string text);

// The parts of the first text that splits at top-level "&" into more than one part, as
// synthetic records; empty when none does.
std::vector<TypeResponse> fallback_intersection_parts_from_type_texts(std::string_view prefix,
                                                                       const std::vector<std::string>& texts);

// The synthetic records of the type arguments in a generic type text (see
// generic_argument_text); empty when the text is not such an application.
std::vector<TypeResponse> type_arguments_from_text(std::string_view prefix, std::string_view text);

}  // namespace fenro::methods_relations
