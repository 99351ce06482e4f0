#include "fenro_core/lint/rules/prefer_optional_chain.h"

#include <algorithm>
#include <initializer_list>

#include "fenro_core/lint/facts.h"
#include "fenro_core/lint/fixes.h"
#include "fenro_core/lint/helpers.h"

namespace fenro::lint {

namespace prefer_optional_chain {
namespace {

using Group = std::vector<const Operand*>;

bool is_kind(const Operand* o, OperandKind k) noexcept { return o->operand_kind == k; }

TypeInfo facts_of(const Operand* o) noexcept {
  return o->compared_node ? TypeInfo::from_node(*o->compared_node) : TypeInfo{};
}

// `operand` continues the run whose last member is `previous`: it tests the same expression or
// a longer access of it.
bool follows(const Operand& previous, const Operand& operand) noexcept {
  if (!previous.compared_node || !operand.compared_node) return false;
  NodeComparison c = compare_nodes(*previous.compared_node, *operand.compared_node);
  return c == NodeComparison::Equal || c == NodeComparison::LeftIsPrefix;
}

// The candidate chains among the operands: every run of two or more for `&&`, only the first
// such run for `||`.
std::vector<Group> group_operands(const std::vector<Operand>& operands, std::string_view op) {
  const bool only_first = op == "||";
  std::vector<Group> groups;
  Group run;
  // Ends the current run; true when the scan must stop.
  auto close_run = [&]() {
    bool kept = run.size() >= 2;
    if (kept) groups.push_back(std::move(run));
    run.clear();
    return kept && only_first;
  };
  for (const Operand& operand : operands) {
    if (breaks_chain(operand.operand_kind, op)) {
      if (close_run()) return groups;
      continue;
    }
    if (run.empty() || follows(*run.back(), operand)) {
      run.push_back(&operand);
      continue;
    }
    if (close_run()) return groups;
    run.push_back(&operand);
  }
  close_run();
  return groups;
}

// Some member is of one of the kinds.
bool any_of_kind(const Group& g, std::initializer_list<OperandKind> kinds) noexcept {
  return std::any_of(g.begin(), g.end(), [&](const Operand* o) {
    return std::find(kinds.begin(), kinds.end(), o->operand_kind) != kinds.end();
  });
}

bool all_equal_to_first(const Group& g) noexcept {
  return std::all_of(g.begin(), g.end(),
                     [&](const Operand* o) { return nodes_structurally_equal(*o->compared_node, *g.front()->compared_node); });
}

// A non-null assertion on the access path of the operand as written (`foo!.bar`).
bool has_non_null_assertion(const Operand& o) noexcept {
  for (const LintNode* n = o.source_node; n;) {
    if (n->is("TSNonNullExpression")) return true;
    if (n->is("CallExpression")) {
      n = n->child("callee");
    } else if (n->is("ChainExpression")) {
      n = n->child("expression");
    } else if (n->is("MemberExpression")) {
      n = n->child("object");
    } else {
      return false;
    }
  }
  return false;
}

// Steps that both operators share; false means the group is skipped.
bool passes_common_steps(const Group& g, std::string_view op, const PreferOptionalChainOptions& options) noexcept {
  const LintNode& base = get_base(*g.front()->compared_node);
  for (const Operand* o : g) {
    if (!nodes_structurally_equal(get_base(*o->compared_node), base)) return false;
  }
  if (std::none_of(g.begin(), g.end(), [](const Operand* o) { return is_access_expression(*o->compared_node); })) {
    return false;
  }
  if (!options.require_nullish) return true;
  if (op == "&&") {
    // Some test before the last must allow null or undefined, or not be a plain truthiness test.
    for (std::size_t i = 0; i < g.size(); ++i) {
      if (!is_kind(g[i], OperandKind::Truthy)) return true;
      if (i + 1 != g.size() && facts_of(g[i]).has_nullish()) return true;
    }
    return false;
  }
  if (is_kind(g.front(), OperandKind::NegatedInOr)) return false;
  return !std::all_of(g.begin(), g.end(), [](const Operand* o) { return is_kind(o, OperandKind::Truthy); });
}

bool or_chain_reports(const Group& g, const PreferOptionalChainOptions& options) noexcept {
  if (std::all_of(g.begin(), g.end(), [](const Operand* o) { return is_kind(o, OperandKind::Truthy); })) return false;
  if (all_equal_to_first(g)) return false;
  if (options.allow_unsafe_fixes) return true;
  for (const Operand* o : g) {
    if (!is_kind(o, OperandKind::Truthy) && !is_kind(o, OperandKind::NegatedInOr)) continue;
    TypeInfo t = facts_of(o);
    if (t.is_present && t.has_falsy_non_nullish_literal && !t.has_nullish()) return false;
  }
  if (any_of_kind(g, {OperandKind::LooseNullishCheck, OperandKind::NegatedInOr})) return true;
  const bool null_tested = any_of_kind(g, {OperandKind::NullCheck});
  const bool undefined_tested = any_of_kind(g, {OperandKind::UndefinedCheck, OperandKind::TypeofUndefinedCheck});
  if (null_tested != undefined_tested && facts_of(g.front()).has_nullish()) return false;
  return true;
}

bool and_chain_reports(const Group& g, const PreferOptionalChainOptions& options) noexcept {
  const Operand* first = g.front();
  const bool first_truthy = is_kind(first, OperandKind::Truthy);
  if (first_truthy && contains_optional_chain(*first->compared_node)) return false;
  if (all_equal_to_first(g)) return false;
  if (options.allow_unsafe_fixes) return !(first_truthy && should_skip_by_type(*first->compared_node, options));
  if (std::any_of(g.begin(), g.end(), [](const Operand* o) { return has_non_null_assertion(*o); })) return false;

  const bool plain_tested = any_of_kind(g, {OperandKind::Truthy, OperandKind::LooseNullishCheck});
  const bool typeof_tested = any_of_kind(g, {OperandKind::TypeofUndefinedCheck});
  const bool null_tested = any_of_kind(g, {OperandKind::NullCheck});
  const bool undefined_tested = any_of_kind(g, {OperandKind::UndefinedCheck, OperandKind::TypeofUndefinedCheck});
  if (!plain_tested && !typeof_tested && null_tested != undefined_tested) {
    // Only `!== null` (or only `!== undefined`) tests: the other nullish value must be impossible.
    TypeInfo t = facts_of(first);
    if (!t.is_present || t.has_any || t.has_unknown) return false;
    if (null_tested && t.has_undefined) return false;
    if (undefined_tested && t.has_null) return false;
  }
  if (first_truthy &&
      (should_skip_by_type(*first->compared_node, options) || would_change_return_type(*first->compared_node))) {
    return false;
  }
  return true;
}

// The optional chain moves the chain into its last test, which then sees undefined wherever the
// original stopped at an absent value: falsy for an `&&` chain, truthy for an `||` one. A last
// test that answers otherwise for undefined (`foo && foo.bar !== 0`, `!foo || foo.bar`) would
// change the chain's meaning, and so would one whose answer the text does not tell. A plain value
// opening an `||` chain ends it when present, the opposite of what an optional chain does.
bool last_test_survives(const Group& g, std::string_view op) noexcept {
  const bool is_and = op == "&&";
  if (!is_and && is_kind(g.front(), OperandKind::Truthy)) return false;
  return answer_for_undefined(*g.back(), op) == !is_and;
}

// `(foo || {}).bar` and `(foo ?? {}).bar`.
void check_empty_object_fallback(RuleContext& ctx, const LintNode& member, const PreferOptionalChainOptions& options) {
  if (facts::is_true(member, "optional")) return;
  const LintNode* object = member.child("object");
  if (!object) return;
  const LintNode& logical = helpers::strip_chain_expression(*object);
  if (!logical.is("LogicalExpression")) return;
  std::optional<std::string_view> op = logical.field_str("operator");
  if (op != "||" && op != "??") return;
  const LintNode* right = logical.child("right");
  if (!right) return;
  const LintNode& fallback = helpers::strip_chain_expression(*right);
  if (!fallback.is("ObjectExpression") || !child_is_empty(fallback)) return;
  if (options.require_nullish) {
    const LintNode* left = logical.child("left");
    if (!left || !TypeInfo::from_node(*left).has_nullish()) return;
  }
  std::vector<LintSuggestion> suggestions;
  if (!options.allow_unsafe_fixes) {
    suggestions.push_back(
        fixes::suggestion_from_table(PreferOptionalChainRule::kMessages, "optionalChainSuggest", {}));
  }
  ctx.report_with_suggestions("preferOptionalChain", member.range, std::move(suggestions));
}

void check_chain(RuleContext& ctx, const LintNode& node, const PreferOptionalChainOptions& options) {
  std::optional<std::string_view> op = node.field_str("operator");
  if (op != "&&" && op != "||") return;
  if (facts::is_true(node, "__insideJsx") || node.field_str("__insideJsx") == "true") return;
  // The inner `a && b` of `a && b && c`: the enclosing chain is checked on its own visit.
  if (node.field_str("__parentKind") == "LogicalExpression" && node.field_str("__parentOperator") == op) return;

  std::vector<const LintNode*> collected;
  collect_operands(node, *op, collected);
  if (collected.size() < 2) return;
  std::vector<Operand> operands;
  operands.reserve(collected.size());
  for (const LintNode* n : collected) operands.push_back(parse_operand(*n, *op));

  for (const Group& g : group_operands(operands, *op)) {
    if (!passes_common_steps(g, *op, options) || !last_test_survives(g, *op)) continue;
    bool reports = *op == "&&" ? and_chain_reports(g, options) : or_chain_reports(g, options);
    if (reports) {
      ctx.report_with_suggestions("preferOptionalChain", node.range, {});
      return;
    }
  }
}

}  // namespace
}  // namespace prefer_optional_chain

void PreferOptionalChainRule::check(RuleContext& ctx, const LintNode& node) const {
  using namespace prefer_optional_chain;
  const PreferOptionalChainOptions options = PreferOptionalChainOptions::read(node);
  if (node.is("MemberExpression")) {
    check_empty_object_fallback(ctx, node, options);
  } else if (node.is("LogicalExpression")) {
    check_chain(ctx, node, options);
  }
}

}  // namespace fenro::lint
