#pragma once
// Whether a value typed any can flow, unchecked, into a place whose type is not any, unknown or
// never; answered from type texts alone.
//
// Source and target texts are parsed into SimpleType trees and compared structurally. Parsing is
// bounded: below kMaxParseDepth levels of nesting a text is kept whole as SimpleType::Other, so a
// pathological text (100,000 nested "[") costs bounded stack. Parsing and comparing take time
// linear in the texts, however deep they nest and however wide their unions (the comparison
// sorts generics by name, n log n at worst). All functions are pure and never fail.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "fenro_core/small_string.h"
#include "fenro_core/utils/text_list.h"

namespace fenro {

// A type text as a small tree; every node owns its children.
struct SimpleType {
  enum Kind : std::uint8_t {
    Any,           // "any"
    Unknown,       // "unknown"
    Never,         // "never"
    Primitive,     // `text`: "string", "number", "bigint", "boolean", "symbol", "null" or "undefined"
    Array,         // `children[0]`: the element (a text ending in "[]")
    Tuple,         // `children`: the elements, possibly none (a text wrapped in "[" and "]")
    Generic,       // `text`: the name; `children`: the arguments, possibly none (`Name<arguments>`)
    Union,         // `children`: two or more members (a top-level "|")
    Intersection,  // `children`: two or more members (a top-level "&" and no top-level "|")
    Other,         // `text`: the text itself, trimmed and stripped of wrapping parentheses
  };

  Kind kind = Other;
  SmallString text;
  std::vector<SimpleType> children;

  static SimpleType of(Kind kind) { return SimpleType{kind, {}, {}}; }
  static SimpleType primitive(std::string_view static_name) {
    return SimpleType{Primitive, SmallString::from_static(static_name), {}};
  }
  static SimpleType other(std::string_view text) { return SimpleType{Other, SmallString(text), {}}; }

  // The element of an Array.
  const SimpleType& element() const { return children.front(); }

  friend bool operator==(const SimpleType& a, const SimpleType& b) = default;
};

namespace unsafe_flow {

// Levels of nesting the parser descends; a text nested deeper becomes SimpleType::Other there.
inline constexpr std::size_t kMaxParseDepth = 256;

// Parses one type text. In order: wrapping parentheses are stripped; a top-level "|" makes a
// Union, else a top-level "&" an Intersection ("|" binds more loosely); a leading "readonly "
// before an array or tuple text is dropped; a text ending in "[]" an Array (`readonly string[]`
// is an Array of string); "[...]" a Tuple; `Name<...>` a Generic (split::split_generic: the
// first "<" closed by the final ">"); keywords, quoted texts and numeric and bigint literals
// their Primitive (or Any, Unknown, Never); anything else Other, function types among them.
// The empty text is Other with the empty text.
SimpleType parse_type_text(std::string_view text);

// Parses the texts in order, skipping blank ones and any trimmed text already taken.
std::vector<SimpleType> parse_type_texts(TextList texts);

// True when the type is any, or an array, tuple, union, intersection or generic that contains any.
bool contains_any_like(const SimpleType& type) noexcept;

// True for any, unknown and never, and for a union with a permissive member. An intersection
// never is.
bool is_permissive_target(const SimpleType& target) noexcept;

// The name is exactly "Array" or "ReadonlyArray".
bool is_array_like_base(std::string_view name) noexcept;

// Generic names whose arguments compare with each other: equal names, "Array" with
// "ReadonlyArray", "Promise" with "PromiseLike".
bool generic_names_match(std::string_view a, std::string_view b) noexcept;

// True when something typed any in `source` reaches a non-permissive place of `target`:
// element types of arrays and tuples, and arguments of generics with matching names ("Array"
// and "ReadonlyArray" match, as do "Promise" and "PromiseLike") and equal argument counts, are
// compared in turn; a union or intersection source flows when a member does. Union and
// intersection targets are not looked into.
bool is_unsafe_flow(const SimpleType& source, const SimpleType& target);

// The answer for a value with the given source type texts going to a place with the target type
// texts. No usable source: false. No usable target: true when a source contains any. Otherwise
// true when some source flows unsafely into some non-permissive target.
bool has_unsafe_any_flow(TextList sources, TextList targets);

}  // namespace unsafe_flow
}  // namespace fenro
