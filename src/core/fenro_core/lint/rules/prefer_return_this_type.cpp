/*
 * Compares a function's written return type with what its body returns, and reports the class name
 * where `this` would do. The class name is looked up in the type first; the body is then judged by
 * its form: a block, a bare `this`, or another concise expression. The type node found serves as
 * both the reported and the replaced range, so the rest of the annotation stays as written.
 */
#include "fenro_core/lint/rules/prefer_return_this_type.h"

#include <cstddef>

#include "fenro_core/lint/facts.h"
#include "fenro_core/lint/fixes.h"
#include "fenro_core/lint/helpers.h"
#include "fenro_core/lint/walk.h"

namespace fenro::lint {

namespace prefer_return_this_type {

namespace {

const LintNode* name_in_type(std::string_view class_name, const LintNode& node, std::size_t depth) {
  if (depth > walk::kMaxDepth) return nullptr;
  if (node.is("TSTypeAnnotation") || node.is("TSParenthesizedType")) {
    const LintNode* inner = node.child("typeAnnotation");
    return inner ? name_in_type(class_name, *inner, depth + 1) : nullptr;
  }
  if (node.is("TSUnionType")) {
    // For `Foo | undefined` in class `Foo` this yields the `Foo` member alone, so the suggestion
    // produces `this | undefined`.
    for (const LintNode& member : node.child_list("types")) {
      if (const LintNode* found = name_in_type(class_name, member, depth + 1)) return found;
    }
    return nullptr;
  }
  if (node.is("TSTypeReference")) {
    const LintNode* name = node.child("typeName");
    // The whole reference is returned, not just its name, so replacing `Foo<T>` takes the type
    // arguments along; `this<T>` is not a valid type.
    if (name && name->is("Identifier") && name->field_str("name") == class_name) return &node;
  }
  return nullptr;
}

bool is_function(const LintNode& node) noexcept {
  return helpers::is_function_node_kind(node.kind) || node.is("TSEmptyBodyFunctionExpression");
}

}  // namespace

const LintNode* try_get_name_in_type_node(std::string_view class_name, const LintNode& type_node) {
  return name_in_type(class_name, type_node, 0);
}

bool any_return_is_this_expression(const LintNode& body) {
  bool found = false;
  walk::for_each_node(body, [&](const LintNode& n, std::size_t) {
    if (n.is("ReturnStatement")) {
      const LintNode* argument = n.child("argument");
      // Plain assignment is enough: the walk stops at the first hit, so a later `return 1` cannot
      // reset it.
      found = argument && argument->is("ThisExpression");
      return found ? walk::Visit::Stop : walk::Visit::Skip;
    }
    // A nested function's return statements give that function's result, not this one's.
    return is_function(n) ? walk::Visit::Skip : walk::Visit::Descend;
  });
  return found;
}

}  // namespace prefer_return_this_type

void PreferReturnThisTypeRule::check(RuleContext& ctx, const LintNode& node) const {
  using namespace prefer_return_this_type;
  const LintNode* return_type = node.child("returnType");
  const LintNode* body = node.child("body");
  std::optional<std::string_view> class_name = node.field_str("__nearestClassName");
  if (!return_type || !body || !class_name) return;
  const LintNode* name = try_get_name_in_type_node(*class_name, *return_type);
  if (!name) return;
  std::span<const LintNode> params = node.child_list("params");
  // An explicit `this` parameter declares its own type for `this`, so such functions are left
  // alone.
  if (!params.empty() && helpers::identifier_name(params.front()) == "this") return;

  bool qualifies = false;
  if (body->is("BlockStatement")) {
    bool returns_this = facts::is_true(node, "__returnsContainThisType") || any_return_is_this_expression(*body);
    // A return of the class type, such as `new Foo()`, does not fit `this`, so that fact overrides
    // any `return this` beside it.
    qualifies = returns_this && !facts::is_true(node, "__returnsContainClassType");
  } else if (body->is("ThisExpression")) {
    qualifies = true;
  } else {
    qualifies = facts::is_true(node, "__conciseBodyIsThisType");
  }
  if (!qualifies) return;
  ctx.report_with_suggestions("useThisType", name->range,
                              {fixes::suggestion_from_table(kMessages, "useThisType", {LintFix::replace(name->range, "this")})});
}

}  // namespace fenro::lint
