#pragma once
// Syntax and type-text tests shared by the rules, and the rule options reader.
//
// Everything here is a pure function of a node or of texts; nothing fails. "Unwrapping" a node
// means: while it is a "ChainExpression" with a child "expression", continue with that child.
// A test that does not apply answers none, an empty list or false.
//
// The rest of the rule kit sits beside this file, one concern each: facts.h (host fact readers:
// booleans, lists, ranges, offsets), saturate.h (conversions and offset arithmetic that never
// overflow), type_pieces.h (union and intersection members and their categories), number.h
// (numeric literal values), unicode.h (uppercase, scalar counts, white space), fixes.h
// (suggestions and edits) and walk.h (the bounded subtree walk and the depth bound of every
// recursive analysis).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fenro_core/lint/types.h"
#include "fenro_core/utils/text_list.h"

namespace fenro::lint {

enum class EnumMemberKind : std::uint8_t { Number, String, Unknown };

namespace helpers {

// ---- Syntax ----

const LintNode& strip_chain_expression(const LintNode& node) noexcept;
// While the node is a "TSParenthesizedType" with a child "typeAnnotation", that child: the type
// inside `((T))`. A parenthesized type without the child is returned as it is.
const LintNode& strip_type_parentheses(const LintNode& node) noexcept;
// The child "object" of an unwrapped "MemberExpression".
const LintNode* member_object(const LintNode& node) noexcept;
// The name of an unwrapped member's property: a non-computed "Identifier"'s "name", or a
// computed "Literal"'s "value" as text (obj[0] gives "0").
std::optional<std::string> member_property_name(const LintNode& node);
// member_property_name of the callee of an unwrapped "CallExpression".
std::optional<std::string> callee_property_name(const LintNode* node);
// The "name" of an unwrapped "Identifier".
std::optional<std::string> identifier_name(const LintNode& node);
// True for the identifier Promise.
bool is_identifier_named(const LintNode& node);
// The child list "arguments", and its first node.
std::span<const LintNode> child_list(const LintNode& node) noexcept;
const LintNode* first_child_list_item(const LintNode& node) noexcept;
// True when the child "typeAnnotation" (or, through one wrapper, its own "typeAnnotation") is a
// "TSUnknownKeyword".
bool has_unknown_type_annotation(const LintNode& node) noexcept;
// A call of Promise.resolve, or new Promise(...).
bool is_obviously_promise_like(const LintNode& node);
bool is_zero_literal(const LintNode& node) noexcept;
// The literal -1, or "-" applied to the literal 1.
bool is_negative_one_literal(const LintNode& node) noexcept;
bool is_literal_string(const LintNode& node) noexcept;
// The fields `key` of two nodes read as text (LintNode::field_stringish) are equal, or absent on
// both (null, arrays and objects count as absent). Strings are compared in place; only a number
// or boolean is turned into text, and a failed allocation for that answers false.
bool stringish_fields_equal(const LintNode& a, const LintNode& b, std::string_view key) noexcept;
// The text under "flags" of the object under "regex" in the node's fields.
std::optional<std::string_view> regex_flags(const LintNode& node) noexcept;
EnumMemberKind enum_member_kind(const LintNode& member) noexcept;

// ---- Types and shapes ----

// An `as any` assertion (by its annotation node or the "__typeAnnotationText" fact), or a type
// text of the node as given that classifies as any.
bool is_any_like_node(const LintNode& node) noexcept;
// The same for unknown (which also takes the type text "never").
bool is_unknown_like_node(const LintNode& node) noexcept;
// new ...Error(...), a type text whose every "|" part ends in "Error", or property names with
// "name" and "message".
bool is_error_like_node(const LintNode& node);
// True when every top-level part of every text is any, a bigint or a number; false when empty.
bool is_unary_minus_type_safe(TextList type_texts) noexcept;
// unsafe_flow::has_unsafe_any_flow, with the texts that nest beyond walk::kMaxDepth as no
// information: such sources are left out, and such a target leaves nothing to decide (false).
// The parser would read the outer levels of such a text again and again; this answers at once.
bool has_unsafe_any_flow_within_bound(TextList sources, TextList targets);
// True when a "|" part of a text, or its base name (Array, ReadonlyArray, the name before "<"),
// equals one of the names.
bool type_texts_match_names(TextList type_texts, TextList names) noexcept;

// ---- Kinds, lists and facts ----

// "FunctionDeclaration", "FunctionExpression" or "ArrowFunctionExpression".
bool is_function_node_kind(std::string_view kind) noexcept;
// A kind that names a function of any sort: it contains "Function".
bool kind_names_function(std::string_view kind) noexcept;
// The list under `key` in the node's child lists, or null when there is none (an empty list the
// host sent is not null).
const std::vector<LintNode>* find_child_list(const LintNode& node, std::string_view key) noexcept;
// A value known to be a promise: new Promise(...) or Promise.resolve(...), a promise-like type
// text, or a property named "then".
bool is_promise_valued(const LintNode& node);

// ---- Options ----

// The options object of a rule: the first element of the array under "__ruleOptions", when it
// is an object; none otherwise.
const Json::object_t* rule_options(const Json::object_t& fields) noexcept;
// The allow list `key` of the options: string elements are names, an object element gives its
// "name" (a string, or each string of an array). Order and duplicates kept.
std::vector<std::string> rule_allow_list_names(const Json::object_t& fields, std::string_view key);

}  // namespace helpers

// The options of one run, read from the visited node's fields: the object at index 0 of the
// array under "__ruleOptions". A missing array, element or key, and a value of another JSON
// kind, give the option's default; options that are not an object are no options.
//
//   RuleOptions o(node);
//   bool allow = o.flag("allowOptionalChaining", false);   // only the JSON true turns it on
//   std::vector<std::string> names = o.string_list("ignoredTypeNames", {"Error", "RegExp"});
//
// Options whose shape is the rule's own (a boolean or an object, a boolean or a string) are
// read by the rule from get(key).
class RuleOptions {
 public:
  explicit RuleOptions(const LintNode& node) noexcept : fields_(&node.fields), object_(helpers::rule_options(node.fields)) {}

  // The options object, or null.
  const Json::object_t* object() const noexcept { return object_; }
  // The value under `key`, or null.
  const Json* get(std::string_view key) const noexcept;
  // The boolean under `key`, or `fallback` when it is missing or not a boolean.
  bool flag(std::string_view key, bool fallback) const noexcept;
  // The string under `key` (a view into the node's fields), or none.
  std::optional<std::string_view> string(std::string_view key) const noexcept;
  // The number under `key` (integers converted), or none.
  std::optional<double> number(std::string_view key) const noexcept;
  // A list option: as soon as `key` holds an array, its string elements in order (others
  // skipped; an empty array gives an empty list) replace `defaults`; otherwise `defaults`.
  std::vector<std::string> string_list(std::string_view key, std::vector<std::string> defaults) const;
  std::vector<std::string> allow_list(std::string_view key) const { return helpers::rule_allow_list_names(*fields_, key); }
  // The first element of "__ruleOptions" when it is a string (the rules whose option is one text).
  std::optional<std::string_view> first_string() const noexcept;

 private:
  const Json::object_t* fields_;
  const Json::object_t* object_;
};

}  // namespace fenro::lint
