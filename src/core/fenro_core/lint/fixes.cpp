/*
 * Builds suggestions with their edits and decides when an expression's source text needs
 * parentheses in a new place. parenthesized_below asks precedence for the rank of the expression
 * and compares it with the rank of the place. precedence goes by node kind first and reads the
 * operator only for binary and logical expressions. What it does not recognise ranks as Sequence,
 * the loosest, so an unknown expression gets parentheses at any tighter place.
 */
#include "fenro_core/lint/fixes.h"

#include <algorithm>
#include <array>
#include <utility>

namespace fenro::lint::fixes {

LintSuggestion suggestion(std::string_view message_id, std::string_view message, std::vector<LintFix> fixes) {
  // Both texts are copied into the suggestion, so the views need to live only for the call.
  return LintSuggestion{std::string(message_id), std::string(message), std::move(fixes)};
}

LintSuggestion suggestion_from_table(std::span<const MessageEntry> messages, std::string_view message_id,
                                     std::vector<LintFix> fixes) {
  return suggestion(message_id, context::resolve_message(messages, message_id), std::move(fixes));
}

std::vector<LintFix> wrap(TextRange range, std::string open, std::string close) {
  std::vector<LintFix> out;
  out.reserve(2);
  out.push_back(LintFix::insert(range.start, std::move(open)));
  // With start 10 and end 4 both insertions land at 10. The opening text is first in the list, and
  // that order must stay.
  out.push_back(LintFix::insert(range.end < range.start ? range.start : range.end, std::move(close)));
  return out;
}

namespace {

constexpr std::array<std::string_view, 8> kMemberKinds = {
    "MemberExpression", "CallExpression",           "NewExpression",    "TaggedTemplateExpression",
    "ChainExpression",  "TSInstantiationExpression", "ImportExpression", "MetaProperty"};
// A ParenthesizedExpression is primary whatever it holds, so its text does not get a second pair.
constexpr std::array<std::string_view, 12> kPrimaryKinds = {
    "Identifier",      "Literal",         "ThisExpression",          "Super",
    "ArrayExpression", "ObjectExpression", "FunctionExpression",      "ClassExpression",
    "TemplateLiteral", "JSXElement",      "ParenthesizedExpression", "JSXFragment"};

template <std::size_t N>
bool is_one_of(const LintNode& e, const std::array<std::string_view, N>& kinds) noexcept {
  return std::find(kinds.begin(), kinds.end(), e.kind) != kinds.end();
}

Precedence binary_precedence(std::string_view op) noexcept {
  if (op == "**") return Precedence::Exponent;
  if (op == "*" || op == "/" || op == "%") return Precedence::Multiplicative;
  if (op == "+" || op == "-") return Precedence::Additive;
  if (op == "<<" || op == ">>" || op == ">>>") return Precedence::Shift;
  if (op == "<" || op == ">" || op == "<=" || op == ">=" || op == "in" || op == "instanceof") {
    return Precedence::Relational;
  }
  if (op == "==" || op == "!=" || op == "===" || op == "!==") return Precedence::Equality;
  if (op == "&") return Precedence::BitwiseAnd;
  if (op == "^") return Precedence::BitwiseXor;
  if (op == "|") return Precedence::BitwiseOr;
  return Precedence::Sequence;
}

}  // namespace

Precedence precedence(const LintNode& e) noexcept {
  if (is_one_of(e, kPrimaryKinds)) return Precedence::Primary;
  if (is_one_of(e, kMemberKinds)) return Precedence::Member;
  if (e.is("TSNonNullExpression")) return Precedence::Postfix;
  // A missing "prefix" counts as postfix, since an empty optional does not equal true.
  if (e.is("UpdateExpression")) return e.field_bool("prefix") == true ? Precedence::Unary : Precedence::Postfix;
  if (e.is("UnaryExpression") || e.is("AwaitExpression") || e.is("TSTypeAssertion")) return Precedence::Unary;
  if (e.is("TSAsExpression") || e.is("TSSatisfiesExpression")) return Precedence::Relational;
  // A missing operator becomes an empty view, which matches none of the operators below and so
  // ends as Sequence.
  const std::string_view op = e.field_str("operator").value_or(std::string_view());
  if (e.is("BinaryExpression")) return binary_precedence(op);
  if (e.is("LogicalExpression")) {
    if (op == "&&") return Precedence::LogicalAnd;
    if (op == "||") return Precedence::LogicalOr;
    return op == "??" ? Precedence::Coalesce : Precedence::Sequence;
  }
  if (e.is("ConditionalExpression")) return Precedence::Conditional;
  if (e.is("AssignmentExpression") || e.is("ArrowFunctionExpression") || e.is("YieldExpression")) {
    return Precedence::Assignment;
  }
  return Precedence::Sequence;
}

std::string parenthesized_below(const LintNode& expression, std::string_view text, Precedence place) {
  // Equal rank stays bare: `a + b` at Multiplicative becomes "(a + b)", at Additive it is
  // unchanged. For the right side of `x - ...`, where `b - c` must be wrapped, the caller has to
  // pass the next tighter rank, Multiplicative.
  if (precedence(expression) >= place) return std::string(text);
  std::string out;
  out.reserve(text.size() + 2);
  return out.append("(").append(text).append(")");
}

}  // namespace fenro::lint::fixes
