#include "fenro_core/lint/rules/prefer_reduce_type_parameter.h"

#include <string>

#include "fenro_core/lint/fixes.h"
#include "fenro_core/lint/helpers.h"
#include "fenro_core/lint/rules/no_unsafe_type_assertion.h"
#include "fenro_core/utils/split.h"
#include "fenro_core/utils/type_text.h"

namespace fenro::lint {

namespace prefer_reduce_type_parameter {

namespace {

bool is_assertion(const LintNode& node) noexcept { return node.is("TSAsExpression") || node.is("TSTypeAssertion"); }

bool is_ascii_upper(char c) noexcept { return c >= 'A' && c <= 'Z'; }
bool is_ascii_word(char c) noexcept {
  return is_ascii_upper(c) || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

bool is_identifier_char(char c) noexcept { return is_ascii_word(c) || c == '$' || static_cast<unsigned char>(c) >= 0x80; }

// `text` after a leading `readonly` and the blanks that follow it.
std::string_view without_readonly(std::string_view text) noexcept {
  if (text.starts_with("readonly") && text.size() > 8 && split::is_white_space(static_cast<unsigned char>(text[8]))) {
    return split::trim(text.substr(8));
  }
  return text;
}

// A member of an object type text that `{}` need not have: an optional property or method
// (`a?: T`, `readonly 'b'?: T`, `[k]?: T`, `m?(): T`) or an index signature (`[k: string]: T`).
// Anything else (a required member, a call signature, an accessor, a text not read here) counts
// as required.
bool is_member_not_required(std::string_view member) noexcept {
  member = without_readonly(member);
  std::size_t key_end = 0;
  if (member.starts_with("[")) {
    // The matching "]": a key in brackets, or an index signature when a ":" stands inside.
    Nesting nesting;
    bool colon = false;
    for (std::size_t i = 0; i < member.size(); ++i) {
      const bool inside_brackets_only = nesting.square == 1 && (nesting.angle | nesting.paren | nesting.brace) == 0 &&
                                        nesting.quote == Nesting::kNoQuote;
      if (member[i] == ':' && inside_brackets_only) colon = true;
      nesting.step(static_cast<unsigned char>(member[i]));
      if (nesting.at_top_level()) {
        key_end = i + 1;
        break;
      }
    }
    if (key_end == 0) return false;
    if (colon) return true;
  } else if (!member.empty() && (member.front() == '"' || member.front() == '\'')) {
    const std::size_t close = member.find(member.front(), 1);
    if (close == std::string_view::npos) return false;
    key_end = close + 1;
  } else {
    while (key_end < member.size() && is_identifier_char(member[key_end])) ++key_end;
    if (key_end == 0) return false;
  }
  return split::trim(member.substr(key_end)).starts_with("?");
}

// An object type text every member of which `{}` may leave out: `{}`, `{ a?: number; b?(): void }`.
bool is_object_type_without_required_members(std::string_view text) {
  if (!split::is_wrapped_by(text, '{', '}')) return false;
  const std::string_view body = text.substr(1, text.size() - 2);
  // Members end at ";" or "," or at a line break.
  return split::for_each_ref(body, ';', ',', [](std::string_view piece) {
    return split::for_each_ref(piece, '\n', split::kNoSeparator, is_member_not_required);
  });
}

// `Record<K, V>` whose keys are all of a kind that makes an index signature (string, number,
// symbol, PropertyKey), so that the record has no member `{}` lacks; the values do not matter.
bool is_record_without_required_members(std::string_view text) {
  std::optional<std::pair<std::string_view, std::string_view>> generic = split::split_generic(text);
  if (!generic || generic->first != "Record") return false;
  split::PieceList arguments = split::split_refs(generic->second, ',');
  if (arguments.size() != 2) return false;
  return split::for_each_ref(arguments[0], '|', split::kNoSeparator, [](std::string_view key) {
    key = split::strip_wrapping_parens(key);
    return key == "string" || key == "number" || key == "symbol" || key == "PropertyKey";
  });
}

// True when `{}` is plainly of the asserted type: a type that asks for no member at all. `{}`
// lacks every required property, so `{} as Record<'a' | 'b', boolean>` or `{} as { total: number }`
// moved to the type argument would not compile.
bool admits_empty_object(std::string_view text) {
  if (text == "any" || text == "object" || text == "unknown") return true;
  if (std::optional<std::pair<std::string_view, std::string_view>> generic = split::split_generic(text)) {
    if (generic->first == "Partial") return true;
  }
  return is_record_without_required_members(text) || is_object_type_without_required_members(text);
}

// A type text that "[]" binds to as a whole: nothing at its top level that binds more loosely
// (a blank as in `keyof T`, `|`, `&`, `=>`, `?`, `:`, `,`). `(A | B)`, `Map<K, V>`, `{ a: 1 }`.
bool is_single_operand(std::string_view text) noexcept {
  text = split::trim(text);
  if (text.empty()) return false;
  Nesting nesting;
  for (char c : text) {
    if (nesting.at_top_level()) {
      const bool loose = split::is_white_space(static_cast<unsigned char>(c)) || c == '|' || c == '&' || c == '=' ||
                         c == '?' || c == ':' || c == ',';
      if (loose) return false;
    }
    nesting.step(static_cast<unsigned char>(c));
  }
  return true;
}

// An array type, which `[]` fits whatever its elements: `E[]`, `readonly E[]`, `Array<E>`,
// `ReadonlyArray<E>`. `A & B[]`, `keyof T[]` or `() => T[]` end in "[]" but are none.
bool is_array_type(std::string_view text) noexcept {
  text = without_readonly(split::trim(text));
  for (std::string_view name : {std::string_view("Array"), std::string_view("ReadonlyArray")}) {
    if (text.starts_with(name) && split::is_wrapped_by(split::trim(text.substr(name.size())), '<', '>')) return true;
  }
  return text.ends_with("[]") && is_single_operand(text.substr(0, text.size() - 2));
}

// A tuple element that `[]` need not have: optional (`T?`, `name?: T`) or the rest of an array
// type (`...T[]`, `...rest: T[]`). A rest of anything else (`...T` of a type parameter) may ask
// for elements.
bool is_element_not_required(std::string_view element) noexcept {
  const bool rest = element.starts_with("...");
  if (rest) element = split::trim(element.substr(3));
  std::size_t name_end = 0;
  while (name_end < element.size() && is_identifier_char(element[name_end])) ++name_end;
  std::string_view after_name = split::trim(element.substr(name_end));
  if (rest) {
    if (name_end > 0 && after_name.starts_with(":")) element = after_name.substr(1);
    return is_array_type(element);
  }
  if (element.ends_with("?")) return true;
  return name_end > 0 && after_name.starts_with("?") && split::trim(after_name.substr(1)).starts_with(":");
}

// True when `[]` is plainly of the asserted type: an array type, or a tuple that asks for no
// element (`[]`, `[number?]`, `[a?: number, ...rest: string[]]`). `[] as [number, string]` moved
// to the type argument would not compile: `[]` lacks the elements.
bool admits_empty_array(std::string_view text) {
  if (is_array_type(text)) return true;
  if (!split::is_wrapped_by(text, '[', ']')) return false;
  return split::for_each_ref(text.substr(1, text.size() - 2), ',', split::kNoSeparator, is_element_not_required);
}

}  // namespace

std::optional<std::string_view> type_annotation_text(const LintNode& assertion) noexcept {
  std::optional<std::string_view> text = assertion.field_str("__typeAnnotationText");
  if (!text) return std::nullopt;
  std::string_view trimmed = split::trim(*text);
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

bool is_bare_type_parameter(std::string_view text) noexcept {
  if (text.empty() || !is_ascii_upper(text.front())) return false;
  for (char c : text.substr(1)) {
    if (!is_ascii_word(c)) return false;
  }
  return true;
}

bool is_obviously_assignable_initializer(const LintNode& expression, std::string_view text_in) {
  const std::string_view text = split::trim(text_in);
  const std::string asserted = no_unsafe_type_assertion::normalize_type_text(text);
  for (const std::string& own : expression.type_texts) {
    if (no_unsafe_type_assertion::normalize_type_text(own) == asserted) return true;
  }
  if (expression.is("ObjectExpression")) {
    if (!expression.child_list("properties").empty()) return false;
    return admits_empty_object(text);
  }
  if (expression.is("ArrayExpression")) {
    if (!type_text::is_array_like_type_texts({text})) return false;
    return !expression.child_list("elements").empty() || admits_empty_array(text);
  }
  return false;
}

std::optional<LintSuggestion> move_type_parameter_suggestion(const LintNode& call, std::uint32_t callee_end,
                                                             const LintNode& assertion, const LintNode& expression) {
  std::optional<std::string_view> text = type_annotation_text(assertion);
  if (!text) return std::nullopt;
  TextRange removal;
  if (assertion.is("TSAsExpression")) {
    removal = {expression.range.end, assertion.range.end};  // ` as T`
  } else if (assertion.is("TSTypeAssertion")) {
    removal = {assertion.range.start, expression.range.start};  // `<T>`
  } else {
    return std::nullopt;
  }
  if (removal.start > removal.end) return std::nullopt;
  std::vector<LintFix> edits{LintFix::remove(removal)};
  if (!call.child("typeArguments") && !call.child("typeParameters") && !call.child("typeParameterInstantiation")) {
    // A callee that ends inside the removed assertion means ranges that contradict each other:
    // the edits would overlap.
    if (callee_end > removal.start && callee_end < removal.end) return std::nullopt;
    edits.push_back(LintFix::insert(callee_end, "<" + std::string(*text) + ">"));
  }
  return fixes::suggestion_from_table(PreferReduceTypeParameterRule::kMessages, "moveTypeParameter", std::move(edits));
}

}  // namespace prefer_reduce_type_parameter

void PreferReduceTypeParameterRule::check(RuleContext& ctx, const LintNode& node) const {
  using namespace prefer_reduce_type_parameter;
  if (!node.is("CallExpression") || helpers::callee_property_name(&node) != "reduce") return;
  std::span<const LintNode> args = node.child_list("arguments");
  if (args.size() < 2 || !is_assertion(args[1])) return;
  const LintNode& assertion = args[1];
  const LintNode* callee = node.child("callee");
  const LintNode* receiver = callee ? helpers::member_object(*callee) : nullptr;
  if (!receiver) return;
  if (!receiver->is("ArrayExpression") && !type_text::is_array_like_type_texts(receiver->type_texts)) return;
  std::optional<std::string_view> text = type_annotation_text(assertion);
  if (!text || is_bare_type_parameter(*text)) return;
  const LintNode* expression = assertion.child("expression");
  if (!expression || !is_obviously_assignable_initializer(*expression, *text)) return;
  std::vector<LintSuggestion> suggestions;
  if (auto s = move_type_parameter_suggestion(node, callee->range.end, assertion, *expression)) suggestions.push_back(std::move(*s));
  ctx.report_with_suggestions("preferTypeParameter", assertion.range, std::move(suggestions));
}

}  // namespace fenro::lint
