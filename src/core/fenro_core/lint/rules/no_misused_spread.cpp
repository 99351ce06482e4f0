#include "fenro_core/lint/rules/no_misused_spread.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "fenro_core/lint/facts.h"
#include "fenro_core/lint/fixes.h"
#include "fenro_core/utils/type_text.h"

namespace fenro::lint {

namespace no_misused_spread {

namespace {

bool has_property(const LintNode& node, std::string_view name) noexcept {
  return std::find(node.property_names.begin(), node.property_names.end(), name) != node.property_names.end();
}

bool is_string(const LintNode& argument) noexcept {
  return facts::is_true(argument, "__spreadIsString") ||
         type_text::is_kind_like_type_texts(argument.type_texts, TypeTextKind::String);
}

// Operands that take `await ` without parentheses.
bool is_simple_operand(const LintNode& node) noexcept {
  static constexpr std::string_view kSimple[] = {
      "Literal",         "Identifier",      "NewExpression",   "CallExpression",   "ThisExpression",
      "TemplateLiteral", "ArrayExpression", "AwaitExpression", "MemberExpression", "ObjectExpression",
      "TaggedTemplateExpression",
  };
  return std::any_of(std::begin(kSimple), std::end(kSimple), [&](std::string_view k) { return node.is(k); });
}

// The whole-object form of the Map fix needs the literal's braces outside the spread, the
// spread's "..." before its argument and the argument before the closing brace; offsets out of
// that order would make edits that overlap or wrap around.
std::optional<TextRange> enclosing_object(const LintNode& spread, const LintNode& argument) noexcept {
  if (spread.field_str("__parentKind") != "ObjectExpression") return std::nullopt;
  if (spread.field_f64("__objectPropertyCount") != 1.0) return std::nullopt;
  std::optional<std::uint32_t> start = facts::offset_fact(spread, "__objectStart");
  std::optional<std::uint32_t> end = facts::offset_fact(spread, "__objectEnd");
  if (!start || !end) return std::nullopt;
  const std::uint64_t dots_end = std::uint64_t{spread.range.start} + 3;
  const bool in_order = *start < spread.range.start && dots_end <= argument.range.start &&
                        argument.range.start <= argument.range.end && argument.range.end < *end;
  if (!in_order) return std::nullopt;
  return TextRange{*start, *end};
}

}  // namespace

LintSuggestion add_await_suggestion(const LintNode& argument) {
  const LintNode* n = &argument;
  while (n->is("ChainExpression") || n->is("TSNonNullExpression")) {
    const LintNode* inner = n->child("expression");
    if (!inner) break;
    n = inner;
  }
  std::vector<LintFix> edits;
  if (is_simple_operand(*n)) {
    edits.push_back(LintFix::insert(n->range.start, "await "));
  } else {
    edits = fixes::wrap(n->range, "await (", ")");
  }
  return fixes::suggestion_from_table(NoMisusedSpreadRule::kMessages, "addAwait", std::move(edits));
}

LintSuggestion replace_map_suggestion(const LintNode& spread, const LintNode& argument) {
  // A sequence expression (`...(a, map)`) keeps parentheses of its own inside the call, which
  // would otherwise take it for two arguments.
  const bool sequence = argument.is("SequenceExpression");
  const std::string_view open = sequence ? "Object.fromEntries((" : "Object.fromEntries(";
  const std::string_view close = sequence ? "))" : ")";
  std::vector<LintFix> edits;
  if (std::optional<TextRange> object = enclosing_object(spread, argument)) {
    // The call takes the place of the whole literal: its braces, the "...", a trailing comma
    // and the blanks and line breaks between them all go.
    edits.reserve(2);
    edits.push_back(LintFix::replace(object->start, argument.range.start, std::string(open)));
    edits.push_back(LintFix::replace(argument.range.end, object->end, std::string(close)));
  } else {
    edits = fixes::wrap(argument.range, std::string(open), std::string(close));
  }
  return fixes::suggestion_from_table(NoMisusedSpreadRule::kMessages, "replaceMapSpreadInObject", std::move(edits));
}

}  // namespace no_misused_spread

void NoMisusedSpreadRule::check(RuleContext& ctx, const LintNode& node) const {
  using namespace no_misused_spread;
  const LintNode* argument = node.child("argument");
  if (!argument) argument = node.child("expression");
  if (!argument) return;
  if (facts::is_true(node, "__spreadAllowed")) return;

  const bool object_spread = node.is("JSXSpreadAttribute") || node.field_str("__parentKind") == "ObjectExpression";
  if (!object_spread) {
    if (is_string(*argument)) ctx.report_with_suggestions("noStringSpread", node.range, {});
    return;
  }
  const LintNode& a = *argument;
  if (facts::is_true(a, "__spreadIsPromise") || has_property(a, "then")) {
    ctx.report_with_suggestions("noPromiseSpreadInObject", node.range, {add_await_suggestion(a)});
    return;
  }
  if (facts::is_true(a, "__spreadIsFunctionWithoutProps")) {
    ctx.report_with_suggestions("noFunctionSpreadInObject", node.range, {});
    return;
  }
  if (facts::is_true(a, "__spreadIsMap")) {
    // A union whose members are not all Maps would not become entries; no fix is offered then.
    std::vector<LintSuggestion> suggestions;
    if (a.field_bool("__spreadAllUnionPartsMap") != false) suggestions.push_back(replace_map_suggestion(node, a));
    ctx.report_with_suggestions("noMapSpreadInObject", node.range, std::move(suggestions));
    return;
  }
  if (facts::is_true(a, "__spreadIsArray") || type_text::is_array_like_type_texts(a.type_texts)) {
    ctx.report_with_suggestions("noArraySpreadInObject", node.range, {});
    return;
  }
  if (facts::is_true(a, "__spreadIsIterable") || has_property(a, "[Symbol.iterator]") ||
      has_property(a, "Symbol.iterator")) {
    // A string is passed on to the class checks, which it never meets: a string spread into an
    // object is not reported.
    if (!is_string(a)) {
      ctx.report_with_suggestions("noIterableSpreadInObject", node.range, {});
      return;
    }
  }
  if (a.fields.empty()) return;
  if (facts::is_true(a, "__spreadIsClassInstance")) {
    ctx.report_with_suggestions("noClassInstanceSpreadInObject", node.range, {});
    return;
  }
  if (facts::is_true(a, "__spreadIsClassDeclaration")) {
    ctx.report_with_suggestions("noClassDeclarationSpreadInObject", node.range, {});
  }
}

}  // namespace fenro::lint
