/*
 * Reports comparisons of a boolean-typed value with `true` or `false` and suggests a shorter
 * expression; a `Program` node can get a report about strict null checks instead.
 * `check_comparison` finds the literal side, has `ConstraintInfo::of` list the type pieces of the
 * other side, and picks the message from those pieces, the operator and the options.
 * `replacement_text` then builds the suggested text from two decisions: whether to negate, and
 * what null and undefined count as.
 */
#include "fenro_core/lint/rules/no_unnecessary_boolean_literal_compare.h"

#include <algorithm>
#include <array>

#include "fenro_core/lint/facts.h"
#include "fenro_core/lint/fixes.h"
#include "fenro_core/lint/helpers.h"
#include "fenro_core/lint/type_pieces.h"
#include "fenro_core/utils/split.h"
#include "fenro_core/utils/type_text.h"

namespace fenro::lint {

namespace no_unnecessary_boolean_literal_compare {
namespace {

// Kinds whose text binds tighter than a prefix `!` and `??`: they need no parentheses.
constexpr std::array<std::string_view, 12> kStrongPrecedenceKinds = {
    "Literal",         "Identifier",          "NewExpression",           "CallExpression",
    "TSTypeOperator",  "ArrayExpression",     "TSTypeReference",         "MemberExpression",
    "ObjectExpression", "ParenthesizedExpression", "TaggedTemplateExpression", "TSInstantiationExpression"};

// Optional chains are stripped first, so `a?.b` is judged as the member expression inside.
bool has_strong_precedence(const LintNode& expression) noexcept {
  const LintNode& n = helpers::strip_chain_expression(expression);
  return std::find(kStrongPrecedenceKinds.begin(), kStrongPrecedenceKinds.end(), n.kind) != kStrongPrecedenceKinds.end();
}

// The comparison is the operand of a `!`.
bool is_under_negation(const LintNode& comparison) noexcept {
  return comparison.field_str("__parentKindSkippingParens") == "unary-negation" ||
         (comparison.field_str("__parentKind") == "UnaryExpression" &&
          comparison.field_str("__parentUnaryOperator") == "!");
}

void check_comparison(RuleContext& ctx, const LintNode& node) {
  if (node.fields.empty()) return;
  RuleOptions options(node);
  // Both options default to true, so comparisons of nullable booleans stay unreported unless an
  // option is turned off.
  const bool allow_false = options.flag("allowComparingNullableBooleansToFalse", true);
  const bool allow_true = options.flag("allowComparingNullableBooleansToTrue", true);

  std::optional<std::string_view> op = node.field_str("operator");
  bool negated_operator = false;
  if (op == "!=" || op == "!==") {
    negated_operator = true;
  } else if (op != "==" && op != "===") {
    return;
  }
  const LintNode* left = node.child("left");
  const LintNode* right = node.child("right");
  if (!left || !right) return;

  const LintNode* expression = left;
  // The right side is tried first: in `true === false` the left `true` becomes the expression. The
  // tests below ask whether a literal was found, not whether it is true.
  std::optional<bool> literal = boolean_literal_kind(strip_parens(*right));
  if (!literal) {
    literal = boolean_literal_kind(strip_parens(*left));
    if (!literal) return;
    expression = right;
  }

  const LintNode& unwrapped = helpers::strip_chain_expression(*expression);
  ConstraintInfo info = ConstraintInfo::of(unwrapped);
  // The check for no parts must come before `all_of`, which is true for an empty list and would
  // report an unknown type as boolean.
  if (info.is_unconstrained || info.parts.empty()) return;

  auto category = [](std::string_view part) { return type_text::classify_type_text(split::trim(part)); };
  const bool all_boolean = std::all_of(info.parts.begin(), info.parts.end(),
                                       [&](std::string_view p) { return category(p) == TypeTextKind::Boolean; });
  bool nullable = false;
  std::string_view id;
  if (all_boolean) {
    id = negated_operator ? "negated" : "direct";
  } else {
    const bool some_boolean = std::any_of(info.parts.begin(), info.parts.end(),
                                          [&](std::string_view p) { return category(p) == TypeTextKind::Boolean; });
    const bool some_nullish = std::any_of(info.parts.begin(), info.parts.end(),
                                          [&](std::string_view p) { return category(p) == TypeTextKind::Nullish; });
    // Going on takes a boolean piece and a nullish one; `boolean | string` stops here.
    if (info.parts.size() < 2 || !some_boolean || !some_nullish) return;
    nullable = true;
    if (*literal) {
      if (allow_true) return;
      id = negated_operator ? "comparingNullableToTrueNegated" : "comparingNullableToTrueDirect";
    } else {
      if (allow_false) return;
      id = "comparingNullableToFalse";
    }
  }

  // Without source text there is nothing to build a replacement from, so the report goes out
  // without a suggestion.
  if (!expression->text) {
    ctx.report_with_suggestions(id, node.range, {});
    return;
  }
  const bool under_negation = is_under_negation(node);
  TextRange fix_range = node.range;
  // The text lands where the comparison stood, or where the `!` around it stood.
  fixes::Precedence place = fixes::Precedence::Equality;
  if (under_negation) {
    std::optional<std::uint32_t> start = facts::offset_fact(node, "__unaryParentStart");
    std::optional<std::uint32_t> end = facts::offset_fact(node, "__unaryParentEnd");
    if (start && end) {
      // The `!` is replaced along with the comparison, so the text must now fit a unary operand's
      // place.
      fix_range = {*start, *end};
      place = fixes::Precedence::Unary;
    }
  }
  // `x === true` and `x !== false` keep `x`, while `x === false` and `x !== true` need `!x`. An
  // enclosing `!` flips each result: `!(x === true)` gives `!x` and `!(x === false)` gives `x`.
  const bool negate = under_negation ? *literal != negated_operator : *literal == negated_operator;
  // A nullable value stands in for null and undefined by what the comparison gave for them: not
  // equal to the literal.
  std::optional<bool> nullish_as;
  if (nullable) nullish_as = !*literal;
  std::string text = replacement_text(*expression, *expression->text, negate, nullish_as, place);
  ctx.report_with_suggestions(
      id, node.range,
      {fixes::suggestion_from_table(NoUnnecessaryBooleanLiteralCompareRule::kMessages, id,
                                    {LintFix::replace(fix_range, std::move(text))})});
}

}  // namespace

ConstraintInfo ConstraintInfo::of(const LintNode& expression) {
  ConstraintInfo info;
  info.is_unconstrained = expression.field_bool("__isUnconstrainedTypeParameter").value_or(false);
  // A constraint fact wins over the type texts even when it is an empty array, which leaves no
  // parts. Its entries are taken whole, while type texts are split into pieces.
  if (const Json::array_t* constraint = facts::array_fact(expression, "__constraintTypeTexts")) {
    info.parts = facts::strings_of(*constraint);
    return info;
  }
  for (const std::string& text : expression.type_texts) {
    for (std::string_view piece : type_pieces(text)) info.parts.push_back(piece);
  }
  return info;
}

// Handles parentheses and chains nested in either order, and stops at a wrapper without an
// `expression` child, returning that wrapper.
const LintNode& strip_parens(const LintNode& node) noexcept {
  const LintNode* n = &node;
  while (n->is("ChainExpression") || n->is("ParenthesizedExpression") || n->is("TSParenthesizedType")) {
    const LintNode* inner = n->child("expression");
    if (!inner) break;
    n = inner;
  }
  return *n;
}

// The result has three states, so a found `false` must be told apart from no boolean literal.
std::optional<bool> boolean_literal_kind(const LintNode& node) noexcept {
  const LintNode& n = helpers::strip_chain_expression(node);
  if (!n.is("Literal")) return std::nullopt;
  return n.field_bool("value");
}

std::string replacement_text(const LintNode& expression, std::string_view t, bool negate,
                             std::optional<bool> nullish_as, fixes::Precedence place) {
  if (!negate && !nullish_as) return fixes::parenthesized_below(expression, t, place);
  const bool strong = has_strong_precedence(expression);
  std::string out = negate ? "!" : "";
  if (!nullish_as) {
    if (strong) return out.append(t);
    return out.append("(").append(t).append(")");
  }
  // `??` takes no unparenthesised `||` or `&&` beside it, so a weak operand is wrapped too.
  const std::string_view fallback = *nullish_as ? " ?? true)" : " ?? false)";
  if (strong) return out.append("(").append(t).append(fallback);
  return out.append("((").append(t).append(")").append(fallback);
}

}  // namespace no_unnecessary_boolean_literal_compare

void NoUnnecessaryBooleanLiteralCompareRule::check(RuleContext& ctx, const LintNode& node) const {
  if (node.is("Program")) {
    // An absent fact does not equal false, so only an explicit false is reported, at offset 0.
    if (node.field_bool("__strictNullChecks") == false) ctx.report_with_suggestions("noStrictNullCheck", 0, 0, {});
    return;
  }
  if (node.is("BinaryExpression")) no_unnecessary_boolean_literal_compare::check_comparison(ctx, node);
}

}  // namespace fenro::lint
