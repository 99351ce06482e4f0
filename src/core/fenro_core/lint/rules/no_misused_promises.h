#pragma once
// "no-misused-promises": a promise used as a boolean condition, spread into an object, returned
// by an array predicate, or a promise-returning function placed where the context expects a
// function that returns void (an argument, a JSX attribute, an object property or method, a
// returned value, a typed variable or an assignment, an override of a void inherited method).
#include <string_view>
#include <vector>

#include "fenro_core/lint/context.h"
#include "fenro_core/lint/types.h"
#include "fenro_core/utils/text_list.h"

namespace fenro::lint {

class NoMisusedPromisesRule final : public RuleBase<NoMisusedPromisesRule> {
 public:
  static constexpr std::string_view kName = "no-misused-promises";
  static constexpr std::string_view kDescription = "Disallow Promises in places not designed to handle them.";
  static constexpr MessageEntry kMessages[] = {
      {"conditional", "Expected non-Promise value in a boolean conditional."},
      {"predicate", "Expected a non-Promise value to be returned."},
      {"spread", "Expected a non-Promise value to be spread in an object."},
      {"voidReturnArgument", "Promise returned in function argument where a void return was expected."},
      {"voidReturnAttribute", "Promise-returning function provided to attribute where a void return was expected."},
      {"voidReturnInheritedMethod",
       "Promise-returning method provided where a void return was expected by an extended/implemented type."},
      {"voidReturnProperty", "Promise-returning function provided to property where a void return was expected."},
      {"voidReturnReturnValue",
       "Promise-returning function provided to return value where a void return was expected."},
      {"voidReturnVariable", "Promise-returning function provided to variable where a void return was expected."},
  };
  static constexpr std::string_view kListeners[] = {
      "IfStatement",      "WhileStatement",   "DoWhileStatement",     "ForStatement",           "ConditionalExpression",
      "UnaryExpression",  "LogicalExpression", "MemberExpression",    "CallExpression",         "NewExpression",
      "JSXAttribute",     "ClassDeclaration", "ClassExpression",      "TSInterfaceDeclaration", "Property",
      "MethodDefinition", "ReturnStatement",  "VariableDeclarator",   "AssignmentExpression",   "SpreadElement",
  };

  void check(RuleContext& ctx, const LintNode& node) const override;
};

namespace no_misused_promises {

struct Options {
  bool conditionals = true;  // also array predicates
  bool spreads = true;
  // The void-return contexts.
  bool arguments = true;
  bool attributes = true;
  bool inherited_methods = true;
  bool properties = true;
  bool returns = true;
  bool variables = true;

  static Options read(const LintNode& node) noexcept;
};

// Whether context return type texts ask for a void return: some text is "void" and none is
// promise-like.
bool demands_void_return(TextList context_texts) noexcept;
// An async function node, or a node whose "__returnTypeTexts" name a promise.
bool returns_thenable(const LintNode& node);

void check_conditional(RuleContext& ctx, const LintNode& node);
void check_return_statement(RuleContext& ctx, const LintNode& node);
void check_method(RuleContext& ctx, const LintNode& node);
void check_array_predicate(RuleContext& ctx, const LintNode& node);

}  // namespace no_misused_promises
}  // namespace fenro::lint
