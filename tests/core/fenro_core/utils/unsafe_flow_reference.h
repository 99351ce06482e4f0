/*
 * Gives a slow second answer to whether any flows into a more specific type. Lists of texts are
 * trimmed, freed of repeats and parsed into SimpleType trees; each source tree is then walked side
 * by side with each target tree until one unsafe pair is found. Parsing and comparing are both
 * recursive, and the depth limit in parse bounds both. Name matching, literal checks and the
 * permissive test are borrowed from the real code, so a mistake in those would not show up as a
 * difference.
 */
#pragma once
// The any-flow parser and comparison written the plain way: every level of a text is split and
// scanned again with the splitting functions, and every source is compared with every target
// on its own. Slow on deep or wide texts, and plainly what the analysis means; the unit tests and
// the type_text fuzz target hold the real analysis to the same answers.
#include <algorithm>
#include <cstddef>
#include <string_view>
#include <vector>

#include "fenro_core/utils/split.h"
#include "fenro_core/utils/type_text.h"
#include "fenro_core/utils/unsafe_flow.h"

namespace fenro::reference {

// Declared early because parse and parse_pieces call each other. The default depth belongs here
// and may not be repeated at the definition.
inline SimpleType parse(std::string_view text, std::size_t depth = 0);

// Order is kept, since tuple elements and type arguments are later compared by position. All
// pieces get the same depth.
inline std::vector<SimpleType> parse_pieces(const split::PieceList& pieces, std::size_t depth) {
  std::vector<SimpleType> out;
  for (std::string_view piece : pieces) out.push_back(parse(piece, depth));
  return out;
}

inline SimpleType parse_atom(std::string_view t) {
  for (std::string_view name : {"string", "number", "bigint", "symbol", "null", "undefined", "boolean"}) {
    if (t == name) return SimpleType::primitive(name);
  }
  if (t == "any") return SimpleType::of(SimpleType::Any);
  if (t == "unknown") return SimpleType::of(SimpleType::Unknown);
  if (t == "never") return SimpleType::of(SimpleType::Never);
  if (t == "true" || t == "false") return SimpleType::primitive("boolean");
  auto quote = [](char c) { return c == '"' || c == '\'' || c == '`'; };
  // Only the two ends are compared, so a lone quote character also counts as a string.
  if (!t.empty() && quote(t.front()) && t.back() == t.front()) return SimpleType::primitive("string");
  if (type_text::is_number_literal(t)) return SimpleType::primitive("number");
  if (type_text::is_bigint_literal(t)) return SimpleType::primitive("bigint");
  // Whatever is not recognised keeps its text, so two unknown types are equal only if they are
  // spelled alike.
  return SimpleType::other(t);
}

// The order of the checks sets the precedence. Splitting at '|' first makes '&' bind tighter, so
// "A & B | C" is a union of an intersection and C. The array suffix is tested before the tuple
// brackets, so "[A][]" is an array of tuples.
inline SimpleType parse(std::string_view text, std::size_t depth) {
  std::string_view t = split::strip_wrapping_parens(text);
  // At the limit the remaining text becomes one leaf, unparsed, which ends the recursion.
  // Parentheses are stripped before this and cost no level.
  if (depth >= unsafe_flow::kMaxParseDepth) return SimpleType::other(t);
  ++depth;
  // One piece is no union. In "| A" the empty piece is dropped, one remains, and the text goes on
  // to the later checks with its bar.
  if (split::PieceList members = split::split_refs(t, '|'); members.size() >= 2) {
    return SimpleType{SimpleType::Union, {}, parse_pieces(members, depth)};
  }
  if (split::PieceList members = split::split_refs(t, '&'); members.size() >= 2) {
    return SimpleType{SimpleType::Intersection, {}, parse_pieces(members, depth)};
  }
  if (t.starts_with("readonly ")) {
    // Skips the nine characters of "readonly ". The word is dropped only in front of an array or
    // tuple; "readonly T" keeps it and ends as a leaf.
    std::string_view rest = split::trim(t.substr(9));
    if ((rest.size() >= 2 && rest.ends_with("[]")) || split::is_wrapped_by(rest, '[', ']')) t = rest;
  }
  if (t.size() >= 2 && t.ends_with("[]")) {
    std::vector<SimpleType> element;
    // The last pair of brackets is the outermost array: "string[][]" leaves "string[]" as its
    // element. A bare "[]" has an empty leaf as element.
    element.push_back(parse(t.substr(0, t.size() - 2), depth));
    return SimpleType{SimpleType::Array, {}, std::move(element)};
  }
  if (split::is_wrapped_by(t, '[', ']')) {
    return SimpleType{SimpleType::Tuple, {}, parse_pieces(split::split_refs(t.substr(1, t.size() - 2), ','), depth)};
  }
  if (auto generic = split::split_generic(t)) {
    return SimpleType{SimpleType::Generic, SmallString(generic->first),
                      parse_pieces(split::split_refs(generic->second, ','), depth)};
  }
  return parse_atom(t);
}

// Must hold before children[0] of a generic is used as an element type. "Array<any, any>" fails it
// and is not treated as an array.
inline bool is_one_argument_array(const SimpleType& t) {
  return t.kind == SimpleType::Generic && unsafe_flow::is_array_like_base(t.text) && t.children.size() == 1;
}

// True if any inside the source would land in a place where the target asks for something
// narrower. Permissive targets are settled first, so the rest can treat a plain any as unsafe at
// once.
inline bool is_unsafe_flow(const SimpleType& source, const SimpleType& target) {
  if (unsafe_flow::is_permissive_target(target)) return false;
  const bool array_target = target.kind == SimpleType::Array || is_one_argument_array(target);
  // The target's element type, or null when the target is no array; the cases below rely on that
  // null.
  const SimpleType* into = array_target ? &target.children[0] : nullptr;
  switch (source.kind) {
    case SimpleType::Any: return true;
    case SimpleType::Array: return into && is_unsafe_flow(source.element(), *into);
    case SimpleType::Tuple:
      if (into) {
        return std::any_of(source.children.begin(), source.children.end(),
                           [into](const SimpleType& e) { return is_unsafe_flow(e, *into); });
      }
      if (target.kind == SimpleType::Tuple) {
        // Only positions present on both sides are compared, so "[string, any]" into "[string]" is
        // not unsafe.
        for (std::size_t i = 0; i < std::min(source.children.size(), target.children.size()); ++i) {
          if (is_unsafe_flow(source.children[i], target.children[i])) return true;
        }
      }
      return false;
    case SimpleType::Generic:
      // An array target takes only a one-argument array generic. Between two generics the names
      // must match and the argument counts be equal, and then arguments are compared pairwise.
      if (target.kind == SimpleType::Array) return is_one_argument_array(source) && is_unsafe_flow(source.children[0], *into);
      if (target.kind == SimpleType::Generic && unsafe_flow::generic_names_match(source.text, target.text) &&
          source.children.size() == target.children.size()) {
        for (std::size_t i = 0; i < source.children.size(); ++i) {
          if (is_unsafe_flow(source.children[i], target.children[i])) return true;
        }
      }
      return false;
    case SimpleType::Union:
    case SimpleType::Intersection:
      // One unsafe member is enough. The target stays whole: its union members are never tried one
      // by one, so "any[]" into "string[] | undefined" is not unsafe.
      return std::any_of(source.children.begin(), source.children.end(),
                         [&target](const SimpleType& m) { return is_unsafe_flow(m, target); });
    default: return false;
  }
}

inline std::vector<SimpleType> parse_texts(const std::vector<std::string_view>& texts) {
  std::vector<std::string_view> taken;
  std::vector<SimpleType> out;
  for (std::string_view text : texts) {
    std::string_view t = split::trim(text);
    // Repeats are found after trimming, so " string " counts as "string". The first occurrence
    // sets the order.
    if (t.empty() || std::find(taken.begin(), taken.end(), t) != taken.end()) continue;
    taken.push_back(t);
    out.push_back(parse(t));
  }
  return out;
}

inline bool has_unsafe_any_flow(const std::vector<std::string_view>& sources, const std::vector<std::string_view>& targets) {
  std::vector<SimpleType> from = parse_texts(sources);
  if (from.empty()) return false;
  std::vector<SimpleType> to = parse_texts(targets);
  // With no target to compare against, an any at any parsed depth of a source decides. A blank
  // target list takes this path too.
  if (to.empty()) return std::any_of(from.begin(), from.end(), [](const SimpleType& s) { return unsafe_flow::contains_any_like(s); });
  for (const SimpleType& s : from) {
    for (const SimpleType& t : to) {
      // A permissive target excuses only its own pair: any into "string" and "unknown" is still
      // unsafe because of the first.
      if (is_unsafe_flow(s, t)) return true;
    }
  }
  return false;
}

}  // namespace fenro::reference
