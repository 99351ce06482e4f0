#include "fenro_core/lint/rules/no_base_to_string.h"

#include <algorithm>

#include "fenro_core/lint/helpers.h"
#include "fenro_core/lint/unicode.h"
#include "fenro_core/lint/walk.h"
#include "fenro_core/utils/split.h"
#include "fenro_core/utils/type_text.h"

namespace fenro::lint {

namespace no_base_to_string {

namespace {

constexpr std::string_view kSafeNames[] = {
    "URL",      "Date",     "Error",      "RegExp",      "URIError",       "Function",
    "EvalError", "TypeError", "RangeError", "SyntaxError", "ReferenceError", "URLSearchParams",
};

constexpr std::string_view kUnsafeGenerics[] = {"Map<", "ReadonlyMap<", "Set<",     "ReadonlySet<",
                                                "Record<", "WeakMap<",  "WeakSet<", "Promise<"};

bool has_name(TextList names, std::string_view name) noexcept {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Rules 1 to 14 of the decision list, `depth` levels into element and tuple texts.
bool unsafe_at(std::string_view text, const Options& options, TextList property_names, std::size_t depth) noexcept;

// Some "|" member of `text` is unsafe (without property names).
bool some_member_unsafe(std::string_view text, const Options& options, std::size_t depth) noexcept {
  return !split::for_each_ref(text, '|', split::kNoSeparator,
                              [&](std::string_view member) { return !unsafe_at(member, options, {}, depth); });
}

bool unsafe_at(std::string_view raw, const Options& options, TextList property_names, std::size_t depth) noexcept {
  // Deeper than the bound nothing is known, so nothing is reported.
  if (depth > walk::kMaxDepth) return false;
  const std::string_view text = split::trim(raw);
  switch (type_text::classify_type_text(text)) {
    case TypeTextKind::BigInt:
    case TypeTextKind::Boolean:
    case TypeTextKind::Nullish:
    case TypeTextKind::Number:
    case TypeTextKind::RegExp:
    case TypeTextKind::String: return false;
    default: break;
  }
  if (text == "symbol") return true;
  if (text == "unknown") return options.check_unknown;
  if (text.find("=>") != std::string_view::npos) return false;
  if (text.starts_with("new ")) return false;
  if (std::find(std::begin(kSafeNames), std::end(kSafeNames), text) != std::end(kSafeNames)) return false;
  if (has_name(options.ignored_type_names(), text.substr(0, text.find('<')))) return false;
  if (std::optional<std::string_view> element = array_element_text(text)) {
    return some_member_unsafe(*element, options, depth + 1);
  }
  if (text.size() >= 2 && text.starts_with('[') && text.ends_with(']')) {
    return !split::for_each_ref(text.substr(1, text.size() - 2), ',', split::kNoSeparator,
                                [&](std::string_view element) { return !unsafe_at(element, options, {}, depth + 1); });
  }
  if (text.starts_with('{')) return true;
  if (text == "object" || text == "Object") return true;
  for (std::string_view prefix : kUnsafeGenerics) {
    if (text.starts_with(prefix)) return true;
  }
  std::optional<char32_t> first = unicode::first_scalar(text);
  if (first && unicode::is_uppercase(*first) && !property_names.empty()) {
    return !has_name(property_names, "toString") && !has_name(property_names, "toLocaleString");
  }
  return false;
}

bool is_string_like(const LintNode& operand) noexcept {
  return helpers::is_literal_string(operand) || type_text::is_kind_like_type_texts(operand.type_texts, TypeTextKind::String);
}

// The member name of one property of an object literal: its key's "name", else its own.
std::optional<std::string_view> property_name(const LintNode& property) noexcept {
  if (const LintNode* key = property.child("key")) {
    if (auto name = key->field_str("name")) return name;
  }
  return property.field_str("name");
}

bool is_unsafe_value(const LintNode& value, const Options& options) noexcept {
  const LintNode& inner = helpers::strip_chain_expression(value);
  if (inner.is("ObjectExpression")) {
    for (const LintNode& property : inner.child_list("properties")) {
      std::optional<std::string_view> name = property_name(property);
      if (name == "toString" || name == "toLocaleString") return false;
    }
    return true;
  }
  for (const std::string& text : value.type_texts) {
    bool unsafe = !split::for_each_ref(text, '|', split::kNoSeparator, [&](std::string_view member) {
      return !is_unsafe_stringified_text(member, options, value.property_names);
    });
    if (unsafe) return true;
  }
  return false;
}

void report_if_unsafe(RuleContext& ctx, const LintNode& value, const Options& options) {
  if (is_unsafe_value(value, options)) ctx.report_with_suggestions("unexpected", value.range, {});
}

}  // namespace

Options Options::read(const LintNode& node) {
  RuleOptions o(node);
  Options out;
  out.check_unknown = o.flag("checkUnknown", false);
  if (const Json* names = o.get("ignoredTypeNames"); names && names->is_array()) {
    out.ignored_option = o.string_list("ignoredTypeNames", {});
  }
  return out;
}

bool is_unsafe_stringified_text(std::string_view text, const Options& options, TextList property_names) noexcept {
  // One pass tells a text too deep to judge, before its element and tuple levels are followed.
  if (walk::nests_deeper_than(text, walk::kMaxDepth)) return false;
  return unsafe_at(text, options, property_names, 0);
}

std::optional<std::string_view> array_element_text(std::string_view text) noexcept {
  // `readonly object[]` is an array of `object`: the word goes first, before the "[]" is taken
  // off, which would leave the element `readonly object`. A loop, as the word may repeat.
  while (text.starts_with(type_text::kReadonlyPrefix)) text = split::trim(text.substr(type_text::kReadonlyPrefix.size()));
  if (text.ends_with("[]")) {
    std::string_view element = split::trim(text.substr(0, text.size() - 2));
    if (element.size() >= 2 && element.starts_with('(') && element.ends_with(')')) {
      element = element.substr(1, element.size() - 2);
    }
    return element;
  }
  for (std::string_view prefix : {std::string_view("Array<"), std::string_view("ReadonlyArray<")}) {
    if (!text.starts_with(prefix)) continue;
    std::string_view element = text.substr(prefix.size());
    if (element.ends_with('>')) element.remove_suffix(1);
    return element;
  }
  return std::nullopt;
}

}  // namespace no_base_to_string

void NoBaseToStringRule::check(RuleContext& ctx, const LintNode& node) const {
  using namespace no_base_to_string;
  const Options options = Options::read(node);
  if (node.is("BinaryExpression")) {
    if (node.field_str("operator") != "+") return;
    const LintNode* left = node.child("left");
    const LintNode* right = node.child("right");
    if (!left || !right) return;
    // The operand beside a string is the one converted; the right one is looked at first.
    if (is_string_like(*left)) report_if_unsafe(ctx, *right, options);
    if (is_string_like(*right)) report_if_unsafe(ctx, *left, options);
    return;
  }
  if (node.is("CallExpression")) {
    const LintNode* callee = node.child("callee");
    if (!callee) return;
    if (helpers::identifier_name(*callee) == "String") {
      std::span<const LintNode> arguments = node.child_list("arguments");
      if (!arguments.empty()) report_if_unsafe(ctx, arguments.front(), options);
      return;
    }
    // `x.toString()` is the conversion itself, whatever arguments it is given.
    const std::optional<std::string> method = helpers::callee_property_name(&node);
    if (method == "toString" || method == "toLocaleString") {
      if (const LintNode* object = helpers::member_object(*callee)) report_if_unsafe(ctx, *object, options);
    }
    return;
  }
  if (node.is("TemplateLiteral")) {
    // The values of a tagged template go to the tag function as they are, not stringified.
    if (node.field_str("__parentKind") == "TaggedTemplateExpression") return;
    for (const LintNode& e : node.child_list("expressions")) report_if_unsafe(ctx, e, options);
  }
}

}  // namespace fenro::lint
