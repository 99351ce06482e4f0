/*
 * Reports arguments typed any, or printed as "error", that meet a parameter accepting neither any
 * nor unknown. The rule takes the argument list from a call, `new` expression or tagged template
 * and hands it to check_unsafe_arguments, which pairs each argument with the expected texts at its
 * position. Spread elements branch off to check_spread, which tries the operand as any, then as a
 * tuple, then as an array, and stops at the first form that applies. A position without expected
 * texts is skipped, not reported.
 */
#include "fenro_core/lint/rules/no_unsafe_argument.h"

#include <algorithm>
#include <vector>

#include "fenro_core/lint/facts.h"
#include "fenro_core/lint/helpers.h"
#include "fenro_core/utils/split.h"
#include "fenro_core/utils/type_text.h"

namespace fenro::lint {

namespace no_unsafe_argument {

namespace {

using Texts = std::vector<std::string_view>;

// The checker prints "error" for a type it could not resolve; it flows like any.
bool is_error_text(std::string_view text) noexcept { return split::trim(text) == "error"; }

// A template because it is called both with lists of views built from facts and with a node's own
// type_texts, whose elements are strings.
template <class List>
bool some_error_text(const List& texts) noexcept {
  return std::any_of(texts.begin(), texts.end(), [](std::string_view t) { return is_error_text(t); });
}

// A parameter that takes anything: one of its texts is any, or unknown (never included).
bool is_permissive(const Texts& position) noexcept {
  return type_text::is_kind_like_type_texts(position, TypeTextKind::Any) ||
         type_text::is_kind_like_type_texts(position, TypeTextKind::Unknown);
}

// The texts expected at `position`, or null when there are none to compare with.
const Texts* expected_at(const std::vector<Texts>& expected, std::size_t position) noexcept {
  // An empty list counts as no information, just like a position past the end. The returned
  // pointer refers into `expected`, so the list must outlive it.
  if (position >= expected.size() || expected[position].empty()) return nullptr;
  return &expected[position];
}

// The fallback when the host sends no element types: the spread array's own texts.
bool is_any_array_text(std::string_view text) noexcept {
  std::string_view t = split::trim(text);
  // The bracket forms must match the whole text, so `any[][]` does not count, while the generic
  // forms are matched by prefix.
  return t == "any[]" || t == "readonly any[]" || t == "error[]" || t == "readonly error[]" ||
         t.starts_with("Array<any>") || t.starts_with("ReadonlyArray<any>");
}

// `position` is the parameter index of the spread's first element. Only the tuple branch compares
// with parameters; a spread any value or any array is reported whatever the parameter accepts.
void check_spread(RuleContext& ctx, const LintNode& spread, const std::vector<Texts>& expected, std::size_t position) {
  const LintNode* argument = spread.child("argument");
  if (!argument) return;
  const LintNode& operand = helpers::strip_chain_expression(*argument);

  if (helpers::is_any_like_node(operand)) {
    ctx.report_with_suggestions("unsafeSpread", spread.range, {});
    return;
  }

  // An absent or empty tuple fact falls through to the array test below; a non-empty one settles
  // the matter, even when no element is reported.
  if (const Json::array_t* tuple = facts::array_fact(spread, "__spreadTupleElementTypeTexts"); tuple && !tuple->empty()) {
    const std::vector<Texts> elements = facts::nested_strings_of(*tuple);
    for (std::size_t j = 0; j < elements.size(); ++j) {
      // Tuple elements fill consecutive parameters: in `f(x, ...t)` the spread has position 1, so
      // element 0 meets parameter 1 and element 1 meets parameter 2. Each offending element adds
      // its own report over the same spread range.
      const Texts* parameter = expected_at(expected, position + j);
      if (!parameter) continue;
      const bool unsafe = type_text::is_kind_like_type_texts(elements[j], TypeTextKind::Any) || some_error_text(elements[j]);
      if (unsafe && !is_permissive(*parameter)) ctx.report_with_suggestions("unsafeTupleSpread", spread.range, {});
    }
    return;
  }

  if (!type_text::is_array_like_type_texts(operand.type_texts)) return;
  bool any_elements = false;
  // When the host sends element types they decide alone; the printed array text is read only in
  // their absence.
  if (const Json::array_t* element_texts = facts::array_fact(operand, "__arrayElementTypeTexts")) {
    const Texts texts = facts::strings_of(*element_texts);
    any_elements = type_text::is_kind_like_type_texts(texts, TypeTextKind::Any) || some_error_text(texts);
  } else {
    any_elements = std::any_of(operand.type_texts.begin(), operand.type_texts.end(),
                               [](const std::string& t) { return is_any_array_text(t); });
  }
  if (any_elements) ctx.report_with_suggestions("unsafeArraySpread", spread.range, {});
}

}  // namespace

void check_unsafe_arguments(RuleContext& ctx, const LintNode& call, std::span<const LintNode> arguments, bool tagged) {
  if (arguments.empty()) return;
  if (facts::is_true(call, "__calleeIsAnyType")) return;
  // The called expression sits under a different child name depending on the node, so the first
  // one present is taken.
  const LintNode* callee = call.child("callee");
  if (!callee) callee = call.child("tag");
  if (!callee) callee = call.child("expression");
  // Calling an any value is no-unsafe-call's finding; its arguments have nothing to match.
  if (callee && helpers::is_any_like_node(helpers::strip_chain_expression(*callee))) return;

  const std::vector<Texts> expected = facts::nested_string_list(call, "__expectedArgumentTypeTexts");
  // A tag's first parameter takes the template strings, which are no expression.
  const std::size_t offset = tagged && expected.size() > arguments.size() ? 1 : 0;

  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const LintNode& argument = arguments[i];
    // For a tag with two expressions and three expected lists, 3 > 2 gives offset 1, so the
    // expressions meet positions 1 and 2. With only two lists the offset is 0 and they meet 0 and
    // 1.
    const std::size_t position = i + offset;
    if (argument.is("SpreadElement")) {
      check_spread(ctx, argument, expected, position);
      continue;
    }
    const Texts* parameter = expected_at(expected, position);
    if (!parameter) continue;
    const bool unsafe = helpers::is_any_like_node(argument) || some_error_text(argument.type_texts);
    if (unsafe && !is_permissive(*parameter)) ctx.report_with_suggestions("unsafeArgument", argument.range, {});
  }
}

}  // namespace no_unsafe_argument

void NoUnsafeArgumentRule::check(RuleContext& ctx, const LintNode& node) const {
  if (node.is("CallExpression") || node.is("NewExpression")) {
    no_unsafe_argument::check_unsafe_arguments(ctx, node, node.child_list("arguments"), false);
  } else if (node.is("TaggedTemplateExpression")) {
    const LintNode* quasi = node.child("quasi");
    if (!quasi) quasi = node.child("template");
    // Without a template child the empty span makes check_unsafe_arguments return at once.
    no_unsafe_argument::check_unsafe_arguments(ctx, node, quasi ? quasi->child_list("expressions") : std::span<const LintNode>(),
                                               true);
  }
}

}  // namespace fenro::lint
