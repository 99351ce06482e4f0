/*
 * Turns one equality comparison into at most one report by matching its two sides against
 * hand-written prefix and suffix tests. The check tries the indexOf and slice patterns first, with
 * each operand in turn as the call, and goes on to the single-character patterns only when those
 * find nothing and the option allows it. The detectors return a message id or nothing, and they
 * share small helpers that pick the `t` out of `t.length` and compare two expressions
 * structurally. No state is kept between calls.
 */
#include "fenro_core/lint/rules/prefer_string_starts_ends_with.h"

#include "fenro_core/lint/helpers.h"
#include "fenro_core/lint/unicode.h"
#include "fenro_core/utils/type_text.h"

namespace fenro::lint {

namespace prefer_string_starts_ends_with {

namespace {

// Both constants are also message ids: check() passes the detector's result straight to the
// report, so they must stay equal to the keys in kMessages.
constexpr std::string_view kStartsWith = "startsWith";
constexpr std::string_view kEndsWith = "endsWith";

bool is_equality_operator(std::string_view op) noexcept { return op == "===" || op == "!==" || op == "==" || op == "!="; }

bool has_string_type_text(const LintNode& node) noexcept {
  return type_text::is_kind_like_type_texts(node.type_texts, TypeTextKind::String);
}

}  // namespace

std::optional<std::string_view> detect_manual_string_check(const LintNode& call_node, const LintNode& other) {
  const LintNode& call = helpers::strip_chain_expression(call_node);
  if (!call.is("CallExpression")) return std::nullopt;
  std::optional<std::string> method = helpers::callee_property_name(&call);
  // `s.indexOf(t) === 0` needs nothing beyond the zero, because a match at index 0 is a prefix
  // match whatever `t` is.
  if (method == "indexOf" && helpers::is_zero_literal(other)) return kStartsWith;
  if (method != "slice") return std::nullopt;
  std::span<const LintNode> args = call.child_list("arguments");
  if (args.size() == 1) {
    // For `s.slice(-t.length) === t` the target is the `t` inside the argument, and it must be the
    // same expression as the other operand. `s.slice(-u.length) === t` therefore gives nothing.
    const LintNode* target = negative_length_target(args[0]);
    if (target && same_expression(*target, other)) return kEndsWith;
  } else if (args.size() >= 2) {
    if (helpers::is_zero_literal(args[0]) && same_length_target(args[1], other)) return kStartsWith;
  }
  return std::nullopt;
}

bool self_allow_single_element_equality(const LintNode& node) noexcept {
  return RuleOptions(node).string("allowSingleElementEquality") == "always";
}

std::optional<std::string_view> detect_single_element_equality(const LintNode& access_node, const LintNode& other_node) {
  const LintNode& other = helpers::strip_chain_expression(other_node);
  if (!other.is("Literal")) return std::nullopt;
  std::optional<std::string_view> value = other.field_str("value");
  // The length is counted in Unicode scalars, not bytes, so "é" counts as one. An empty literal or
  // one such as "ab" is left alone.
  if (!value || unicode::scalar_count(*value) != 1) return std::nullopt;

  const LintNode& access = helpers::strip_chain_expression(access_node);
  if (access.is("CallExpression")) {
    if (helpers::callee_property_name(&access) != "charAt") return std::nullopt;
    const LintNode* callee = access.child("callee");
    const LintNode* indexed = callee ? helpers::member_object(*callee) : nullptr;
    // As for the indexed form below: without type texts nothing says the receiver is a string.
    if (!indexed || !has_string_type_text(*indexed)) return std::nullopt;
    const LintNode* index = helpers::first_child_list_item(access);
    return index ? classify_element_index(*index, *indexed) : std::nullopt;
  }
  // Only bracket access reads a character: `s[0]` is computed, `s.length` is not.
  if (access.is("MemberExpression") && access.field_bool("computed") == true) {
    const LintNode* indexed = helpers::member_object(access);
    if (!indexed || !has_string_type_text(*indexed)) return std::nullopt;
    const LintNode* property = access.child("property");
    return property ? classify_element_index(*property, *indexed) : std::nullopt;
  }
  return std::nullopt;
}

std::optional<std::string_view> classify_element_index(const LintNode& index_node, const LintNode& indexed) {
  if (helpers::is_zero_literal(index_node)) return kStartsWith;
  // The zero case is settled above, so what remains must be a subtraction. In `s[s.length - 1]`
  // the left side is the length of the indexed `s` and the right side is 1, which gives endsWith;
  // `s[t.length - 1]` and `s[s.length - 2]` give nothing.
  const LintNode& index = helpers::strip_chain_expression(index_node);
  if (!index.is("BinaryExpression") || index.field_str("operator") != "-") return std::nullopt;
  const LintNode* left = index.child("left");
  const LintNode* right = index.child("right");
  if (!left || !right) return std::nullopt;
  if (!same_length_target(*left, indexed)) return std::nullopt;
  return right->field_f64("value") == 1.0 ? std::optional(kEndsWith) : std::nullopt;
}

const LintNode* negative_length_target(const LintNode& node_in) {
  const LintNode& node = helpers::strip_chain_expression(node_in);
  if (!node.is("UnaryExpression") || node.field_str("operator") != "-") return nullptr;
  const LintNode* argument = node.child("argument");
  if (!argument || helpers::member_property_name(*argument) != "length") return nullptr;
  // The result points into the tree that was passed in; nothing is copied, so it is valid only as
  // long as that tree.
  return helpers::member_object(*argument);
}

bool same_length_target(const LintNode& node, const LintNode& other) {
  if (helpers::member_property_name(node) != "length") return false;
  const LintNode* object = helpers::member_object(node);
  return object && same_expression(*object, other);
}

bool same_expression(const LintNode& a_in, const LintNode& b_in) {
  // A loop down the member chains, so a long chain costs no stack.
  const LintNode* a = &a_in;
  const LintNode* b = &b_in;
  while (true) {
    a = &helpers::strip_chain_expression(*a);
    b = &helpers::strip_chain_expression(*b);
    // After this test both nodes have the same kind, which is why the branches below look only at
    // `a`.
    if (a->kind != b->kind) return false;
    if (a->is("Super") || a->is("ThisExpression")) return true;
    if (a->is("Literal")) {
      const Json* va = a->field("value");
      const Json* vb = b->field("value");
      // Literals without a "value" field match only each other; a missing value never equals a
      // present one.
      if (!va || !vb) return !va && !vb;
      return *va == *vb;
    }
    if (a->is("Identifier")) return helpers::identifier_name(*a) == helpers::identifier_name(*b);
    // Kinds that are not compared by structure match only as one and the same piece of source. Two
    // separate calls `f()` have different ranges and so count as different.
    if (!a->is("MemberExpression")) return a->range == b->range;
    if (helpers::member_property_name(*a) != helpers::member_property_name(*b)) return false;
    const LintNode* oa = helpers::member_object(*a);
    const LintNode* ob = helpers::member_object(*b);
    if (!oa || !ob) return false;
    // Both sides move one link inwards together. For `a.b.c` against `a.b.c` the names `c` and `b`
    // are compared in turn, and then the identifier `a` decides.
    a = oa;
    b = ob;
  }
}

}  // namespace prefer_string_starts_ends_with

void PreferStringStartsEndsWithRule::check(RuleContext& ctx, const LintNode& node) const {
  using namespace prefer_string_starts_ends_with;
  if (!node.is("BinaryExpression")) return;
  std::optional<std::string_view> op = node.field_str("operator");
  if (!op || !is_equality_operator(*op)) return;
  const LintNode* left = node.child("left");
  const LintNode* right = node.child("right");
  if (!left || !right) return;

  std::optional<std::string_view> found = detect_manual_string_check(*left, *right);
  // The detector expects the call first, so the swapped attempt catches `0 === s.indexOf(t)`.
  if (!found) found = detect_manual_string_check(*right, *left);
  if (!found) {
    // The option is consulted only here, so it silences the single-character patterns and never
    // the indexOf and slice ones.
    if (self_allow_single_element_equality(node)) return;
    found = detect_single_element_equality(*left, *right);
    if (!found) found = detect_single_element_equality(*right, *left);
  }
  if (found) ctx.report_with_suggestions(*found, node.range, {});
}

}  // namespace fenro::lint
