#include "fenro_core/lint/rules/no_unnecessary_type_conversion.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "fenro_core/lint/facts.h"
#include "fenro_core/lint/fixes.h"
#include "fenro_core/lint/helpers.h"
#include "fenro_core/lint/number.h"
#include "fenro_core/lint/saturate.h"
#include "fenro_core/lint/type_pieces.h"
#include "fenro_core/utils/split.h"

namespace fenro::lint {

namespace no_unnecessary_type_conversion {
namespace {

using Messages = NoUnnecessaryTypeConversionRule;

// Kinds whose source text stands alone in any position.
constexpr std::array<std::string_view, 8> kSimpleKinds = {"Literal",         "Identifier",      "NewExpression",
                                                          "CallExpression",  "ArrayExpression", "MemberExpression",
                                                          "ObjectExpression", "TaggedTemplateExpression"};

// Parents in which `x satisfies T` needs parentheses.
constexpr std::array<std::string_view, 10> kWrappingParents = {
    "NewExpression",    "CallExpression",    "UnaryExpression",       "AwaitExpression",         "UpdateExpression",
    "BinaryExpression", "MemberExpression", "LogicalExpression",     "ConditionalExpression",   "TaggedTemplateExpression"};

template <std::size_t N>
bool one_of(std::string_view text, const std::array<std::string_view, N>& words) noexcept {
  return std::find(words.begin(), words.end(), text) != words.end();
}

// Some text has at least one piece, and `test` holds for every piece of it.
template <class Test>
bool some_text_with_every_piece(TextList texts, Test&& test) {
  for (std::string_view text : texts) {
    split::PieceList parts = type_pieces(text);
    if (!parts.empty() && std::all_of(parts.begin(), parts.end(), test)) return true;
  }
  return false;
}

bool is_empty_string_literal(const LintNode* node) noexcept {
  return node && node->is("Literal") && node->field_str("value") == std::string_view();
}

LintSuggestion remove_suggestion(LintFix fix) {
  return fixes::suggestion_from_table(Messages::kMessages, "suggestRemove", {std::move(fix)});
}

LintSuggestion satisfies_suggestion(LintFix fix) {
  return fixes::suggestion_from_table(Messages::kMessages, "suggestSatisfies", {std::move(fix)});
}

std::string satisfies_text(const std::string& code, std::string_view type_name) {
  std::string s = code;
  s.append(" satisfies ").append(type_name);
  return s;
}

std::string wrapped(std::string s) { return "(" + s + ")"; }

// Both suggestions over the conversion `node`, or none when the operand has no text.
std::vector<LintSuggestion> build_suggestions(const LintNode& node, std::string_view type_name, const LintNode& operand) {
  std::optional<std::string> code = inner_code(operand);
  if (!code) return {};
  std::string s = satisfies_text(*code, type_name);
  std::optional<std::string_view> parent = node.field_str("__parentKind");
  if (parent && one_of(*parent, kWrappingParents) && !facts::is_true(node, "__parenthesized")) s = wrapped(s);
  return {remove_suggestion(LintFix::replace(node.range, *code)), satisfies_suggestion(LintFix::replace(node.range, s))};
}

// `!!x` and `~~x`: both fixes replace the whole double operator expression. The visited node is
// the inner operator, so where the whole stands comes from "__outerParentKind"; without it the
// satisfies text is wrapped, which fits anywhere (`typeof !!x` needs it).
std::vector<LintSuggestion> build_double_suggestions(const LintNode& node, TextRange outer, std::string_view type_name,
                                                     const LintNode& operand) {
  std::optional<std::string> code = inner_code(operand);
  if (!code) return {};
  std::string s = satisfies_text(*code, type_name);
  std::optional<std::string_view> parent = node.field_str("__outerParentKind");
  if (!parent || one_of(*parent, kWrappingParents)) s = wrapped(s);
  return {remove_suggestion(LintFix::replace(outer, *code)), satisfies_suggestion(LintFix::replace(outer, s))};
}

// Where a statement may simply go: in a list of statements.
constexpr std::array<std::string_view, 5> kStatementListKinds = {"BlockStatement", "Program", "SwitchCase",
                                                                  "StaticBlock", "TSModuleBlock"};

// `s += ""`: a statement of its own in a list of statements goes entirely; any other becomes
// `s` (the branch of an `if` or a loop body needs a statement, "__statementParentKind" tells).
std::vector<LintSuggestion> build_plus_equals_suggestions(const LintNode& node, const LintNode& left) {
  std::optional<std::string> code = inner_code(left);
  if (!code) return {};
  std::optional<TextRange> statement;
  std::optional<std::string_view> holder = node.field_str("__statementParentKind");
  if (node.field_str("__parentKind") == "ExpressionStatement" && holder && one_of(*holder, kStatementListKinds)) {
    statement = facts::range_pair_fact(node, "__statementRange");
  }
  LintFix remove = statement ? LintFix::remove(*statement) : LintFix::replace(node.range, *code);
  return {remove_suggestion(std::move(remove)),
          satisfies_suggestion(LintFix::replace(node.range, satisfies_text(*code, "string")))};
}

// The report ranges join offsets of two nodes; when the host's ranges contradict each other the
// end is raised to the start, as the fix builders do, so that no report comes back inverted.
void report(RuleContext& ctx, std::uint32_t start, std::uint32_t end, std::vector<LintSuggestion> suggestions) {
  ctx.report_with_suggestions("unnecessaryTypeConversion", start, std::max(start, end), std::move(suggestions));
}

struct Conversion {
  std::string_view name;
  TypeTextKind category;
  std::string_view type_name;
};

constexpr std::array<Conversion, 4> kConversions = {{{"String", TypeTextKind::String, "string"},
                                                      {"Number", TypeTextKind::Number, "number"},
                                                      {"Boolean", TypeTextKind::Boolean, "boolean"},
                                                      {"BigInt", TypeTextKind::BigInt, "bigint"}}};

void check_call(RuleContext& ctx, const LintNode& call) {
  const LintNode* callee = call.child("callee");
  if (!callee) return;
  std::span<const LintNode> arguments = call.child_list("arguments");
  if (std::optional<std::string> name = helpers::identifier_name(*callee)) {
    auto conversion = std::find_if(kConversions.begin(), kConversions.end(),
                                   [&](const Conversion& c) { return c.name == *name; });
    if (conversion != kConversions.end() && arguments.size() == 1 && !arguments[0].is("SpreadElement") &&
        call.field_bool("__calleeIsGlobalBuiltin") != false &&
        underlying_type_matches(arguments[0].type_texts, conversion->category)) {
      report(ctx, callee->range.start, callee->range.end, build_suggestions(call, conversion->type_name, arguments[0]));
      return;
    }
  }
  if (!arguments.empty()) return;
  if (helpers::member_property_name(*callee) != "toString") return;
  const LintNode* object = helpers::member_object(*callee);
  if (!object || facts::is_true(*object, "__objectTypeIsEnumLike")) return;
  if (!underlying_type_matches(object->type_texts, TypeTextKind::String)) return;
  const LintNode* property = helpers::strip_chain_expression(*callee).child("property");
  if (!property) return;
  report(ctx, property->range.start, call.range.end, build_suggestions(call, "string", *object));
}

void check_unary(RuleContext& ctx, const LintNode& node) {
  if (node.fields.empty()) return;
  std::optional<std::string_view> op = node.field_str("operator");
  if (!op || op->size() != 1) return;
  const LintNode* argument = node.child("argument");
  if (!argument) return;
  if (*op == "+") {
    if (node.field_bool("prefix") == false) return;
    if (!underlying_type_matches(argument->type_texts, TypeTextKind::Number)) return;
    report(ctx, node.range.start, argument->range.start, build_suggestions(node, "number", *argument));
    return;
  }
  if (*op != "!" && *op != "~") return;
  if (!facts::is_true(node, "__doubleNegation")) return;
  const bool matches = *op == "!" ? underlying_type_matches(argument->type_texts, TypeTextKind::Boolean)
                                  : is_integer_literal_type(argument->type_texts);
  if (!matches) return;
  std::optional<TextRange> outer = facts::range_pair_fact(node, "__outerRange");
  if (!outer) return;
  // The report covers both operators: from the outer one to just past this node's own, which
  // never reaches past this node's end (an empty node has no operator to cover).
  const std::uint32_t operators_end =
      std::min(saturating_add(node.range.start, 1), std::max(node.range.start, node.range.end));
  report(ctx, outer->start, operators_end,
         build_double_suggestions(node, *outer, *op == "!" ? "boolean" : "number", *argument));
}

void check_binary(RuleContext& ctx, const LintNode& node) {
  if (node.field_str("operator") != "+") return;
  const LintNode* left = node.child("left");
  const LintNode* right = node.child("right");
  if (!left || !right) return;
  if (is_empty_string_literal(right)) {
    if (underlying_type_matches(left->type_texts, TypeTextKind::String)) {
      report(ctx, left->range.end, node.range.end, build_suggestions(node, "string", *left));
    }
    return;
  }
  if (is_empty_string_literal(left) && underlying_type_matches(right->type_texts, TypeTextKind::String)) {
    report(ctx, node.range.start, right->range.start, build_suggestions(node, "string", *right));
  }
}

void check_assignment(RuleContext& ctx, const LintNode& node) {
  if (node.field_str("operator") != "+=") return;
  const LintNode* left = node.child("left");
  if (!is_empty_string_literal(node.child("right")) || !left || !left->is("Identifier")) return;
  if (!underlying_type_matches(left->type_texts, TypeTextKind::String)) return;
  report(ctx, node.range.start, node.range.end, build_plus_equals_suggestions(node, *left));
}

}  // namespace

bool underlying_type_matches(TextList texts, TypeTextKind category) {
  return some_text_with_every_piece(texts, [&](std::string_view p) { return piece_category(p) == category; });
}

bool is_integer_literal_type(TextList texts) {
  return some_text_with_every_piece(texts, [](std::string_view p) {
    std::optional<double> v = number::parse_decimal_f64(p);
    return v && std::isfinite(*v) && std::trunc(*v) == *v;
  });
}

std::optional<std::string> inner_code(const LintNode& node) {
  if (!node.text) return std::nullopt;
  if (one_of(node.kind, kSimpleKinds)) return *node.text;
  return "(" + *node.text + ")";
}

}  // namespace no_unnecessary_type_conversion

void NoUnnecessaryTypeConversionRule::check(RuleContext& ctx, const LintNode& node) const {
  using namespace no_unnecessary_type_conversion;
  if (node.is("CallExpression")) {
    check_call(ctx, node);
  } else if (node.is("UnaryExpression")) {
    check_unary(ctx, node);
  } else if (node.is("BinaryExpression")) {
    check_binary(ctx, node);
  } else if (node.is("AssignmentExpression")) {
    check_assignment(ctx, node);
  }
}

}  // namespace fenro::lint
