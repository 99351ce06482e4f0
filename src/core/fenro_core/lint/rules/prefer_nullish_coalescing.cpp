/*
 * Finds `||`, `||=`, ternaries and `if` assignments that act as a fallback for a null or undefined
 * value. The rule's check reads the options from the node, stops early when strict null checks are
 * off, and hands the node to one of three checkers. The ternary and `if` checkers first classify
 * the condition with operator_and_test_nodes. Explicit comparisons then go through
 * similar_compared_node and should_skip_partial_nullish_check, while plain and negated tests go
 * through is_truthiness_eligible, as `||` does. No state is kept between visits, and the node
 * pointers passed around borrow from the visited tree.
 */
#include "fenro_core/lint/rules/prefer_nullish_coalescing.h"

#include <algorithm>
#include <array>

#include "fenro_core/lint/facts.h"
#include "fenro_core/lint/helpers.h"
#include "fenro_core/lint/host_facts.h"
#include "fenro_core/lint/type_pieces.h"
#include "fenro_core/lint/walk.h"
#include "fenro_core/utils/split.h"
#include "fenro_core/utils/type_text.h"

namespace fenro::lint {

namespace prefer_nullish_coalescing {
namespace {

// Compares the whole trimmed text, so ` any ` matches but a union such as `any | string` does not.
bool is_any_or_unknown(std::string_view text) noexcept {
  std::string_view t = split::trim(text);
  return t == "any" || t == "unknown";
}

// The values of "raw" when they are strings, else absent: equal, or absent on both.
bool raw_equal(const LintNode& a, const LintNode& b) noexcept {
  std::optional<std::string_view> x = a.field_str("raw");
  std::optional<std::string_view> y = b.field_str("raw");
  return x == y;
}

// Walks both nodes in step and drops wrappers at each level, so `a!.b` is similar to `a.b`. The
// "optional" flag is not compared, which lets `a?.b` match `a.b` too. Calls and other kinds end in
// false, as does nesting beyond walk::kMaxDepth, which bounds the recursion.
bool similar_at(const LintNode& a, const LintNode& b, std::size_t depth) noexcept {
  if (depth > walk::kMaxDepth) return false;
  const LintNode& x = skip_wrappers(a);
  const LintNode& y = skip_wrappers(b);
  if (x.kind != y.kind) return false;
  if (x.is("Literal")) return raw_equal(x, y);
  if (x.is("Identifier")) return helpers::stringish_fields_equal(x, y, "name");
  if (x.is("ThisExpression")) return true;
  if (x.is("MemberExpression")) {
    // `a.b` and `a[b]` both hold the identifier `b` as their property; only this flag tells them
    // apart. A missing flag counts as not computed.
    if ((x.field_bool("computed") == true) != (y.field_bool("computed") == true)) return false;
    const LintNode* xo = x.child("object");
    const LintNode* yo = y.child("object");
    const LintNode* xp = x.child("property");
    const LintNode* yp = y.child("property");
    if (!xo || !yo || !xp || !yp) return false;
    return similar_at(*xo, *yo, depth + 1) && similar_at(*xp, *yp, depth + 1);
  }
  return false;
}

// For any other operator, such as `<`, `known` becomes false and the returned PlainTest is only a
// filler that the caller must not use.
NullishTestKind comparison_kind(std::string_view op, bool& known) noexcept {
  known = true;
  if (op == "==") return NullishTestKind::LooseEqualTest;
  if (op == "===") return NullishTestKind::StrictEqualTest;
  if (op == "!=") return NullishTestKind::LooseNotEqualTest;
  if (op == "!==") return NullishTestKind::StrictNotEqualTest;
  known = false;
  return NullishTestKind::PlainTest;
}

bool is_nullish_literal(const LintNode& node) noexcept { return is_null_literal(node) || is_undefined_identifier(node); }

// One side of a two-comparison test: a binary expression with both operands and a string operator.
struct Comparison {
  const LintNode* left;
  const LintNode* right;
  std::string_view op;
};

// Gives nothing for a null node, another kind of node or a missing part. The operands come back
// unwrapped, so callers can inspect their kinds directly.
std::optional<Comparison> comparison_of(const LintNode* node) noexcept {
  if (!node) return std::nullopt;
  const LintNode& n = skip_wrappers(*node);
  if (!n.is("BinaryExpression")) return std::nullopt;
  const LintNode* l = n.child("left");
  const LintNode* r = n.child("right");
  std::optional<std::string_view> op = n.field_str("operator");
  if (!l || !r || !op) return std::nullopt;
  return Comparison{&skip_wrappers(*l), &skip_wrappers(*r), *op};
}

bool is_equality(std::string_view op) noexcept { return op == "==" || op == "==="; }
bool is_inequality(std::string_view op) noexcept { return op == "!=" || op == "!=="; }

// The compared nodes of a ternary or `if` test: each must be null, undefined or similar to the
// target, the target at least once. The first similar node, or null when they are not so.
const LintNode* similar_compared_node(const NullishTest& test, const LintNode& target, bool& null_seen,
                                      bool& undefined_seen) noexcept {
  // Null and undefined are tried before similarity, so an `undefined` operand sets its flag and is
  // not taken for the target. One foreign operand rejects the whole test: with target `a`, `a ===
  // null || b === undefined` stops at `b`. The flags may already be set by then, so they mean
  // something only when the result is not null.
  const LintNode* similar = nullptr;
  for (const LintNode* n : test.nodes) {
    if (is_null_literal(*n)) {
      null_seen = true;
    } else if (is_undefined_identifier(*n)) {
      undefined_seen = true;
    } else if (are_nodes_similar(*n, target)) {
      if (!similar) similar = n;
    } else {
      return nullptr;
    }
  }
  return similar;
}

constexpr std::array<std::string_view, 5> kConditionalTestParents = {
    "IfStatement", "WhileStatement", "ForStatement", "DoWhileStatement", "ConditionalExpression"};

// Serves both `||` and `||=`, since each keeps its tested value in "left".
void check_prefer_over_or(RuleContext& ctx, const LintNode& node, const PreferNullishCoalescingOptions& options) {
  const LintNode* left = node.child("left");
  if (!left || !is_truthiness_eligible(node, left->type_texts, options)) return;
  if (options.ignore_mixed_logical_expressions) {
    // Mixing is looked for one level up and one level down: `a || b` directly under an `&&`, or an
    // `&&` as either operand, as in `a || b && c`.
    if (node.field_str("__parentKind") == "LogicalExpression" && node.field_str("__parentLogicalOperator") == "&&") {
      return;
    }
    auto is_and = [](const LintNode* n) {
      if (!n) return false;
      const LintNode& s = skip_wrappers(*n);
      return s.is("LogicalExpression") && s.field_str("operator") == "&&";
    };
    if (is_and(left) || is_and(node.child("right"))) return;
  }
  ctx.report_with_suggestions("preferNullishOverOr", node.range, {});
}

void check_ternary(RuleContext& ctx, const LintNode& node, const PreferNullishCoalescingOptions& options) {
  const LintNode* test = node.child("test");
  const LintNode* consequent = node.child("consequent");
  const LintNode* alternate = node.child("alternate");
  if (!test) return;
  std::optional<NullishTest> t = operator_and_test_nodes(*test);
  if (!t || !consequent || !alternate) return;
  // These three kinds hold when the value is absent, so the value itself must be repeated in the
  // alternate: `a == null ? b : a`. The other kinds hold when it is present and expect it in the
  // consequent: `a != null ? a : b`.
  const bool fallback_in_alternate = t->kind == NullishTestKind::NegatedTest ||
                                     t->kind == NullishTestKind::LooseEqualTest ||
                                     t->kind == NullishTestKind::StrictEqualTest;
  const LintNode& target = skip_wrappers(fallback_in_alternate ? *alternate : *consequent);
  if (!t->nodes.empty()) {
    bool null_seen = false;
    bool undefined_seen = false;
    // This call must come before the partial check, because it fills the two flags that the check
    // reads.
    const LintNode* similar = similar_compared_node(*t, target, null_seen, undefined_seen);
    if (!similar ||
        should_skip_partial_nullish_check(null_seen, undefined_seen, t->kind, similar->type_texts, true)) {
      return;
    }
  } else {
    // Only plain and negated tests have no compared nodes. Removing the `!` leaves the tested
    // value, so `a ? a : b` and `!a ? b : a` both compare `a` with the target.
    const LintNode* e = &skip_wrappers(*test);
    if (e->is("UnaryExpression") && e->field_str("operator") == "!") {
      const LintNode* argument = e->child("argument");
      if (!argument) return;
      e = &skip_wrappers(*argument);
    }
    if (!are_nodes_similar(*e, target) || !is_truthiness_eligible(node, e->type_texts, options)) return;
  }
  ctx.report_with_suggestions("preferNullishOverTernary", node.range, {});
}

// The assignment of `if (...) a = b;` or `if (...) { a = b; }`, when that is all the branch does.
const LintNode* sole_assignment(const LintNode& consequent) noexcept {
  const LintNode* statement = &consequent;
  if (consequent.is("BlockStatement")) {
    // An empty block or one with several statements gives null, because replacing the `if` by a
    // single assignment would not cover what the branch does.
    std::span<const LintNode> body = consequent.child_list("body");
    if (body.size() != 1) return nullptr;
    statement = &body[0];
  }
  if (!statement->is("ExpressionStatement")) return nullptr;
  const LintNode* expression = statement->child("expression");
  if (!expression) return nullptr;
  // Compound operators such as `+=` are turned away, since they use the old value instead of
  // replacing it.
  const LintNode& assignment = skip_wrappers(*expression);
  if (!assignment.is("AssignmentExpression") || assignment.field_str("operator") != "=") return nullptr;
  return &assignment;
}

void check_if(RuleContext& ctx, const LintNode& node, const PreferNullishCoalescingOptions& options) {
  if (node.child("alternate")) return;
  const LintNode* consequent = node.child("consequent");
  if (!consequent) return;
  const LintNode* assignment = sole_assignment(*consequent);
  if (!assignment) return;
  const LintNode* target = assignment->child("left");
  if (!target || !is_member_access_like(*target)) return;
  const LintNode* test = node.child("test");
  if (!test) return;
  std::optional<NullishTest> t = operator_and_test_nodes(*test);
  // Only conditions that hold for an absent value qualify. `if (a) a = b;` overwrites a value that
  // is present, which is no fallback.
  if (!t || (t->kind != NullishTestKind::NegatedTest && t->kind != NullishTestKind::LooseEqualTest &&
             t->kind != NullishTestKind::StrictEqualTest)) {
    return;
  }
  if (!t->nodes.empty()) {
    bool null_seen = false;
    bool undefined_seen = false;
    // The left operand of this `||` has to run first: it sets the flags passed to the partial
    // check. The type texts come from the assigned target, whereas the ternary checker takes them
    // from the compared operand.
    if (!similar_compared_node(*t, *target, null_seen, undefined_seen) ||
        should_skip_partial_nullish_check(null_seen, undefined_seen, t->kind, target->type_texts, false)) {
      return;
    }
  } else {
    // Both equality kinds carry nodes, so an empty list means the test is `!x`, and its argument
    // is the value to compare with the target.
    const LintNode* argument = skip_wrappers(*test).child("argument");
    if (!argument) return;
    const LintNode& e = skip_wrappers(*argument);
    if (!are_nodes_similar(e, *target) || !is_truthiness_eligible(node, e.type_texts, options)) return;
  }
  ctx.report_with_suggestions("preferNullishOverAssignment", node.range, {});
}

}  // namespace

PreferNullishCoalescingOptions PreferNullishCoalescingOptions::read(const LintNode& node) noexcept {
  RuleOptions o(node);
  PreferNullishCoalescingOptions out;
  out.ignore_boolean_coercion = o.flag("ignoreBooleanCoercion", out.ignore_boolean_coercion);
  out.ignore_conditional_tests = o.flag("ignoreConditionalTests", out.ignore_conditional_tests);
  out.ignore_if_statements = o.flag("ignoreIfStatements", out.ignore_if_statements);
  out.ignore_mixed_logical_expressions = o.flag("ignoreMixedLogicalExpressions", out.ignore_mixed_logical_expressions);
  out.ignore_ternary_tests = o.flag("ignoreTernaryTests", out.ignore_ternary_tests);
  if (const Json* primitives = o.get("ignorePrimitives")) {
    // A boolean true exempts all four primitives at once; an object decides each one by its own
    // key.
    if (primitives->is_boolean() && primitives->get<bool>()) {
      out.ignore_bigint = out.ignore_boolean = out.ignore_number = out.ignore_string = true;
    } else if (primitives->is_object()) {
      auto flag = [primitives](std::string_view key) { return host_facts::field_true(*primitives, key); };
      out.ignore_bigint = flag("bigint");
      out.ignore_boolean = flag("boolean");
      out.ignore_number = flag("number");
      out.ignore_string = flag("string");
    }
    // false, and every other value, leaves all four cleared.
  }
  return out;
}

// A wrapper without an inner expression is returned as it is, so the result refers to a real node
// in every case.
const LintNode& skip_wrappers(const LintNode& node) noexcept {
  const LintNode* n = &node;
  while (n->is("TSNonNullExpression") || n->is("ChainExpression")) {
    const LintNode* inner = n->child("expression");
    if (!inner) break;
    n = inner;
  }
  return *n;
}

bool is_member_access_like(const LintNode& node) noexcept {
  const LintNode& n = skip_wrappers(node);
  return n.is("Identifier") || n.is("MemberExpression");
}

bool is_null_literal(const LintNode& node) noexcept {
  const LintNode& n = skip_wrappers(node);
  if (!n.is("Literal") || n.field_str("raw") != "null") return false;
  const Json* value = n.field("value");
  return value && value->is_null();
}

bool is_undefined_identifier(const LintNode& node) noexcept {
  const LintNode& n = skip_wrappers(node);
  // Only a string name can read "undefined".
  return n.is("Identifier") && n.field_str("name") == "undefined";
}

bool are_nodes_similar(const LintNode& a, const LintNode& b) noexcept { return similar_at(a, b, 0); }

// Compared nodes are listed from left to right: `a == null` gives `a` and `null`, and `a === null
// || a === undefined` gives four nodes. Any shape not handled below gives nothing, and the callers
// then report nothing. The pointers are valid only as long as the tree of `test`.
std::optional<NullishTest> operator_and_test_nodes(const LintNode& test) {
  const LintNode& e = skip_wrappers(test);
  if (e.is("Identifier") || e.is("MemberExpression")) return NullishTest{NullishTestKind::PlainTest, {}};
  if (e.is("UnaryExpression")) {
    const LintNode* argument = e.child("argument");
    // Negation counts only over a name or a member access; `!f()` gives no test.
    if (e.field_str("operator") == "!" && argument && is_member_access_like(*argument)) {
      return NullishTest{NullishTestKind::NegatedTest, {}};
    }
    return std::nullopt;
  }
  if (e.is("BinaryExpression")) {
    std::optional<Comparison> c = comparison_of(&e);
    if (!c) return std::nullopt;
    bool known = false;
    NullishTestKind kind = comparison_kind(c->op, known);
    if (!known) return std::nullopt;
    return NullishTest{kind, {c->left, c->right}};
  }
  if (e.is("LogicalExpression")) {
    std::optional<std::string_view> op = e.field_str("operator");
    std::optional<Comparison> l = comparison_of(e.child("left"));
    std::optional<Comparison> r = comparison_of(e.child("right"));
    if (!op || !l || !r) return std::nullopt;
    // `null == undefined` tests nothing.
    if (is_nullish_literal(*l->left) && is_nullish_literal(*l->right)) return std::nullopt;
    if (is_nullish_literal(*r->left) && is_nullish_literal(*r->right)) return std::nullopt;
    std::vector<const LintNode*> nodes = {l->left, l->right, r->left, r->right};
    // Equalities must be joined by `||` and inequalities by `&&`. The crossed form `a !== null ||
    // a !== undefined` holds for every value, so it falls through to nothing. One loose comparison
    // makes the pair loose, because `==` already matches both null and undefined: `a === null || a
    // == undefined` becomes LooseEqualTest.
    if (*op == "||" && is_equality(l->op) && is_equality(r->op)) {
      bool strict = l->op == "===" && r->op == "===";
      return NullishTest{strict ? NullishTestKind::StrictEqualTest : NullishTestKind::LooseEqualTest, std::move(nodes)};
    }
    if (*op == "&&" && is_inequality(l->op) && is_inequality(r->op)) {
      bool strict = l->op == "!==" && r->op == "!==";
      return NullishTest{strict ? NullishTestKind::StrictNotEqualTest : NullishTestKind::LooseNotEqualTest,
                         std::move(nodes)};
    }
    return std::nullopt;
  }
  return std::nullopt;
}

bool should_skip_partial_nullish_check(bool null_seen, bool undefined_seen, NullishTestKind kind, TextList type_texts,
                                       bool in_ternary) noexcept {
  // Without a null or undefined operand, as in `a === a`, the comparison is no presence test.
  if (!null_seen && !undefined_seen) return true;
  if (kind == NullishTestKind::LooseEqualTest || (null_seen && undefined_seen)) return false;
  if (kind == NullishTestKind::LooseNotEqualTest && in_ternary) return false;
  // Under `any` or `unknown` the untested nullish value cannot be ruled out.
  if (std::any_of(type_texts.begin(), type_texts.end(), is_any_or_unknown)) return true;
  if (undefined_seen) return some_piece_is(type_texts, "null");
  return some_piece_is(type_texts, "undefined");
}

bool is_truthiness_eligible(const LintNode& node, TextList type_texts,
                            const PreferNullishCoalescingOptions& options) noexcept {
  // Without type texts nullability cannot be shown, so nothing is reported.
  if (type_texts.empty()) return false;
  const bool nullable = std::any_of(type_texts.begin(), type_texts.end(), is_any_or_unknown) ||
                        some_piece_is(type_texts, "null") || some_piece_is(type_texts, "undefined");
  if (!nullable) return false;
  if (options.ignores_some_primitive()) {
    // Such a type could hold an exempted primitive, so any active exemption rules it out.
    if (std::any_of(type_texts.begin(), type_texts.end(), is_any_or_unknown)) return false;
    for (std::string_view text : type_texts) {
      // The callback returns false at a part whose primitive is exempt, which marks the text as
      // ignored. With ignore_string, `string | undefined` is dropped at its `string` part, while
      // `Foo | undefined` passes.
      bool ignored = !split::for_each_ref(text, '|', '&', [&](std::string_view part) {
        switch (type_text::classify_type_text(part)) {
          case TypeTextKind::BigInt: return !options.ignore_bigint;
          case TypeTextKind::Boolean: return !options.ignore_boolean;
          case TypeTextKind::Number: return !options.ignore_number;
          case TypeTextKind::String: return !options.ignore_string;
          default: return true;
        }
      });
      if (ignored) return false;
    }
  }
  if (options.ignore_conditional_tests) {
    std::optional<std::string_view> parent = node.field_str("__parentKind");
    if (parent &&
        std::find(kConditionalTestParents.begin(), kConditionalTestParents.end(), *parent) != kConditionalTestParents.end()) {
      return false;
    }
  }
  // Inside a Boolean constructor call only ternaries remain eligible; `||` and the other listened
  // forms are exempt.
  if (options.ignore_boolean_coercion && node.field_str("__parentKind") == "CallExpression" &&
      facts::is_true(node, "__inBooleanConstructorCall")) {
    return node.is("ConditionalExpression");
  }
  return true;
}

}  // namespace prefer_nullish_coalescing

void PreferNullishCoalescingRule::check(RuleContext& ctx, const LintNode& node) const {
  using namespace prefer_nullish_coalescing;
  const bool listened = node.is("LogicalExpression") || node.is("AssignmentExpression") ||
                        node.is("ConditionalExpression") || node.is("IfStatement");
  if (!listened) return;
  const PreferNullishCoalescingOptions options = PreferNullishCoalescingOptions::read(node);
  // Only an explicit false stops here; a missing field lets the check go on. The message is placed
  // at offset 0 instead of the node, since it concerns the compiler settings.
  if (node.field_bool("__isStrictNullChecks") == false) {
    ctx.report_with_suggestions("noStrictNullCheck", 0, 0, {});
    return;
  }
  // Other operators, such as `&&` or a plain `=`, match no branch below and end without a report.
  std::optional<std::string_view> op = node.field_str("operator");
  if ((node.is("LogicalExpression") && op == "||") || (node.is("AssignmentExpression") && op == "||=")) {
    check_prefer_over_or(ctx, node, options);
  } else if (node.is("ConditionalExpression")) {
    if (!options.ignore_ternary_tests) check_ternary(ctx, node, options);
  } else if (node.is("IfStatement")) {
    if (!options.ignore_if_statements) check_if(ctx, node, options);
  }
}

}  // namespace fenro::lint
