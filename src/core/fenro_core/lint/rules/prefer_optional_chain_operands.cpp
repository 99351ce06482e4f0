// The operand analysis of "prefer-optional-chain": cutting a chain into operands, classifying
// each operand, comparing expressions, and the host's nullish facts.
//
// Every walk that follows an access path (objects, callees, assertions) is a loop; the ones that
// branch (arguments, computed properties, the left of a binary expression) recurse at most
// walk::kMaxDepth levels and answer the cautious way below that: not equal, has side effects,
// contains an optional chain, each of which leaves the chain unreported.
#include <algorithm>
#include <array>

#include "fenro_core/lint/helpers.h"
#include "fenro_core/lint/host_facts.h"
#include "fenro_core/lint/rules/prefer_optional_chain.h"
#include "fenro_core/lint/walk.h"

namespace fenro::lint::prefer_optional_chain {

namespace {

const LintNode& strip_chain(const LintNode& node) noexcept { return helpers::strip_chain_expression(node); }

// These three are TypeScript-only wrappers with no effect on the runtime value, so `foo!.bar` and
// `(foo as T).bar` must walk and compare like `foo.bar`.
bool is_assertion(const LintNode& node) noexcept {
  return node.is("TSAsExpression") || node.is("TSTypeAssertion") || node.is("TSNonNullExpression");
}

// The next node down an access path: a call's callee, a member's object, an assertion's
// expression; null for any other kind or a missing child.
const LintNode* access_step(const LintNode& node) noexcept {
  if (node.is("CallExpression")) return node.child("callee");
  if (node.is("MemberExpression")) return node.child("object");
  if (is_assertion(node)) return node.child("expression");
  return nullptr;
}

// A node without the flag counts as not computed.
bool computed_flag(const LintNode& node) noexcept { return node.field_bool("computed") == true; }

// Compares by shape only and knows nothing of scopes or evaluation, so callers that need both
// sides to give the same value must rule out side effects and fresh values first, as compare_nodes
// does.
bool equal_at(const LintNode& a, const LintNode& b, std::size_t depth) noexcept {
  // The object and callee path recurses here too, one level per member or call, so a path longer
  // than the bound is unequal even to itself.
  if (depth > walk::kMaxDepth) return false;
  const LintNode& x = unwrap_for_comparison(a);
  const LintNode& y = unwrap_for_comparison(b);
  if (x.kind != y.kind) return false;
  if (x.is("Super") || x.is("ThisExpression")) return true;
  // Source text decides, so `a['b']` and `a["b"]` are unequal although they read the same
  // property.
  if (x.is("Literal")) return helpers::stringish_fields_equal(x, y, "raw");
  if (x.is("Identifier")) return helpers::stringish_fields_equal(x, y, "name");
  if (x.is("CallExpression")) {
    const LintNode* xc = x.child("callee");
    const LintNode* yc = y.child("callee");
    if (!xc || !yc) return false;
    std::span<const LintNode> xa = x.child_list("arguments");
    std::span<const LintNode> ya = y.child_list("arguments");
    if (xa.size() != ya.size()) return false;
    if (!equal_at(*xc, *yc, depth + 1)) return false;
    for (std::size_t i = 0; i < xa.size(); ++i) {
      if (!equal_at(xa[i], ya[i], depth + 1)) return false;
    }
    return true;
  }
  if (x.is("MemberExpression")) {
    // `a.b` and `a[b]` both carry an Identifier `b` as their property; without the flag they would
    // compare equal.
    if (computed_flag(x) != computed_flag(y)) return false;
    const LintNode* xo = x.child("object");
    const LintNode* yo = y.child("object");
    const LintNode* xp = x.child("property");
    const LintNode* yp = y.child("property");
    if (!xo || !yo || !xp || !yp) return false;
    return equal_at(*xo, *yo, depth + 1) && equal_at(*xp, *yp, depth + 1);
  }
  return false;
}

// Steps along objects and callees in the loop and recurses only into computed properties. In
// `a[i++].b` the first step moves to `a[i++]`, whose computed property is then found to be an
// update. The depth grows with both loop steps and recursion, so the two share one bound.
bool side_effects_at(const LintNode& node, std::size_t depth) noexcept {
  for (const LintNode* n = &node; n; ++depth) {
    if (depth > walk::kMaxDepth) return true;
    if (n->is("YieldExpression") || n->is("UpdateExpression") || n->is("AssignmentExpression")) return true;
    if (n->is("CallExpression")) {
      n = n->child("callee");
    } else if (n->is("MemberExpression")) {
      // The object's answer or, for a computed member, the property's: an OR, in either order.
      if (computed_flag(*n)) {
        if (const LintNode* property = n->child("property"); property && side_effects_at(*property, depth + 1)) {
          return true;
        }
      }
      n = n->child("object");
    } else {
      return false;
    }
  }
  // Reached only when a call has no callee or a member has no object.
  return false;
}

// Loops down the callee, the object or the right operand and recurses into the left one, so a
// binary or logical expression answers true when either side holds an optional chain.
bool optional_chain_at(const LintNode& node, std::size_t depth) noexcept {
  for (const LintNode* n = &node; n; ++depth) {
    if (depth > walk::kMaxDepth) return true;
    if (n->is("ChainExpression")) return true;
    if (n->is("CallExpression") || n->is("MemberExpression")) {
      if (n->field_bool("optional") == true) return true;
      n = n->child(n->is("CallExpression") ? "callee" : "object");
    } else if (n->is("BinaryExpression") || n->is("LogicalExpression")) {
      if (const LintNode* left = n->child("left"); left && optional_chain_at(*left, depth + 1)) return true;
      n = n->child("right");
    } else {
      return false;
    }
  }
  return false;
}

// Kinds whose every evaluation makes a new value: two of them are never the same value.
constexpr std::array<std::string_view, 11> kFreshValueKinds = {
    "JSXElement",      "JSXFragment",        "NewExpression",           "ArrayExpression",
    "ClassExpression", "TemplateLiteral",    "AwaitExpression",         "ObjectExpression",
    "FunctionExpression", "ArrowFunctionExpression", "TaggedTemplateExpression"};

// Two occurrences of such an expression may look the same and still stand for different values, so
// a test of the first says nothing about the second.
bool is_fresh_value(const LintNode& node) noexcept {
  const LintNode& n = strip_chain(node);
  if (std::find(kFreshValueKinds.begin(), kFreshValueKinds.end(), n.kind) != kFreshValueKinds.end()) return true;
  if (n.is("CallExpression")) {
    const LintNode* callee = n.child("callee");
    // A call of a bare name, `foo()`, counts as fresh because each call may return something else,
    // while a method call such as `foo.bar()` does not. Since this looks at the outermost call
    // only, `foo().bar` is not fresh either.
    return callee && strip_chain(*callee).is("Identifier");
  }
  return false;
}

bool is_name(const LintNode& node) noexcept { return node.is("Identifier") || node.is("ThisExpression"); }

// The literal that a typeof test compares with: a "Literal" whose value reads "undefined" (only a
// string can).
bool is_undefined_text_literal(const LintNode& node) noexcept {
  return node.is("Literal") && node.field_str("value") == "undefined";
}

// `typeof x <op> "undefined"` with `typeof_side` the typeof, in the direction of the chain.
const LintNode* typeof_undefined_argument(const LintNode& typeof_side, const LintNode& literal_side,
                                          std::string_view op, bool is_and) noexcept {
  // The caller tries both orders of the sides, so `"undefined" !== typeof x` is found as well.
  // Null means that this is no such test, and classification goes on.
  const LintNode& t = strip_chain(typeof_side);
  if (!t.is("UnaryExpression") || t.field_str("operator") != "typeof") return nullptr;
  if (!is_undefined_text_literal(literal_side)) return nullptr;
  // Only the operator that lets the chain go on with x present (&&) or absent (||) fits. `typeof x
  // === "undefined"` in an && chain therefore gets no argument here and ends up Invalid, as
  // neither of its sides is an access.
  const bool op_fits = is_and ? (op == "!=" || op == "!==") : (op == "==" || op == "===");
  if (!op_fits) return nullptr;
  return t.child("argument");
}

bool is_literal_side(const LintNode& node) noexcept {
  return is_null_literal(node) || is_undefined_identifier(node) || helpers::is_literal_string(node);
}

// The compared pointer refers into the host's tree and is null exactly when the kind is Invalid.
struct Classified {
  OperandKind kind;
  const LintNode* compared;
};

// The steps run from the most specific form to the most general, and the first match wins:
// relational operators, typeof tests, tests against null or undefined, then equality with a member
// access or call on some side. Reordering them changes the kinds, because a later step would also
// accept operands meant for an earlier one.
Classified parse_binary_operand(const LintNode& e, bool is_and) {
  const LintNode* left = e.child("left");
  const LintNode* right = e.child("right");
  if (!left || !right) return {OperandKind::Invalid, nullptr};
  const LintNode& l = strip_chain(*left);
  const LintNode& r = strip_chain(*right);
  // A missing operator becomes the empty string, which matches none of the operator tests below.
  const std::string_view op = e.field_str("operator").value_or(std::string_view());

  // Must come before the rest: otherwise `a.b < c` would reach the end and count as Truthy in an
  // && chain, and `a.b < null` would become an AccessComparison in an || chain.
  if (op == "instanceof" || op == "<" || op == ">" || op == "<=" || op == ">=" || op == "in") {
    return {OperandKind::Invalid, nullptr};
  }

  if (const LintNode* arg = typeof_undefined_argument(l, r, op, is_and)) return {OperandKind::TypeofUndefinedCheck, arg};
  if (const LintNode* arg = typeof_undefined_argument(r, l, op, is_and)) return {OperandKind::TypeofUndefinedCheck, arg};

  const LintNode* compared = nullptr;
  const LintNode* literal = nullptr;
  // The right side is tried first, so when both sides are literals the left one is taken as
  // compared.
  if (is_literal_side(r)) {
    compared = &l;
    literal = &r;
  } else if (is_literal_side(l)) {
    compared = &r;
    literal = &l;
  }
  if (compared) {
    const LintNode& c = strip_chain(*compared);
    // Both flags stay false for a string literal. `foo.bar === "a"` thus matches none of the null
    // and undefined forms and becomes an AccessComparison further down.
    const bool n = is_null_literal(*literal);
    const bool u = is_undefined_identifier(*literal);
    if (is_and) {
      if (op == "!=" && (n || u)) return {OperandKind::LooseNullishCheck, &c};
      // Only names get the kinds that end an && chain. `foo.bar == null` falls through to the
      // equality step and becomes an AccessComparison, which breaks_chain does not stop.
      if (op == "==" && (n || u) && is_name(c)) return {OperandKind::EqualsNullishOnName, &c};
      if (op == "!==" && n) return {OperandKind::NullCheck, &c};
      if (op == "!==" && u) return {OperandKind::UndefinedCheck, &c};
      if (op == "===" && n && is_name(c)) return {OperandKind::EqualsNullOnName, &c};
      if (op == "===" && u && is_name(c)) return {OperandKind::EqualsUndefinedOnName, &c};
    } else {
      // Stands before the kinds for names and ignores the operator: in an || chain `foo.bar ==
      // null` is an AccessComparison, not a LooseNullishCheck. Its operator is weighed later, in
      // comparison_with_undefined.
      if (is_access_expression(c) && (n || u)) return {OperandKind::AccessComparison, &c};
      if (op == "==" && (n || u)) return {OperandKind::LooseNullishCheck, &c};
      if (op == "===" && n) return {OperandKind::NullCheck, &c};
      if (op == "===" && u) return {OperandKind::UndefinedCheck, &c};
      if (op.size() != 2 && op.size() != 3) return {OperandKind::Invalid, nullptr};
    }
  }

  if (op == "==" || op == "!=" || op == "===" || op == "!==") {
    const bool l_access = is_access_expression(l);
    const bool r_access = is_access_expression(r);
    if (l_access && r_access) {
      // In `foo.a === foo.b` the result depends on `foo` through both sides, so neither side alone
      // can stand for the test.
      if (nodes_structurally_equal(get_base(l), get_base(r))) return {OperandKind::Invalid, nullptr};
      // With different roots the right side is taken. The other side is then an access of unknown
      // value, so answer_for_undefined gives none for this operand.
      return {OperandKind::AccessComparison, &r};
    }
    if (l_access) return {OperandKind::AccessComparison, &l};
    if (r_access) return {OperandKind::AccessComparison, &r};
    return {OperandKind::Invalid, nullptr};
  }
  // What is left for an && chain, such as `a + b`, is tested for its own truth, so the whole
  // expression is the compared node.
  if (is_and) return {OperandKind::Truthy, &e};
  return {OperandKind::Invalid, nullptr};
}

// What the other side of a comparison is, as far as its own syntax tells.
enum class Nullness { Null, Undefined, NotNullish, Unknown };

// Unknown is the cautious answer: comparison_with_undefined then gives none.
Nullness nullness_of(const LintNode& node) noexcept {
  const LintNode& n = strip_chain(node);
  if (is_undefined_identifier(n)) return Nullness::Undefined;
  if (n.is("Literal")) {
    // A regular expression or bigint literal may come with a null value when JSON cannot hold it.
    if (is_null_literal(n) && !n.field("regex") && !n.field("bigint")) return Nullness::Null;
    return Nullness::NotNullish;
  }
  if (n.is("UnaryExpression")) {
    std::optional<std::string_view> op = n.field_str("operator");
    if (!op) return Nullness::Unknown;
    // `void x` gives undefined whatever x is; the other unary operators give a boolean, number,
    // bigint or string.
    return *op == "void" ? Nullness::Undefined : Nullness::NotNullish;
  }
  // Arithmetic, comparisons, templates and object and array literals never give null or undefined.
  if (n.is("BinaryExpression") || n.is("TemplateLiteral") || n.is("ObjectExpression") || n.is("ArrayExpression")) {
    return Nullness::NotNullish;
  }
  return Nullness::Unknown;
}

// `compared <op> other` (or the mirror) with undefined for the compared side.
std::optional<bool> comparison_with_undefined(const Operand& operand) noexcept {
  // Must unwrap just as parse_operand did, because the compared side is recognized below by its
  // address, not by its shape.
  const LintNode& e = unwrap_for_comparison(*operand.source_node);
  const LintNode* left = e.child("left");
  const LintNode* right = e.child("right");
  if (!e.is("BinaryExpression") || !left || !right) return std::nullopt;
  const LintNode& l = strip_chain(*left);
  const LintNode& r = strip_chain(*right);
  const LintNode* other = operand.compared_node == &l ? &r : operand.compared_node == &r ? &l : nullptr;
  if (!other) return std::nullopt;
  const std::string_view op = e.field_str("operator").value_or(std::string_view());
  const bool loose = op == "==" || op == "!=";
  if (!loose && op != "===" && op != "!==") return std::nullopt;
  const Nullness n = nullness_of(*other);
  if (n == Nullness::Unknown) return std::nullopt;
  // Undefined loosely equals both null and undefined, but strictly only undefined. For `foo.bar
  // !== 0` the other side is NotNullish, equal is false and the answer is true; for `foo.bar !=
  // null` equal is true and the answer is false.
  const bool equal = loose ? n != Nullness::NotNullish : n == Nullness::Undefined;
  return op.front() == '!' ? !equal : equal;
}

}  // namespace

// `op` must be the operator the operand was parsed with, since one kind stands for opposite tests
// in the two directions: NullCheck is `x !== null` under && and `x === null` under ||.
std::optional<bool> answer_for_undefined(const Operand& operand, std::string_view op) noexcept {
  const bool is_and = op == "&&";
  switch (operand.operand_kind) {
    case OperandKind::Truthy: return false;
    case OperandKind::NegatedInOr:
    case OperandKind::NegatedInAnd: return true;
    // `x !== null` in an && chain, `x === null` in an || chain.
    case OperandKind::NullCheck: return is_and;
    // `x !== undefined`, `x != null`, `typeof x !== "undefined"` in an && chain; their mirrors in
    // an || chain.
    case OperandKind::UndefinedCheck:
    case OperandKind::LooseNullishCheck:
    case OperandKind::TypeofUndefinedCheck: return !is_and;
    case OperandKind::EqualsNullishOnName:
    case OperandKind::EqualsUndefinedOnName: return true;
    case OperandKind::EqualsNullOnName: return false;
    case OperandKind::AccessComparison: return comparison_with_undefined(operand);
    case OperandKind::Invalid: break;
  }
  return std::nullopt;
}

PreferOptionalChainOptions PreferOptionalChainOptions::read(const LintNode& node) noexcept {
  RuleOptions o(node);
  // The member initializers serve as the fallbacks passed to flag below, so the defaults are kept
  // in one place.
  PreferOptionalChainOptions out;
  out.allow_unsafe_fixes =
      o.flag("allowPotentiallyUnsafeFixesThatModifyTheReturnTypeIKnowWhatImDoing", out.allow_unsafe_fixes);
  out.check_any = o.flag("checkAny", out.check_any);
  out.check_big_int = o.flag("checkBigInt", out.check_big_int);
  out.check_boolean = o.flag("checkBoolean", out.check_boolean);
  out.check_number = o.flag("checkNumber", out.check_number);
  out.check_string = o.flag("checkString", out.check_string);
  out.check_unknown = o.flag("checkUnknown", out.check_unknown);
  out.require_nullish = o.flag("requireNullish", out.require_nullish);
  return out;
}

TypeInfo TypeInfo::from_node(const LintNode& node) noexcept {
  TypeInfo info;
  const Json* parts = node.field("__nullishParts");
  if (!parts) return info;
  // Separates "no facts" from "facts with nothing set"; the type checks at the end of this file
  // answer false when there are no facts.
  info.is_present = true;
  auto flag = [parts](std::string_view key) { return host_facts::field_true(*parts, key); };
  info.has_null = flag("hasNull");
  info.has_undefined = flag("hasUndefined");
  info.has_any = flag("hasAny");
  info.has_unknown = flag("hasUnknown");
  info.has_big_int_like = flag("hasBigIntLike");
  info.has_boolean_like = flag("hasBooleanLike");
  info.has_number_like = flag("hasNumberLike");
  info.has_string_like = flag("hasStringLike");
  info.has_falsy_non_nullish_literal = flag("hasFalsyNonNullishLiteral");
  return info;
}

// An && chain goes on past `!x` or `x == null` just when x is absent, so such an operand cannot
// guard a later `x.y`.
bool breaks_chain(OperandKind kind, std::string_view op) noexcept {
  if (kind == OperandKind::Invalid || kind == OperandKind::NegatedInAnd) return true;
  // The kinds below come only from && chains; in an || chain `x == null` is a LooseNullishCheck
  // and lets the chain go on.
  if (op != "&&") return false;
  return kind == OperandKind::EqualsNullishOnName || kind == OperandKind::EqualsNullOnName ||
         kind == OperandKind::EqualsUndefinedOnName;
}

void collect_operands(const LintNode& node, std::string_view op, std::vector<const LintNode*>& list) {
  // The right operands still to visit, innermost last: `((a && b) && c)` visits a, then b, then c.
  std::vector<const LintNode*> pending;
  const LintNode* at = &node;
  // Walks down the left side and stacks each right operand. For `(a && b) && c` it stacks c, then
  // b, lists a, then pops b and c. A popped operand goes through the same test, so `a && (b && c)`
  // is flattened too, while `b || c` inside an && chain stays one operand.
  while (at) {
    const LintNode& n = strip_chain(*at);
    at = nullptr;
    if (n.is("LogicalExpression") && n.field_str("operator") == op) {
      if (!n.children.empty()) {
        const LintNode* right = n.child("right");
        if (right) pending.push_back(right);
        at = n.child("left");
      }
    } else {
      list.push_back(&n);
    }
    if (!at && !pending.empty()) {
      at = pending.back();
      pending.pop_back();
    }
  }
}

Operand parse_operand(const LintNode& node, std::string_view op) {
  const bool is_and = op == "&&";
  const LintNode& e = unwrap_for_comparison(node);
  Operand out;
  out.source_node = &node;
  if (e.is("BinaryExpression")) {
    Classified c = parse_binary_operand(e, is_and);
    out.operand_kind = c.kind;
    out.compared_node = c.compared;
    return out;
  }
  if (e.is("UnaryExpression")) {
    // `-x` or `typeof x` is tested as a whole, so the compared node is the unary expression and
    // not its argument.
    if (e.field_str("operator") != "!") {
      out.operand_kind = OperandKind::Truthy;
      out.compared_node = &e;
      return out;
    }
    const LintNode* argument = e.child("argument");
    // Returns with the defaults, Invalid and no compared node, as does a bare `this` below.
    if (!argument || unwrap_for_comparison(*argument).is("ThisExpression")) return out;
    out.operand_kind = is_and ? OperandKind::NegatedInAnd : OperandKind::NegatedInOr;
    // The argument is kept as written, assertions included; the comparison functions unwrap it
    // themselves.
    out.compared_node = argument;
    return out;
  }
  if (e.is("ThisExpression")) return out;
  out.operand_kind = OperandKind::Truthy;
  out.compared_node = &e;
  return out;
}

bool is_null_literal(const LintNode& node) noexcept {
  const LintNode& n = strip_chain(node);
  if (!n.is("Literal")) return false;
  const Json* value = n.field("value");
  return value && value->is_null();
}

bool is_undefined_identifier(const LintNode& node) noexcept {
  const LintNode& n = strip_chain(node);
  if (!n.is("Identifier")) return false;
  const Json* name = n.field("name");
  // Only a string can read "undefined" (field_stringish prints booleans and numbers otherwise).
  return name && name->is_string() && name->get_ref<const std::string&>() == "undefined";
}

bool is_access_expression(const LintNode& node) noexcept {
  const LintNode& n = strip_chain(node);
  return n.is("CallExpression") || n.is("MemberExpression");
}

const LintNode& unwrap_for_comparison(const LintNode& node) noexcept {
  const LintNode* n = &strip_chain(node);
  while (is_assertion(*n)) {
    const LintNode* inner = n->child("expression");
    // An assertion without an expression is returned itself, so the result is always a real node.
    if (!inner) break;
    n = &strip_chain(*inner);
  }
  return *n;
}

// For `(foo as T).bar()` the steps are the call, the member, the assertion and then `foo`. A node
// that is no access is its own base.
const LintNode& get_base(const LintNode& node) noexcept {
  const LintNode* n = &strip_chain(node);
  while (const LintNode* next = access_step(*n)) n = &strip_chain(*next);
  return *n;
}

bool nodes_structurally_equal(const LintNode& a, const LintNode& b) noexcept { return equal_at(a, b, 0); }

bool is_node_prefix_of(const LintNode& a, const LintNode& b) noexcept {
  const LintNode& x = unwrap_for_comparison(a);
  const LintNode* at = &b;
  // Starts with `b` itself, so equal expressions count as prefixes. For `foo.bar` and
  // `foo.bar.baz()` it tries the call, then `foo.bar.baz`, then `foo.bar`, which matches.
  for (std::size_t depth = 0; at && depth <= walk::kMaxDepth; ++depth) {
    const LintNode& y = unwrap_for_comparison(*at);
    if (nodes_structurally_equal(x, y)) return true;
    at = access_step(y);
  }
  return false;
}

bool has_side_effects(const LintNode& node) noexcept { return side_effects_at(node, 0); }

bool contains_optional_chain(const LintNode& node) noexcept { return optional_chain_at(node, 0); }

NodeComparison compare_nodes(const LintNode& left, const LintNode& right) noexcept {
  // Comes first because `a[i++]` equals itself by shape yet reads another element each time.
  if (has_side_effects(left) || has_side_effects(right)) return NodeComparison::Unrelated;
  // A left side with an optional chain skips the freshness test, so `foo?.()` can still match by
  // shape where `foo()` cannot.
  if (!contains_optional_chain(left) && is_fresh_value(left)) return NodeComparison::Unrelated;
  // Equality must be tested before the prefixes, since is_node_prefix_of is also true for equal
  // nodes and would report LeftIsPrefix.
  if (nodes_structurally_equal(left, right)) return NodeComparison::Equal;
  if (is_node_prefix_of(left, right)) return NodeComparison::LeftIsPrefix;
  if (is_node_prefix_of(right, left)) return NodeComparison::RightIsPrefix;
  return NodeComparison::Unrelated;
}

// A node of another kind, without such a list, also counts as empty, so the caller has to know
// that it holds an object expression.
bool child_is_empty(const LintNode& node) noexcept { return node.child_list("properties").empty(); }

bool should_skip_by_type(const LintNode& node, const PreferOptionalChainOptions& options) noexcept {
  // The facts are those of the root: for `foo.bar.baz` the type of `foo` decides.
  TypeInfo t = TypeInfo::from_node(get_base(node));
  if (!t.is_present) return false;
  // With requireNullish on, a root that can be nullish is kept whatever the kind options say.
  if (options.require_nullish && t.has_nullish()) return false;
  // One switched-off kind is enough: with checkString false, a root of type `string | number` is
  // skipped although numbers are checked.
  return (!options.check_any && t.has_any) || (!options.check_big_int && t.has_big_int_like) ||
         (!options.check_boolean && t.has_boolean_like) || (!options.check_number && t.has_number_like) ||
         (!options.check_string && t.has_string_like) || (!options.check_unknown && t.has_unknown);
}

bool would_change_return_type(const LintNode& node) noexcept {
  TypeInfo t = TypeInfo::from_node(node);
  // If `foo` can be `false` but never nullish, `foo && foo.bar` may give `false`, whereas
  // `foo?.bar` would read the property of `false` and give undefined.
  return t.is_present && !t.has_nullish() && t.has_falsy_non_nullish_literal;
}

}  // namespace fenro::lint::prefer_optional_chain
