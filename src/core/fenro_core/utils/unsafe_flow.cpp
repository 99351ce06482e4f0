#include "fenro_core/utils/unsafe_flow.h"

#include <algorithm>
#include <array>
#include <unordered_set>

#include "fenro_core/utils/split.h"
#include "fenro_core/utils/type_text.h"

namespace fenro::unsafe_flow {

namespace {

bool is_quote(char c) noexcept { return c == '"' || c == '\'' || c == '`'; }

SimpleType parse(std::string_view text, std::size_t depth);

std::vector<SimpleType> parse_pieces(const split::PieceList& pieces, std::size_t depth) {
  std::vector<SimpleType> out;
  out.reserve(pieces.size());
  for (std::string_view piece : pieces) out.push_back(parse(piece, depth));
  return out;
}

SimpleType parse_atom(std::string_view t) {
  switch (t.size()) {
    case 3:
      if (t == "any") return SimpleType::of(SimpleType::Any);
      break;
    case 4:
      if (t == "null") return SimpleType::primitive("null");
      if (t == "true") return SimpleType::primitive("boolean");
      break;
    case 5:
      if (t == "never") return SimpleType::of(SimpleType::Never);
      if (t == "false") return SimpleType::primitive("boolean");
      break;
    case 6:
      if (t == "string") return SimpleType::primitive("string");
      if (t == "number") return SimpleType::primitive("number");
      if (t == "bigint") return SimpleType::primitive("bigint");
      if (t == "symbol") return SimpleType::primitive("symbol");
      break;
    case 7:
      if (t == "unknown") return SimpleType::of(SimpleType::Unknown);
      if (t == "boolean") return SimpleType::primitive("boolean");
      break;
    case 9:
      if (t == "undefined") return SimpleType::primitive("undefined");
      break;
    default: break;
  }
  if (!t.empty() && is_quote(t.front()) && t.back() == t.front()) return SimpleType::primitive("string");
  if (type_text::is_number_literal(t)) return SimpleType::primitive("number");
  if (type_text::is_bigint_literal(t)) return SimpleType::primitive("bigint");
  return SimpleType::other(t);
}

SimpleType parse(std::string_view text, std::size_t depth) {
  std::string_view t = split::strip_wrapping_parens(text);
  // Past the depth limit the rest of the text is kept whole; nodes at one depth hold disjoint
  // parts of the text, so the copies together are no longer than the text.
  if (depth >= kMaxParseDepth) return SimpleType::other(t);
  ++depth;

  if (split::PieceList members = split::split_refs(t, '|'); members.size() >= 2) {
    return SimpleType{SimpleType::Union, {}, parse_pieces(members, depth)};
  }
  if (split::PieceList members = split::split_refs(t, '&'); members.size() >= 2) {
    return SimpleType{SimpleType::Intersection, {}, parse_pieces(members, depth)};
  }
  // The checker prints ReadonlyArray<T> as `readonly T[]` and a readonly tuple as
  // `readonly [A, B]`; the word changes nothing that the flow test looks at.
  if (t.starts_with(type_text::kReadonlyPrefix)) {
    std::string_view rest = split::trim(t.substr(type_text::kReadonlyPrefix.size()));
    if ((rest.size() >= 2 && rest.ends_with("[]")) || split::is_wrapped_by(rest, '[', ']')) t = rest;
  }
  if (t.size() >= 2 && t.ends_with("[]")) {
    std::vector<SimpleType> element;
    element.push_back(parse(t.substr(0, t.size() - 2), depth));
    return SimpleType{SimpleType::Array, {}, std::move(element)};
  }
  if (!t.empty() && t.front() == '[' && t.back() == ']' && split::is_wrapped_by(t, '[', ']')) {
    return SimpleType{SimpleType::Tuple, {}, parse_pieces(split::split_refs(t.substr(1, t.size() - 2), ','), depth)};
  }
  if (auto generic = split::split_generic(t)) {
    return SimpleType{SimpleType::Generic, SmallString(generic->first), parse_pieces(split::split_refs(generic->second, ','), depth)};
  }
  return parse_atom(t);
}

bool is_one_argument_array(const SimpleType& t) noexcept {
  return t.kind == SimpleType::Generic && is_array_like_base(t.text) && t.children.size() == 1;
}

}  // namespace

SimpleType parse_type_text(std::string_view text) { return parse(text, 0); }

std::vector<SimpleType> parse_type_texts(TextList texts) {
  std::vector<SimpleType> out;
  out.reserve(texts.size());
  // Few texts are the rule: a linear search over the taken ones is cheaper than a hash set
  // and allocates nothing; long lists switch to the set.
  constexpr std::size_t kLinearSearchLimit = 16;
  std::array<std::string_view, kLinearSearchLimit> taken;
  std::size_t taken_count = 0;
  std::unordered_set<std::string_view> taken_set;
  const bool use_set = texts.size() > kLinearSearchLimit;
  for (std::string_view text : texts) {
    std::string_view t = split::trim(text);
    if (t.empty()) continue;
    if (use_set) {
      if (!taken_set.insert(t).second) continue;
    } else {
      bool seen = false;
      for (std::size_t i = 0; i < taken_count && !seen; ++i) seen = taken[i] == t;
      if (seen) continue;
      taken[taken_count++] = t;
    }
    out.push_back(parse_type_text(t));
  }
  return out;
}

bool contains_any_like(const SimpleType& type) noexcept {
  switch (type.kind) {
    case SimpleType::Any: return true;
    case SimpleType::Array:
    case SimpleType::Tuple:
    case SimpleType::Union:
    case SimpleType::Intersection:
    case SimpleType::Generic:
      for (const SimpleType& child : type.children) {
        if (contains_any_like(child)) return true;
      }
      return false;
    default: return false;
  }
}

bool is_permissive_target(const SimpleType& target) noexcept {
  switch (target.kind) {
    case SimpleType::Any:
    case SimpleType::Unknown:
    case SimpleType::Never: return true;
    case SimpleType::Union:
      for (const SimpleType& member : target.children) {
        if (is_permissive_target(member)) return true;
      }
      return false;
    default: return false;
  }
}

bool is_array_like_base(std::string_view name) noexcept { return name == "Array" || name == "ReadonlyArray"; }

bool generic_names_match(std::string_view a, std::string_view b) noexcept {
  auto same_family = [a, b](std::string_view x, std::string_view y) { return (a == x || a == y) && (b == x || b == y); };
  return a == b || same_family("Array", "ReadonlyArray") || same_family("Promise", "PromiseLike");
}

bool is_unsafe_flow(const SimpleType& source, const SimpleType& target) noexcept {
  if (is_permissive_target(target)) return false;
  switch (source.kind) {
    case SimpleType::Any: return true;
    case SimpleType::Array:
      if (target.kind == SimpleType::Array) return is_unsafe_flow(source.element(), target.element());
      if (is_one_argument_array(target)) return is_unsafe_flow(source.element(), target.children[0]);
      return false;
    case SimpleType::Tuple:
      if (target.kind == SimpleType::Array || is_one_argument_array(target)) {
        const SimpleType& into = target.kind == SimpleType::Array ? target.element() : target.children[0];
        for (const SimpleType& e : source.children) {
          if (is_unsafe_flow(e, into)) return true;
        }
        return false;
      }
      if (target.kind == SimpleType::Tuple) {
        std::size_t n = std::min(source.children.size(), target.children.size());
        for (std::size_t i = 0; i < n; ++i) {
          if (is_unsafe_flow(source.children[i], target.children[i])) return true;
        }
      }
      return false;
    case SimpleType::Generic:
      if (target.kind == SimpleType::Array) {
        return is_array_like_base(source.text) && source.children.size() == 1 &&
               is_unsafe_flow(source.children[0], target.element());
      }
      if (target.kind == SimpleType::Generic && generic_names_match(source.text, target.text) &&
          source.children.size() == target.children.size()) {
        for (std::size_t i = 0; i < source.children.size(); ++i) {
          if (is_unsafe_flow(source.children[i], target.children[i])) return true;
        }
      }
      return false;
    case SimpleType::Union:
    case SimpleType::Intersection:
      for (const SimpleType& member : source.children) {
        if (is_unsafe_flow(member, target)) return true;
      }
      return false;
    default: return false;
  }
}

bool has_unsafe_any_flow(TextList sources, TextList targets) {
  std::vector<SimpleType> from = parse_type_texts(sources);
  if (from.empty()) return false;
  std::vector<SimpleType> to = parse_type_texts(targets);
  if (to.empty()) {
    for (const SimpleType& s : from) {
      if (contains_any_like(s)) return true;
    }
    return false;
  }
  for (const SimpleType& s : from) {
    for (const SimpleType& t : to) {
      if (!is_permissive_target(t) && is_unsafe_flow(s, t)) return true;
    }
  }
  return false;
}

}  // namespace fenro::unsafe_flow
