/*
 * Sorts nodes by kind into three families of checks: values used as conditions or returned by
 * array predicates, spread values, and functions placed where a void return is expected. Most of
 * the last family meets in check_void_return, which reports when the context demands void and the
 * function returns a thenable; check_method applies the same pair of tests itself, and inherited
 * methods rely on a ready-made fact. Context types are not worked out here but read from fields on
 * the node whose names start with two underscores.
 */
#include "fenro_core/lint/rules/no_misused_promises.h"

#include <algorithm>
#include <cstddef>

#include "fenro_core/lint/facts.h"
#include "fenro_core/lint/helpers.h"
#include "fenro_core/lint/walk.h"
#include "fenro_core/utils/split.h"
#include "fenro_core/utils/type_text.h"

namespace fenro::lint {

namespace no_misused_promises {

namespace {

bool some_promise_like(TextList texts) noexcept {
  return std::any_of(texts.begin(), texts.end(), [](std::string_view t) { return type_text::is_promise_like_type_text(t); });
}

// Reports `message_id` on `range` when the context texts ask for a void return and `function`
// returns a thenable.
void check_void_return(RuleContext& ctx, TextList context_texts, const LintNode& function, std::string_view message_id,
                       TextRange range) {
  if (demands_void_return(context_texts) && returns_thenable(function)) ctx.report_with_suggestions(message_id, range, {});
}

// The range a property's report lies on: the function's return type annotation when it has one.
TextRange property_report_range(const LintNode& value) noexcept {
  const LintNode* return_type = value.child("returnType");
  return return_type ? return_type->range : value.range;
}

// Left operands are followed by recursion and right ones by the loop, so only nesting on the left
// uses up depth. For `(a && b) || c` the call recurses into `a && b`, which tests a and then b,
// and the loop then moves on to c. At walk::kMaxDepth a left operand is skipped while the right
// one is still tested.
void check_conditional_at(RuleContext& ctx, const LintNode& node, std::size_t depth) {
  const LintNode* c = &helpers::strip_chain_expression(node);
  // Each operand of a logical expression is a condition of its own, whatever the operator.
  while (c->is("LogicalExpression")) {
    const LintNode* left = c->child("left");
    if (left && depth < walk::kMaxDepth) check_conditional_at(ctx, *left, depth + 1);
    const LintNode* right = c->child("right");
    if (!right) return;
    c = &helpers::strip_chain_expression(*right);
  }
  // An assignment used as a condition is not reported, even when the assigned value is a promise.
  if (c->is("AssignmentExpression")) return;
  // When this fact is present it decides alone: false ends the check without a report, and the
  // type texts are consulted only when the fact is missing.
  if (auto all_thenable = c->field_bool("__allTypePartsThenable")) {
    if (*all_thenable) ctx.report_with_suggestions("conditional", c->range, {});
    return;
  }
  if (type_text::is_promise_like_type_texts(c->type_texts, c->property_names)) {
    ctx.report_with_suggestions("conditional", c->range, {});
  }
}

// A call of `finally` on a promise: it awaits what its callback returns.
bool is_promise_finally(const LintNode& call) {
  const LintNode* callee = call.child("callee");
  if (!callee || helpers::member_property_name(*callee) != "finally") return false;
  const LintNode* receiver = helpers::member_object(*callee);
  return receiver && helpers::is_promise_valued(helpers::strip_chain_expression(*receiver));
}

void check_arguments(RuleContext& ctx, const LintNode& call) {
  auto arguments = call.child_list("arguments");
  // Element i: the return type texts of the function type that parameter i expects.
  const auto expected = facts::nested_string_list(call, "__expectedArgumentReturnTypeTexts");
  // The two lists may differ in length; the shorter one bounds the loop, so an argument without an
  // expected entry is not judged.
  const std::size_t n = std::min(arguments.size(), expected.size());
  // Starting at 1 leaves out the callback, so `p.finally(async () => {})` is not reported for
  // argument 0.
  const std::size_t first = is_promise_finally(call) ? 1 : 0;
  for (std::size_t i = first; i < n; ++i) {
    if (!expected[i].empty()) check_void_return(ctx, expected[i], arguments[i], "voidReturnArgument", arguments[i].range);
  }
}

// A value that is not an expression container, such as a plain string, is passed over. For
// `onClick={f}` the expression f is tested, but the report lies on the whole container.
void check_attribute(RuleContext& ctx, const LintNode& attribute) {
  const LintNode* container = attribute.child("value");
  if (!container || !container->is("JSXExpressionContainer")) return;
  const LintNode* expression = container->child("expression");
  if (!expression) return;
  check_void_return(ctx, facts::string_list(attribute, "__contextualReturnTypeTexts"), *expression,
                    "voidReturnAttribute", container->range);
}

void check_property(RuleContext& ctx, const LintNode& property) {
  const LintNode* value = property.child("value");
  if (!value) return;
  check_void_return(ctx, facts::string_list(property, "__contextualReturnTypeTexts"), *value, "voidReturnProperty",
                    property_report_range(*value));
}

void check_declarator(RuleContext& ctx, const LintNode& declarator) {
  const LintNode* init = declarator.child("init");
  const LintNode* id = declarator.child("id");
  // Only explicitly typed variables have a return type to honour.
  if (!init || !id || !id->child("typeAnnotation")) return;
  check_void_return(ctx, facts::string_list(declarator, "__variableReturnTypeTexts"), *init, "voidReturnVariable",
                    init->range);
}

void check_assignment(RuleContext& ctx, const LintNode& assignment) {
  // Compound assignments such as `||=` are not checked.
  if (assignment.field_str("operator") != "=") return;
  const LintNode* right = assignment.child("right");
  if (!right) return;
  check_void_return(ctx, facts::string_list(assignment, "__variableReturnTypeTexts"), *right, "voidReturnVariable",
                    right->range);
}

void check_inherited_methods(RuleContext& ctx, const LintNode& container) {
  const std::vector<LintNode>* members = nullptr;
  // The member list is looked for inside a body node first; failing that, it is taken from the
  // container's own "body" list. Either way the members stay owned by the container.
  if (const LintNode* body = container.child("body")) members = helpers::find_child_list(*body, "body");
  std::span<const LintNode> list = members ? std::span<const LintNode>(*members) : container.child_list("body");
  for (const LintNode& member : list) {
    // Whether a member overrides a void method with a promise-returning one is already settled in
    // this fact, so neither demands_void_return nor returns_thenable is called.
    if (facts::is_true(member, "__voidReturnInheritedMethod")) {
      ctx.report_with_suggestions("voidReturnInheritedMethod", member.range, {});
    }
  }
}

void check_spread(RuleContext& ctx, const LintNode& spread) {
  const LintNode* argument = spread.child("argument");
  if (argument && type_text::is_promise_like_type_texts(argument->type_texts, argument->property_names)) {
    ctx.report_with_suggestions("spread", argument->range, {});
  }
}

}  // namespace

// Without "checksVoidReturn", or when it is neither a boolean nor an object, the six void-return
// switches keep their default of true.
Options Options::read(const LintNode& node) noexcept {
  RuleOptions o(node);
  Options out;
  out.conditionals = o.flag("checksConditionals", true);
  out.spreads = o.flag("checksSpreads", true);
  const Json* void_return = o.get("checksVoidReturn");
  if (!void_return) return out;
  if (void_return->is_boolean()) {
    // A single boolean sets all six void-return switches at once; conditionals and spreads are not
    // affected.
    const bool all = void_return->get<bool>();
    out.arguments = out.attributes = out.inherited_methods = out.properties = out.returns = out.variables = all;
  } else if (void_return->is_object()) {
    auto flag = [&](std::string_view key) {
      auto it = void_return->find(key);
      // A missing key or a non-boolean value counts as on, so `{"arguments": false}` turns off
      // arguments and leaves the other five enabled.
      return it == void_return->end() || !it->is_boolean() || it->get<bool>();
    };
    out.arguments = flag("arguments");
    out.attributes = flag("attributes");
    out.inherited_methods = flag("inheritedMethods");
    out.properties = flag("properties");
    out.returns = flag("returns");
    out.variables = flag("variables");
  }
  return out;
}

// One promise-like text is enough to refuse, so the texts "void" and "Promise<void>" together give
// false: the context can accept a promise. The comparison is with the whole trimmed text, and an
// empty list, meaning no known context type, also gives false.
bool demands_void_return(TextList context_texts) noexcept {
  if (context_texts.empty() || some_promise_like(context_texts)) return false;
  return std::any_of(context_texts.begin(), context_texts.end(), [](std::string_view t) { return split::trim(t) == "void"; });
}

// The async flag counts only on function nodes and needs no type texts. Anything else, such as an
// identifier that names a function, is judged by its return type texts alone.
bool returns_thenable(const LintNode& node) {
  const LintNode& f = helpers::strip_chain_expression(node);
  if (helpers::is_function_node_kind(f.kind) && facts::is_true(f, "async")) return true;
  return some_promise_like(facts::string_list(f, "__returnTypeTexts"));
}

void check_conditional(RuleContext& ctx, const LintNode& node) { check_conditional_at(ctx, node, 0); }

void check_return_statement(RuleContext& ctx, const LintNode& node) {
  const LintNode* argument = node.child("argument");
  // A bare `return;` has no value to judge.
  if (!argument) return;
  check_void_return(ctx, facts::string_list(node, "__contextualReturnTypeTexts"), *argument, "voidReturnReturnValue",
                    argument->range);
}

// Uses the same message and report range as a plain property, because a method in an object
// literal is a property whose value is the function.
void check_method(RuleContext& ctx, const LintNode& node) {
  const LintNode* value = node.child("value");
  if (!value || !returns_thenable(*value)) return;
  if (demands_void_return(facts::string_list(node, "__contextualReturnTypeTexts"))) {
    ctx.report_with_suggestions("voidReturnProperty", property_report_range(*value), {});
  }
}

void check_array_predicate(RuleContext& ctx, const LintNode& node) {
  if (!facts::is_true(node, "__arrayMethodCallWithPredicate")) return;
  // The visited node is the member expression, not the call around it, so the predicate is read
  // from a field placed on this node.
  const LintNode* predicate = node.child("__firstArgument");
  if (predicate && returns_thenable(*predicate)) ctx.report_with_suggestions("predicate", predicate->range, {});
}

}  // namespace no_misused_promises

void NoMisusedPromisesRule::check(RuleContext& ctx, const LintNode& node) const {
  using namespace no_misused_promises;
  // Options are read from the visited node itself, so this happens again for every node before its
  // kind is looked at.
  const Options options = Options::read(node);
  const std::string_view kind = node.kind;
  if (kind == "IfStatement" || kind == "WhileStatement" || kind == "DoWhileStatement" || kind == "ForStatement" ||
      kind == "ConditionalExpression") {
    // The test can be absent, as in `for (;;)`, and then nothing is checked.
    const LintNode* test = node.child("test");
    if (options.conditionals && test) check_conditional(ctx, *test);
  } else if (kind == "UnaryExpression") {
    const LintNode* argument = node.child("argument");
    // Other unary operators do not use their operand as a condition, so only `!` leads to a check.
    if (options.conditionals && node.field_str("operator") == "!" && argument) check_conditional(ctx, *argument);
  } else if (kind == "MemberExpression") {
    if (options.conditionals) check_array_predicate(ctx, node);
  } else if (kind == "SpreadElement") {
    if (options.spreads) check_spread(ctx, node);
  } else if (kind == "CallExpression" || kind == "NewExpression") {
    if (options.arguments) check_arguments(ctx, node);
  } else if (kind == "JSXAttribute") {
    if (options.attributes) check_attribute(ctx, node);
  } else if (kind == "Property") {
    if (options.properties) check_property(ctx, node);
  } else if (kind == "MethodDefinition") {
    // Methods whose parent is not an object literal are left out here; class members are looked at
    // through the class node, under the inherited-methods option.
    if (options.properties && node.field_str("__parentKind") == "ObjectExpression") check_method(ctx, node);
  } else if (kind == "ReturnStatement") {
    if (options.returns) check_return_statement(ctx, node);
  } else if (kind == "VariableDeclarator") {
    if (options.variables) check_declarator(ctx, node);
  } else if (kind == "AssignmentExpression") {
    // Assignments share the variables switch and message with declarators, so turning that option
    // off silences both.
    if (options.variables) check_assignment(ctx, node);
  } else if (kind == "ClassDeclaration" || kind == "ClassExpression" || kind == "TSInterfaceDeclaration") {
    if (options.inherited_methods) check_inherited_methods(ctx, node);
  }
}

}  // namespace fenro::lint
