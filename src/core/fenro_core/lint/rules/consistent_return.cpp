#include "fenro_core/lint/rules/consistent_return.h"

#include <cstddef>
#include <cstdint>

#include "fenro_core/lint/facts.h"
#include "fenro_core/lint/helpers.h"
#include "fenro_core/lint/walk.h"
#include "fenro_core/utils/split.h"

namespace fenro::lint {

namespace consistent_return {

namespace {

enum class Returned : std::uint8_t { Value, NoValue, Unknown };

// Whether a return statement carries a value; with the option, `undefined` and `void x` do not,
// and a value whose type the host did not send may be undefined or not: unknown.
Returned returned_value(const LintNode& statement, bool treat_undefined_as_unspecified) {
  const LintNode* argument = statement.child("argument");
  if (!argument) return Returned::NoValue;
  if (!treat_undefined_as_unspecified) return Returned::Value;
  const bool undefined_type = argument->type_texts.size() == 1 && split::trim(argument->type_texts.front()) == "undefined";
  if (undefined_type || helpers::identifier_name(*argument) == "undefined") return Returned::NoValue;
  if (argument->is("UnaryExpression") && argument->field_str("operator") == "void") return Returned::NoValue;
  return argument->type_texts.empty() ? Returned::Unknown : Returned::Value;
}

}  // namespace

bool is_function_like_kind(std::string_view kind) noexcept {
  return kind == "MethodDefinition" || kind == "TSMethodSignature" || kind == "TSDeclareFunction" ||
         kind == "FunctionExpression" || kind == "FunctionDeclaration" || kind == "ArrowFunctionExpression" ||
         kind == "TSEmptyBodyFunctionExpression";
}

bool collect_returns(const LintNode& function, std::vector<const LintNode*>& out, std::size_t cut_depth) {
  const walk::WalkEnd end = walk::for_each_node(function, [&](const LintNode& n, std::size_t depth) {
    if (depth == 0) return walk::Visit::Descend;
    if (is_function_like_kind(n.kind)) return walk::Visit::Skip;
    // At the depth where the host cuts the tree a return arrives without its argument, whether
    // it has one or not: it can set no expectation either way.
    const bool cut = depth == cut_depth && !n.child("argument");
    if (n.is("ReturnStatement") && !cut) out.push_back(&n);
    return walk::Visit::Descend;
  });
  return end != walk::WalkEnd::TooDeep;
}

}  // namespace consistent_return

void ConsistentReturnRule::check(RuleContext& ctx, const LintNode& node) const {
  using namespace consistent_return;
  if (!is_function_like_kind(node.kind)) return;
  const bool treat_undefined_as_unspecified = RuleOptions(node).flag("treatUndefinedAsUnspecified", false);
  const bool allows_void_return = facts::is_true(node, "__allowsVoidReturn");

  std::vector<const LintNode*> returns;
  // Returns out of sight could change the expectation: too deep a body tells nothing.
  if (!collect_returns(node, returns, bridge_requirements().max_depth)) return;

  bool first_seen = false;
  bool first_has_value = false;
  bool mismatch_reported = false;
  for (const LintNode* r : returns) {
    // A function whose type allows void may return without a value anywhere.
    if (!r->child("argument") && allows_void_return) continue;
    const Returned returned = returned_value(*r, treat_undefined_as_unspecified);
    if (returned == Returned::Unknown) continue;
    const bool value = returned == Returned::Value;
    if (!first_seen) {
      first_seen = true;
      first_has_value = value;
    } else if (value != first_has_value) {
      ctx.report_with_suggestions(first_has_value ? "missingReturnValue" : "unexpectedReturnValue", r->range, {});
      mismatch_reported = true;
    }
  }
  if (first_seen && first_has_value && !mismatch_reported && !allows_void_return &&
      facts::is_true(node, "__hasImplicitReturn")) {
    ctx.report_with_suggestions("missingReturnValue", node.range, {});
  }
}

}  // namespace fenro::lint
