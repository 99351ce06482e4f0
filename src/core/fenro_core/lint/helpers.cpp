/*
 * Answers the questions lint rules ask about a node, from its syntax, its type texts and the
 * options sent along with it. The syntax helpers mostly look through ChainExpression wrappers
 * first, then test the kind, then read children and fields; larger ones such as is_promise_valued
 * combine these with tests on type texts. A missing child or field leads to a negative or empty
 * answer. RuleOptions reads single options with a type check, so a value of the wrong type is
 * treated like an absent one.
 */
#include "fenro_core/lint/helpers.h"

#include <algorithm>

#include "fenro_core/lint/walk.h"
#include "fenro_core/utils/split.h"
#include "fenro_core/utils/type_text.h"
#include "fenro_core/utils/unsafe_flow.h"

namespace fenro::lint {

namespace helpers {

namespace {

// The bare name "Error" counts too, and case matters: "TypeError" passes, "error" does not.
bool ends_with_error(std::string_view name) noexcept { return name.size() >= 5 && name.ends_with("Error"); }

bool contains(const std::vector<std::string>& list, std::string_view text) noexcept {
  return std::find(list.begin(), list.end(), text) != list.end();
}

// The "value" of a "Literal" node when it is a JSON number.
std::optional<double> literal_number(const LintNode& node) noexcept {
  if (!node.is("Literal")) return std::nullopt;
  return node.field_f64("value");
}

// The three steps of the any-like and unknown-like tests.
bool is_keyword_like_node(const LintNode& node, std::string_view keyword_kind, std::string_view annotation_text,
                          TypeTextKind kind) noexcept {
  const LintNode& n = strip_chain_expression(node);
  if (n.is("TSAsExpression")) {
    const LintNode* annotation = n.child("typeAnnotation");
    if (annotation && annotation->is(keyword_kind)) return true;
    // An absent annotation text is an empty optional, which equals no text, so the test falls
    // through to the type texts.
    if (n.field_str("__typeAnnotationText") == annotation_text) return true;
  }
  // These are the type texts of the node as passed, not of the stripped one: for an optional
  // chain, the wrapper's own texts decide.
  return type_text::is_kind_like_type_texts(node.type_texts, kind);
}

}  // namespace

// The result is a node of the same tree, never null, and lives as long as the argument. A wrapper
// without an "expression" child is returned itself.
const LintNode& strip_chain_expression(const LintNode& node) noexcept {
  const LintNode* n = &node;
  while (n->is("ChainExpression")) {
    const LintNode* inner = n->child("expression");
    if (!inner) break;
    n = inner;
  }
  return *n;
}

// Unwraps repeated parentheses, so `((T))` gives the node of `T`. A wrapper without an inner type
// is returned as it is.
const LintNode& strip_type_parentheses(const LintNode& node) noexcept {
  const LintNode* n = &node;
  while (n->is("TSParenthesizedType")) {
    const LintNode* inner = n->child("typeAnnotation");
    if (!inner) break;
    n = inner;
  }
  return *n;
}

const LintNode* member_object(const LintNode& node) noexcept {
  const LintNode& n = strip_chain_expression(node);
  return n.is("MemberExpression") ? n.child("object") : nullptr;
}

// Gives a name only when the source fixes it: `a.b` and `a["b"]` both give "b", while `a[b]` gives
// nothing because the key is known only at run time.
std::optional<std::string> member_property_name(const LintNode& node) {
  const LintNode& n = strip_chain_expression(node);
  if (!n.is("MemberExpression")) return std::nullopt;
  const LintNode* property = n.child("property");
  if (!property) return std::nullopt;
  // An absent "computed" counts as not computed, so such a node is read as dot access.
  if (n.field_bool("computed") != true) {
    if (property->is("Identifier")) return property->field_stringish("name");
    return std::nullopt;
  }
  if (property->is("Literal")) return property->field_stringish("value");
  return std::nullopt;
}

// Takes a pointer so that a child lookup can be passed on directly, null included. `p.then(f)`
// gives "then"; `f()` gives nothing, since its callee is not a member expression.
std::optional<std::string> callee_property_name(const LintNode* node) {
  if (!node) return std::nullopt;
  const LintNode& n = strip_chain_expression(*node);
  if (!n.is("CallExpression")) return std::nullopt;
  const LintNode* callee = n.child("callee");
  return callee ? member_property_name(*callee) : std::nullopt;
}

std::optional<std::string> identifier_name(const LintNode& node) {
  const LintNode& n = strip_chain_expression(node);
  if (!n.is("Identifier")) return std::nullopt;
  return n.field_stringish("name");
}

// The compared name is fixed: this is true only for the identifier `Promise`. An absent name does
// not equal it.
bool is_identifier_named(const LintNode& node) { return identifier_name(node) == "Promise"; }

// The list read is "arguments", and no other. For lists under other keys use find_child_list.
std::span<const LintNode> child_list(const LintNode& node) noexcept { return node.child_list("arguments"); }

const LintNode* first_child_list_item(const LintNode& node) noexcept {
  auto args = child_list(node);
  return args.empty() ? nullptr : &args.front();
}

bool has_unknown_type_annotation(const LintNode& node) noexcept {
  const LintNode* annotation = node.child("typeAnnotation");
  if (!annotation) return false;
  // Steps through one wrapper level, as when an annotation node holds the type node. Without an
  // inner node, the annotation itself is tested.
  if (const LintNode* inner = annotation->child("typeAnnotation")) annotation = inner;
  return annotation->is("TSUnknownKeyword");
}

// Goes by syntax alone: `Promise.resolve(x)` and `new Promise(f)` match, `Promise.reject(x)` and
// `load()` do not. is_promise_valued adds the type texts.
bool is_obviously_promise_like(const LintNode& node) {
  const LintNode& n = strip_chain_expression(node);
  const LintNode* callee = n.child("callee");
  if (!callee) return false;
  if (n.is("CallExpression")) {
    const LintNode* object = member_object(*callee);
    return member_property_name(*callee) == "resolve" && object && is_identifier_named(*object);
  }
  if (n.is("NewExpression")) return identifier_name(*callee) == "Promise";
  return false;
}

// An empty optional equals no number, so a node that is not a number literal gives false without a
// separate test.
bool is_zero_literal(const LintNode& node) noexcept { return literal_number(strip_chain_expression(node)) == 0.0; }

// Accepts two shapes: a literal whose value is already -1, and the unary minus applied to the
// literal 1, which is how `-1` is normally parsed.
bool is_negative_one_literal(const LintNode& node) noexcept {
  const LintNode& n = strip_chain_expression(node);
  if (literal_number(n) == -1.0) return true;
  if (!n.is("UnaryExpression") || n.field_str("operator") != "-") return false;
  const LintNode* argument = n.child("argument");
  return argument && literal_number(*argument) == 1.0;
}

bool is_literal_string(const LintNode& node) noexcept {
  const LintNode& n = strip_chain_expression(node);
  return n.is("Literal") && n.field_str("value").has_value();
}

bool stringish_fields_equal(const LintNode& a, const LintNode& b, std::string_view key) noexcept {
  auto is_text_like = [](const Json* v) { return v && (v->is_string() || v->is_boolean() || v->is_number()); };
  const Json* x = a.field(key);
  const Json* y = b.field(key);
  // Two fields that are both absent, or both of another JSON type, count as equal; one usable
  // field against an unusable one does not.
  if (!is_text_like(x) || !is_text_like(y)) return is_text_like(x) == is_text_like(y);
  if (x->is_string() && y->is_string()) return x->get_ref<const std::string&>() == y->get_ref<const std::string&>();
  // Building the texts can throw, for example when memory runs out. Since the function is
  // noexcept, the catch turns that into "not equal" instead of ending the process.
  try {
    return a.field_stringish(key) == b.field_stringish(key);
  } catch (...) {
    return false;
  }
}

// Nothing means the node has no usable flags text. A regex with an empty flags string gives an
// empty view instead, so callers can tell the two apart.
std::optional<std::string_view> regex_flags(const LintNode& node) noexcept {
  const Json* regex = node.field("regex");
  if (!regex || !regex->is_object()) return std::nullopt;
  auto flags = regex->find("flags");
  if (flags == regex->end() || !flags->is_string()) return std::nullopt;
  return std::string_view(flags->get_ref<const std::string&>());
}

EnumMemberKind enum_member_kind(const LintNode& member) noexcept {
  const LintNode* init = member.child("initializer");
  // TypeScript numbers a member without an initializer by itself, so it is a number.
  if (!init) return EnumMemberKind::Number;
  if (init->is("Literal")) {
    if (const Json* value = init->field("value")) {
      if (value->is_number()) return EnumMemberKind::Number;
      if (value->is_string()) return EnumMemberKind::String;
    }
  }
  // Reached for initializers that are no number or string literal, such as `A | B` or a call.
  // String is asked first, so it wins if the texts satisfy both tests.
  if (type_text::is_kind_like_type_texts(init->type_texts, TypeTextKind::String)) return EnumMemberKind::String;
  if (type_text::is_kind_like_type_texts(init->type_texts, TypeTextKind::Number)) return EnumMemberKind::Number;
  return EnumMemberKind::Unknown;
}

bool is_any_like_node(const LintNode& node) noexcept {
  return is_keyword_like_node(node, "TSAnyKeyword", "any", TypeTextKind::Any);
}

bool is_unknown_like_node(const LintNode& node) noexcept {
  return is_keyword_like_node(node, "TSUnknownKeyword", "unknown", TypeTextKind::Unknown);
}

bool is_error_like_node(const LintNode& node) {
  const LintNode& n = strip_chain_expression(node);
  if (n.is("NewExpression")) {
    if (const LintNode* callee = n.child("callee")) {
      std::optional<std::string> name = identifier_name(*callee);
      // Covers a constructor reached through an object: in `new errors.HttpError()` the callee has
      // no identifier name, and the property name "HttpError" is used.
      if (!name) name = member_property_name(*callee);
      if (name && ends_with_error(*name)) return true;
    }
  }
  // Every member of a union must be an error: `"literal" | Error` ends in "Error" but is none.
  for (const std::string& t : node.type_texts) {
    // Records that the walk visited at least one part, so that a text yielding no parts cannot
    // pass as "all errors".
    bool some_part = false;
    // `TypeError | RangeError` passes, while `Error | undefined` fails at its second part. One
    // passing text is enough for the whole node.
    const bool all_errors = split::for_each_ref(t, '|', split::kNoSeparator, [&](std::string_view part) {
      some_part = true;
      return ends_with_error(part);
    });
    if (some_part && all_errors) return true;
  }
  // The last resort goes by shape: a value with both a `name` and a `message` property is treated
  // as an error, whatever its type is called.
  return contains(node.property_names, "name") && contains(node.property_names, "message");
}

// Each atom of each text must be any, bigint or number: `number | bigint` passes, `number |
// string` does not. With no type texts nothing is known, and the answer is false.
bool is_unary_minus_type_safe(TextList type_texts) noexcept {
  if (type_texts.empty()) return false;
  for (std::string_view text : type_texts) {
    bool all = split::for_each_ref(text, '|', '&', [](std::string_view part) {
      auto kind = type_text::classify_atomic_type_text(split::strip_wrapping_parens(part));
      return kind == TypeTextKind::Any || kind == TypeTextKind::BigInt || kind == TypeTextKind::Number;
    });
    if (!all) return false;
  }
  return true;
}

bool has_unsafe_any_flow_within_bound(TextList sources, TextList targets) {
  // Every unsafe flow starts at an "any" atom of a source: without those three letters in a
  // source text there is none, and nothing needs parsing (the common case).
  bool some_any = false;
  // A plain substring search may say yes too often, as for "Company", which only costs the full
  // test below. It cannot miss an `any` atom, so the early return loses nothing.
  for (std::string_view s : sources) some_any = some_any || s.find("any") != std::string_view::npos;
  if (!some_any) return false;
  // One target beyond the bound makes the whole answer false, whereas the sources are passed
  // through texts_within_bound before the flow test.
  if (walk::some_text_beyond_bound(targets)) return false;
  return unsafe_flow::has_unsafe_any_flow(walk::texts_within_bound(sources), targets);
}

// A union matches when one of its parts does. Each part is tried by its base name and in full, so
// both "Map" and "Map<string, number>" in `names` match the part `Map<string, number>`.
bool type_texts_match_names(TextList type_texts, TextList names) noexcept {
  if (names.empty()) return false;
  auto named = [&](std::string_view n) {
    for (std::string_view name : names) {
      if (name == n) return true;
    }
    return false;
  };
  for (std::string_view text : type_texts) {
    // The callback returns false on a match to stop the walk, and the walk then returns false as
    // well, hence the negation.
    bool matched = !split::for_each_ref(text, '|', split::kNoSeparator, [&](std::string_view p) {
      std::string_view base;
      if (p.ends_with("[]")) {
        // Array shorthand is matched under its generic name: `string[]` is looked up as "Array"
        // and `readonly string[]` as "ReadonlyArray".
        base = p.starts_with("readonly ") ? "ReadonlyArray" : "Array";
      } else {
        // Without a `<` the search gives npos, and substr then keeps the whole part.
        base = p.substr(0, p.find('<'));
      }
      return !(named(base) || named(p));  // stop the walk at the first match
    });
    if (matched) return true;
  }
  return false;
}

bool is_function_node_kind(std::string_view kind) noexcept {
  return kind == "FunctionDeclaration" || kind == "FunctionExpression" || kind == "ArrowFunctionExpression";
}

// Wider than is_function_node_kind: a kind with "Function" anywhere in it passes, so type nodes
// such as "TSFunctionType" do too.
bool kind_names_function(std::string_view kind) noexcept { return kind.find("Function") != std::string_view::npos; }

// The binary search relies on child_lists being sorted by key; in an unsorted list an existing key
// could be missed. Null means there is no such list, which differs from a list that is present but
// empty.
const std::vector<LintNode>* find_child_list(const LintNode& node, std::string_view key) noexcept {
  auto it = std::lower_bound(node.child_lists.begin(), node.child_lists.end(), key,
                             [](const auto& entry, std::string_view k) { return entry.first < k; });
  return it != node.child_lists.end() && it->first == key ? &it->second : nullptr;
}

// The syntax test comes first, so `new Promise(f)` is recognised even on a node without type
// texts.
bool is_promise_valued(const LintNode& node) {
  return is_obviously_promise_like(node) || type_text::is_promise_like_type_texts(node.type_texts, node.property_names);
}

// Only the first element of the options array is considered, and only when it is an object. The
// pointer refers into `fields` and is valid as long as that is.
const Json::object_t* rule_options(const Json::object_t& fields) noexcept {
  auto it = fields.find("__ruleOptions");
  if (it == fields.end() || !it->second.is_array() || it->second.empty()) return nullptr;
  const Json& first = it->second.front();
  return first.is_object() ? &first.get_ref<const Json::object_t&>() : nullptr;
}

// Accepts three forms of entry and flattens them in order, keeping duplicates: ["a", {"name":
// "b"}, {"name": ["c", "d"]}] gives a, b, c, d. Entries of another form are skipped.
std::vector<std::string> rule_allow_list_names(const Json::object_t& fields, std::string_view key) {
  std::vector<std::string> names;
  const Json::object_t* options = rule_options(fields);
  if (!options) return names;
  auto it = options->find(key);
  if (it == options->end() || !it->second.is_array()) return names;
  for (const Json& e : it->second) {
    if (e.is_string()) {
      names.push_back(e.get<std::string>());
      continue;
    }
    if (!e.is_object()) continue;
    auto name = e.find("name");
    if (name == e.end()) continue;
    if (name->is_string()) {
      names.push_back(name->get<std::string>());
    } else if (name->is_array()) {
      for (const Json& n : *name) {
        if (n.is_string()) names.push_back(n.get<std::string>());
      }
    }
  }
  return names;
}

}  // namespace helpers

// Null covers both no options object and no such key. An option that is present as JSON null gives
// a non-null pointer, and the typed readers then reject it by its type.
const Json* RuleOptions::get(std::string_view key) const noexcept {
  if (!object_) return nullptr;
  auto it = object_->find(key);
  return it == object_->end() ? nullptr : &it->second;
}

bool RuleOptions::flag(std::string_view key, bool fallback) const noexcept {
  const Json* v = get(key);
  // Only a JSON boolean overrides the fallback: 0 or "false" leaves it in force.
  return v && v->is_boolean() ? v->get<bool>() : fallback;
}

std::optional<std::string_view> RuleOptions::string(std::string_view key) const noexcept {
  const Json* v = get(key);
  if (!v || !v->is_string()) return std::nullopt;
  return std::string_view(v->get_ref<const std::string&>());
}

std::optional<double> RuleOptions::number(std::string_view key) const noexcept {
  const Json* v = get(key);
  if (!v || !v->is_number()) return std::nullopt;
  return v->get<double>();
}

std::vector<std::string> RuleOptions::string_list(std::string_view key, std::vector<std::string> defaults) const {
  const Json* v = get(key);
  // The defaults apply only when the option is absent or not an array. An empty array, or one
  // without strings, replaces them with an empty list.
  if (!v || !v->is_array()) return defaults;
  std::vector<std::string> out;
  out.reserve(v->size());
  for (const Json& e : *v) {
    if (e.is_string()) out.push_back(e.get<std::string>());
  }
  return out;
}

std::optional<std::string_view> RuleOptions::first_string() const noexcept {
  // Reads the raw fields rather than object_, because options of the form ["always"] start with a
  // string and rule_options gives no object for them.
  auto it = fields_->find("__ruleOptions");
  if (it == fields_->end() || !it->second.is_array() || it->second.empty() || !it->second.front().is_string()) {
    return std::nullopt;
  }
  return std::string_view(it->second.front().get_ref<const std::string&>());
}

}  // namespace fenro::lint
