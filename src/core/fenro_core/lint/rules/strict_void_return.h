#pragma once
// "strict-void-return": a function passed, assigned, returned or stored where the context expects
// a function returning void, when it can return something else: an async function, a generator,
// a non-void return type annotation, a concise arrow body, or each `return` of a value that is
// not void-like. The host marks the candidates ("__voidReturnExpected").
#include <string_view>
#include <vector>

#include "fenro_core/lint/context.h"
#include "fenro_core/lint/types.h"
#include "fenro_core/utils/text_list.h"

namespace fenro::lint {

class StrictVoidReturnRule final : public RuleBase<StrictVoidReturnRule> {
 public:
  static constexpr std::string_view kName = "strict-void-return";
  static constexpr std::string_view kDescription =
      "Disallow returning a value from a function in a context expecting a void return.";
  static constexpr MessageEntry kMessages[] = {
      {"asyncFunc", "Async function used in a context where a void function is expected."},
      {"nonVoidFunc", "Value-returning function used in a context where a void function is expected."},
      {"nonVoidReturn", "Value returned in a context where a void return is expected."},
  };
  static constexpr std::string_view kListeners[] = {
      "ArrayExpression",  "ArrowFunctionExpression", "AssignmentExpression", "CallExpression",
      "NewExpression",    "JSXAttribute",            "MethodDefinition",     "Property",
      "PropertyDefinition", "ReturnStatement",       "VariableDeclaration",
  };

  void check(RuleContext& ctx, const LintNode& node) const override;
};

namespace strict_void_return {

// Tests one candidate expression and reports.
void check_expression_node(RuleContext& ctx, const LintNode& expression, bool allow_return_any);
// Whether every "|" part of every text is void-like (void, undefined, never; with
// `allow_return_any` also any); an empty list answers `empty_result`.
bool is_allowed_return_type_texts(TextList texts, bool allow_return_any, bool empty_result) noexcept;
// Appends the ranges of the return statements below `node` (the node itself is not tested) whose
// value is not void-like, in walk order, without entering nested functions.
void collect_bad_returns(const LintNode& node, bool allow_return_any, std::vector<TextRange>& out);

}  // namespace strict_void_return
}  // namespace fenro::lint
