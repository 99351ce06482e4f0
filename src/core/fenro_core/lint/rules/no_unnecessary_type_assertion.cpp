/*
 * Reports type assertions that change nothing and offers to delete them. `as` and `<T>` assertions
 * take one path and `x!` another; both read facts the host put on the node and report at most
 * once. On the first path, a look at what the remaining text would begin with decides whether the
 * deletion must add parentheses. On the second, the nullish parts the value may hold are compared
 * with those its receiver accepts. No state outlives a call.
 */
#include "fenro_core/lint/rules/no_unnecessary_type_assertion.h"

#include <algorithm>
#include <array>
#include <span>
#include <string>
#include <vector>

#include "fenro_core/lint/facts.h"
#include "fenro_core/lint/fixes.h"
#include "fenro_core/lint/helpers.h"
#include "fenro_core/lint/saturate.h"
#include "fenro_core/lint/walk.h"
#include "fenro_core/utils/split.h"

namespace fenro::lint {

namespace no_unnecessary_type_assertion {
namespace {

LintSuggestion removal(std::string_view message_id, TextRange range) {
  return fixes::suggestion_from_table(NoUnnecessaryTypeAssertionRule::kMessages, message_id, {LintFix::remove(range)});
}

// `x as const` (or `<const>x`): by the annotation node when there is one, else by its text.
bool is_const_assertion(const LintNode& node) {
  // The annotation node has the last word when it is present: if it is not a reference named
  // `const`, the text fact is not consulted.
  if (const LintNode* annotation = node.child("typeAnnotation")) {
    if (!annotation->is("TSTypeReference")) return false;
    const LintNode* name = annotation->child("typeName");
    return name && name->is("Identifier") && name->field_stringish("name") == "const";
  }
  std::optional<std::string_view> text = node.field_str("__typeAnnotationText");
  return text && split::trim(*text) == "const";
}

bool is_implicitly_narrowed_literal_declaration(const LintNode& node) noexcept {
  const LintNode* expression = node.child("expression");
  // A template with interpolations, such as `a${b}`, is not taken for a narrowed literal, whatever
  // the host fact says.
  if (expression && expression->is("TemplateLiteral") && !expression->child_list("expressions").empty()) return false;
  return node.field_bool("__implicitlyNarrowedLiteralDeclaration").value_or(false);
}

// Parents in which an expression may be the first thing of a statement or of an arrow's body:
// that place itself, and the operators whose left operand comes first.
constexpr std::array<std::string_view, 8> kLeadingPlaces = {
    "ExpressionStatement", "ArrowFunctionExpression", "BinaryExpression",  "LogicalExpression",
    "ConditionalExpression", "SequenceExpression",    "TSAsExpression",    "TSSatisfiesExpression"};

// Texts that begin a block or a declaration where a statement or an arrow's body begins.
constexpr std::array<std::string_view, 3> kStatementLikeStarts = {"ObjectExpression", "FunctionExpression",
                                                                  "ClassExpression"};

template <std::size_t N>
bool one_of(std::string_view text, const std::array<std::string_view, N>& words) noexcept {
  return std::find(words.begin(), words.end(), text) != words.end();
}

// The node whose text `expression`'s own text starts with: down the left operands, objects,
// callees and tags that start where their parent does. Null when the subtree ends before it is
// found.
const LintNode* leading_node(const LintNode& expression) noexcept {
  const LintNode* n = &expression;
  // The bound stops the walk on a very deep chain. It then falls out to null, which the caller
  // answers with parentheses.
  for (std::size_t depth = 0; depth <= walk::kMaxDepth; ++depth) {
    const LintNode* next = nullptr;
    if (n->is("MemberExpression")) {
      next = n->child("object");
    } else if (n->is("CallExpression")) {
      next = n->child("callee");
    } else if (n->is("TaggedTemplateExpression")) {
      next = n->child("tag");
    } else if (n->is("BinaryExpression") || n->is("LogicalExpression") || n->is("AssignmentExpression")) {
      next = n->child("left");
    } else if (n->is("ConditionalExpression")) {
      next = n->child("test");
    } else if (n->is("SequenceExpression")) {
      std::span<const LintNode> list = n->child_list("expressions");
      next = list.empty() ? nullptr : &list.front();
    } else if (n->is("ChainExpression") || n->is("TSAsExpression") || n->is("TSSatisfiesExpression") ||
               n->is("TSNonNullExpression")) {
      next = n->child("expression");
    } else if (n->is("UpdateExpression") && n->field_bool("prefix") == false) {
      // Only the postfix form `x++` starts with its operand. When `prefix` is true or absent, the
      // walk ends at the update expression itself.
      next = n->child("argument");
    } else {
      return n;
    }
    // A child that starts later sits behind a parenthesis of its own.
    if (!next) return nullptr;
    // In `({}).a` the object starts at 1 but the member expression at 0. The walk stops at the
    // member expression, since its text begins with `(` and cannot be read as a block.
    if (next->range.start != n->range.start) return n;
    n = next;
  }
  return nullptr;
}

// Removing `<T>` from `<T>{ a: 1 }.a;` would leave a block, and from `<T>function () {}();` a
// declaration: what remains is wrapped instead. Unknown (a subtree cut short) counts as such.
bool remains_need_parentheses(const LintNode& node, const LintNode& expression, TextRange remove) noexcept {
  // Only `<T>` stands in front of the operand, so deleting `as T` leaves the beginning of the text
  // as it was. The range test makes sure that the removal ends before the operand, so that the
  // opening parenthesis can take its place.
  if (!node.is("TSTypeAssertion") || remove.end > expression.range.start) return false;
  std::optional<std::string_view> parent = node.field_str("__parentKind");
  if (!parent || !one_of(*parent, kLeadingPlaces)) return false;
  const LintNode* leading = leading_node(expression);
  return !leading || one_of(leading->kind, kStatementLikeStarts);
}

void check_type_assertion(RuleContext& ctx, const LintNode& node) {
  if (!node.child("expression")) return;
  RuleOptions options(node);
  const bool check_literal_const = options.flag("checkLiteralConstAssertions", false);
  if (std::optional<std::string_view> annotation = node.field_str("__typeAnnotationText")) {
    std::string_view wanted = split::trim(*annotation);
    std::vector<std::string> ignored = options.string_list("typesToIgnore", {});
    // Both sides are trimmed but otherwise compared as text, so ` Foo ` in the options matches
    // `Foo`, while `A|B` does not match `A | B`.
    if (std::any_of(ignored.begin(), ignored.end(), [&](const std::string& t) { return split::trim(t) == wanted; })) {
      return;
    }
  }
  const bool is_const = is_const_assertion(node);
  const bool cast_is_literal = node.field_bool("__castTypeIsLiteral").value_or(false);
  // `'a' as const` is left alone unless the option asks for it; with the option on, it still has
  // to pass the tests below.
  if (!check_literal_const && cast_is_literal && is_const) return;
  std::optional<bool> unchanged = node.field_bool("__typeIsUnchanged");
  if (!unchanged) return;
  // A literal cast may be what keeps the literal type: `let x = 1` is inferred as `number`, so the
  // host's fact on the declaration decides. Any other cast passes unless it is `as const`, which
  // also makes arrays and objects readonly.
  const bool same_type_inferred = cast_is_literal ? is_implicitly_narrowed_literal_declaration(node) : !is_const;
  if (!*unchanged || !same_type_inferred) return;
  TextRange range = facts::range_object_fact(node, "__assertionRange").value_or(node.range);
  TextRange remove = facts::range_object_fact(node, "__removeRange").value_or(range);
  // The test at the top of the function covers this dereference.
  const LintNode& expression = *node.child("expression");
  if (remains_need_parentheses(node, expression, remove)) {
    // For `<T>{ a: 1 }.a;` the prefix 0-3 becomes `(` and a `)` goes in at 13, the end of the
    // operand, giving `({ a: 1 }.a);`. Both edits belong to one suggestion, because either alone
    // would leave the parentheses unbalanced.
    ctx.report_with_suggestions("unnecessaryAssertion", range,
                                {fixes::suggestion_from_table(NoUnnecessaryTypeAssertionRule::kMessages,
                                                              "unnecessaryAssertion",
                                                              {LintFix::replace(remove, "("),
                                                               LintFix::insert(expression.range.end, ")")})});
    return;
  }
  ctx.report_with_suggestions("unnecessaryAssertion", range, {removal("unnecessaryAssertion", remove)});
}

void check_non_null_assertion(RuleContext& ctx, const LintNode& node) {
  const LintNode* expression = node.child("expression");
  if (!expression) return;
  const TextRange range = exclamation_range(node);
  // Under an assignment only the side matters: `x! = 1` is reported without looking at the type
  // flags, and `y = x!` ends here with no report.
  if (node.field_str("__parentKind") == "AssignmentExpression") {
    if (facts::is_true(node, "__isAssignmentLeft")) {
      ctx.report_with_suggestions("contextuallyUnnecessary", range, {removal("contextuallyUnnecessary", range)});
    }
    return;
  }
  const TypeFlags e = TypeFlags::read(node, "__expressionTypeFlags");
  if (e.none()) {
    // The `!` in `let x: number; x!;` silences the compiler's error about use before assignment,
    // so it does something even though the type is not nullish.
    if (expression->is("Identifier") && node.field_bool("__possiblyUsedBeforeAssigned") == true) return;
    ctx.report_with_suggestions("unnecessaryAssertion", range, {removal("unnecessaryAssertion", range)});
    return;
  }
  std::optional<TypeFlags> c = TypeFlags::of_contextual(node);
  // Without contextual flags nothing says that the receiver takes the nullish parts, so the `!`
  // stays.
  if (!c) return;
  // A flag the value lacks asks nothing of the receiver; one it holds must be there too. A value
  // with `undefined` going to a receiver with only `null` keeps its `!`, but going to one with
  // `undefined` it is reported.
  const bool accepted = (!e.unknown || c->unknown) && (!e.undefined || c->undefined) && (!e.null || c->null) &&
                        (!e.void_ || c->void_);
  if (accepted) ctx.report_with_suggestions("contextuallyUnnecessary", range, {removal("contextuallyUnnecessary", range)});
}

}  // namespace

TypeFlags TypeFlags::read(const LintNode& node, std::string_view key) noexcept {
  TypeFlags flags;
  const Json::array_t* list = facts::array_fact(node, key);
  if (!list) return flags;
  for (const Json& v : *list) {
    // An element that is no string is passed over, as is an unlisted word further down, and the
    // flags around it still count.
    if (!v.is_string()) continue;
    const std::string& s = v.get_ref<const std::string&>();
    if (s == "any") flags.any = true;
    if (s == "unknown") flags.unknown = true;
    if (s == "null") flags.null = true;
    if (s == "undefined") flags.undefined = true;
    if (s == "void") flags.void_ = true;
  }
  return flags;
}

std::optional<TypeFlags> TypeFlags::of_contextual(const LintNode& node) noexcept {
  // Absent and empty must stay apart: absent ends the comparison without a report, while an empty
  // list is a receiver that accepts none of the nullish parts.
  if (!node.field("__contextualTypeFlags")) return std::nullopt;
  return read(node, "__contextualTypeFlags");
}

TextRange exclamation_range(const LintNode& node) noexcept {
  if (std::optional<TextRange> r = facts::range_object_fact(node, "__exclamationRange")) return *r;
  // The final character, the `!`; never before the node's own start (an empty node has none).
  const TextRange r = node.range;
  // A node at 3-7 gives 6-7, and an empty one at 5 gives 5-5. The inner minimum covers a range
  // whose start lies past its end: 9-4 gives 4-4, so the result is not inverted. The saturating
  // subtraction keeps an end of 0 from wrapping.
  return {std::max(saturating_sub(r.end, 1), std::min(r.start, r.end)), r.end};
}

}  // namespace no_unnecessary_type_assertion

void NoUnnecessaryTypeAssertionRule::check(RuleContext& ctx, const LintNode& node) const {
  using namespace no_unnecessary_type_assertion;
  // Both spellings share one path; only the parenthesis test tells them apart by kind.
  if (node.is("TSAsExpression") || node.is("TSTypeAssertion")) {
    check_type_assertion(ctx, node);
  } else if (node.is("TSNonNullExpression")) {
    check_non_null_assertion(ctx, node);
  }
}

}  // namespace fenro::lint
