#pragma once
// "prefer-optional-chain": `&&` chains of presence tests (`foo && foo.bar && foo.bar.baz`,
// `foo != null && foo.bar`), `||` chains of absence tests (`!foo || !foo.bar`,
// `foo == null || foo.bar == null`) that an optional chain could replace without changing what
// they give, and the idiom `(foo || {}).bar` / `(foo ?? {}).bar`.
//
// The rule (prefer_optional_chain.cpp) cuts a chain into operands, groups the operands that
// test ever longer accesses of one root, and decides per group; the operand analysis it relies
// on (prefer_optional_chain_operands.cpp) is declared below: how a chain is cut, how an operand
// is classified, how two expressions compare, and how the host's nullish facts ("__nullishParts")
// are read. Whether a chain may be shortened comes from those facts, never from type texts.
#include <optional>
#include <string_view>
#include <vector>

#include "fenro_core/lint/context.h"
#include "fenro_core/lint/types.h"

namespace fenro::lint {

class PreferOptionalChainRule final : public RuleBase<PreferOptionalChainRule> {
 public:
  static constexpr std::string_view kName = "prefer-optional-chain";
  static constexpr std::string_view kDescription = "Prefer optional chaining over repeated short-circuit checks.";
  static constexpr MessageEntry kMessages[] = {
      {"preferOptionalChain",
       "Prefer using an optional chain expression instead, as it's more concise and easier to read."},
      {"optionalChainSuggest", "Change to an optional chain."},
  };
  static constexpr std::string_view kListeners[] = {"LogicalExpression", "MemberExpression"};
  static constexpr bool kHasSuggestions = true;

  void check(RuleContext& ctx, const LintNode& node) const override;
};

namespace prefer_optional_chain {

// The rule's options; each key counts only as a JSON boolean.
struct PreferOptionalChainOptions {
  // "allowPotentiallyUnsafeFixesThatModifyTheReturnTypeIKnowWhatImDoing"
  bool allow_unsafe_fixes = false;
  bool check_any = true;
  bool check_big_int = true;
  bool check_boolean = true;
  bool check_number = true;
  bool check_string = true;
  bool check_unknown = true;
  bool require_nullish = false;

  static PreferOptionalChainOptions read(const LintNode& node) noexcept;
};

// The host's facts about the nullish and falsy parts of one node's type ("__nullishParts", an
// object of nine booleans). A fact that is present but not an object is present with no flag.
struct TypeInfo {
  bool is_present = false;
  bool has_null = false;
  bool has_undefined = false;
  bool has_any = false;
  bool has_unknown = false;
  bool has_big_int_like = false;
  bool has_boolean_like = false;
  bool has_number_like = false;
  bool has_string_like = false;
  bool has_falsy_non_nullish_literal = false;

  static TypeInfo from_node(const LintNode& node) noexcept;
  bool has_nullish() const noexcept { return has_null || has_undefined; }
};

// The form of one chain operand, read in the direction of its chain: an `&&` chain goes on while
// values are present, an `||` chain while they are absent.
enum class OperandKind {
  Invalid,                // cannot take part in a chain
  Truthy,                 // x
  NullCheck,              // x !== null (&&), x === null (||)
  UndefinedCheck,         // x !== undefined (&&), x === undefined (||)
  LooseNullishCheck,      // x != null (&&), x == null (||), also with undefined
  NegatedInOr,            // !x in an || chain
  NegatedInAnd,           // !x in an && chain
  TypeofUndefinedCheck,   // typeof x !== "undefined" (&&), typeof x === "undefined" (||)
  AccessComparison,       // a comparison whose compared side is a member access or call
  EqualsNullishOnName,    // x == null on a name, in an && chain
  EqualsNullOnName,       // x === null on a name, in an && chain
  EqualsUndefinedOnName,  // x === undefined on a name, in an && chain
};

struct Operand {
  const LintNode* source_node = nullptr;    // the operand as collected
  const LintNode* compared_node = nullptr;  // what its test is about; null for Invalid
  OperandKind operand_kind = OperandKind::Invalid;
};

enum class NodeComparison { Equal, LeftIsPrefix, RightIsPrefix, Unrelated };

// Whether an operand of this kind ends a chain of `op` ("&&" or "||").
bool breaks_chain(OperandKind kind, std::string_view op) noexcept;

// Appends to `list`, in source order, the operands of the `op` chain rooted at `node`: nested
// LogicalExpressions of the same operator are flattened (`(a && b) && c` gives a, b, c), any
// other node is one operand. A root without children adds nothing. Needs no recursion.
void collect_operands(const LintNode& node, std::string_view op, std::vector<const LintNode*>& list);

Operand parse_operand(const LintNode& node, std::string_view op);

// What the operand's test gives when the expression it tests is undefined, as it is once an
// optional chain takes that expression's place (`foo?.bar !== 0` is `undefined !== 0` for a
// nullish `foo`): true or false, or none when the answer depends on more than the test's text
// (`foo.bar === baz`, a comparison by another operator, an Invalid operand).
std::optional<bool> answer_for_undefined(const Operand& operand, std::string_view op) noexcept;

// A "Literal" whose "value" is null / an "Identifier" named undefined, after ChainExpressions.
bool is_null_literal(const LintNode& node) noexcept;
bool is_undefined_identifier(const LintNode& node) noexcept;
// A "CallExpression" or "MemberExpression", after ChainExpressions.
bool is_access_expression(const LintNode& node) noexcept;
// Through ChainExpressions and the assertions `as`, `<T>` and `!`.
const LintNode& unwrap_for_comparison(const LintNode& node) noexcept;
// The root of an access chain: through callees, objects, assertions and ChainExpressions.
const LintNode& get_base(const LintNode& node) noexcept;

// Equality of two expressions by shape: names, `this`, `super`, literals by their source text,
// calls with their arguments, members with their "computed" flag (`a?.b` equals `a.b`);
// assertions and ChainExpressions are looked through. Every other kind is unequal. Beyond the
// depth bound of the rule kit the answer is false.
bool nodes_structurally_equal(const LintNode& a, const LintNode& b) noexcept;
// `a` equals `b` or an access prefix of it (`a` of `a.b.c()`).
bool is_node_prefix_of(const LintNode& a, const LintNode& b) noexcept;
// An assignment, update or yield on the access path (`a[i++]`); beyond the bound, true.
bool has_side_effects(const LintNode& node) noexcept;
// An optional call or member, or a ChainExpression, on the access path; beyond the bound, true.
bool contains_optional_chain(const LintNode& node) noexcept;
NodeComparison compare_nodes(const LintNode& left, const LintNode& right) noexcept;

// The child list "properties" is absent or empty.
bool child_is_empty(const LintNode& node) noexcept;

// A chain whose first member tests a value of a kind the options leave alone (by the facts of
// the root of its access chain).
bool should_skip_by_type(const LintNode& node, const PreferOptionalChainOptions& options) noexcept;
// The node's own facts: a falsy literal part that is not nullish, and no nullish part.
bool would_change_return_type(const LintNode& node) noexcept;

}  // namespace prefer_optional_chain
}  // namespace fenro::lint
