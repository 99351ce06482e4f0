#include "fenro_core/lint/rules/promise_function_async.h"

#include <algorithm>
#include <cstddef>

#include "fenro_core/lint/facts.h"
#include "fenro_core/lint/fixes.h"
#include "fenro_core/lint/helpers.h"
#include "fenro_core/lint/saturate.h"
#include "fenro_core/lint/walk.h"
#include "fenro_core/utils/split.h"
#include "fenro_core/utils/type_text.h"

namespace fenro::lint {

namespace promise_function_async {

namespace {

bool matches_at(std::string_view text, bool every_part, TextList names, std::size_t depth) {
  text = split::trim(text);
  if (text.empty() || text == "any" || text == "unknown" || depth > walk::kMaxDepth) return false;
  for (char32_t separator : {U'|', U'&'}) {
    split::PieceList parts = split::split_refs(text, separator);
    if (parts.size() < 2) continue;
    auto part_matches = [&](std::string_view p) { return matches_at(p, every_part, names, depth + 1); };
    return every_part ? std::all_of(parts.begin(), parts.end(), part_matches)
                      : std::any_of(parts.begin(), parts.end(), part_matches);
  }
  std::string_view base = split::trim(text.substr(0, text.find('<')));
  return std::find(names.begin(), names.end(), base) != names.end();
}

bool gate(const LintNode& node, const Options& options) noexcept {
  const std::string_view kind = node.kind;
  if (kind == "FunctionDeclaration") return options.check_function_declarations;
  if (kind == "FunctionExpression") return options.check_function_expressions;
  if (kind == "ArrowFunctionExpression") return options.check_arrow_functions;
  if (kind == "MethodDefinition") {
    // Getters, setters and constructors are not functions that a caller awaits.
    return options.check_method_declarations && node.field_str("kind") == "method" &&
           !facts::is_true(node, "__isAbstract");
  }
  if (kind == "Property") {
    return options.check_method_declarations && facts::is_true(node, "method") && node.field_str("kind") == "init";
  }
  return false;
}

// A member written with decorators or modifiers before its name.
bool has_prefix(const LintNode& member) noexcept {
  return !member.child_list("decorators").empty() || facts::is_true(member, "static") ||
         facts::is_true(member, "override") || member.field_str("accessibility").has_value();
}

// Where "async " goes. A method's decorators and modifiers (`@d() public static`) come before
// the keyword, so it goes directly before the name: the key's start. A computed key's node is
// the expression inside the brackets; its "[" is the member's first character when nothing
// precedes the name, and otherwise taken to stand right before the expression. Any other
// function starts where the keyword goes.
std::uint32_t async_insertion_point(const LintNode& node) noexcept {
  const bool is_member = node.is("MethodDefinition") || node.is("Property");
  const LintNode* key = is_member ? node.child("key") : nullptr;
  if (!key) return node.range.start;
  if (facts::is_true(node, "computed")) {
    if (!has_prefix(node)) return node.range.start;
    return std::max(node.range.start, saturating_sub(key->range.start, 1));
  }
  return std::max(node.range.start, key->range.start);
}

}  // namespace

Options Options::read(const LintNode& node) {
  RuleOptions o(node);
  Options out;
  out.allow_any = o.flag("allowAny", true);
  out.check_arrow_functions = o.flag("checkArrowFunctions", true);
  out.check_function_declarations = o.flag("checkFunctionDeclarations", true);
  out.check_function_expressions = o.flag("checkFunctionExpressions", true);
  out.check_method_declarations = o.flag("checkMethodDeclarations", true);
  out.promise_names = o.string_list("allowedPromiseNames", {});
  out.promise_names.insert(out.promise_names.begin(), "Promise");
  return out;
}

bool type_text_matches(std::string_view text, bool every_part, TextList names) {
  return matches_at(text, every_part, names, 0);
}

std::vector<LintFix> insert_async_fix(std::uint32_t start) { return {LintFix::insert(start, "async ")}; }

}  // namespace promise_function_async

void PromiseFunctionAsyncRule::check(RuleContext& ctx, const LintNode& node) const {
  using namespace promise_function_async;
  const Options options = Options::read(node);
  if (!gate(node, options)) return;
  const bool is_member = node.is("MethodDefinition") || node.is("Property");
  // The function of a method or accessor is judged as that member, with the member's fix.
  if (!is_member && facts::is_true(node, "__isMethodValue")) return;
  const LintNode* function = is_member ? node.child("value") : &node;
  if (!function || facts::is_true(*function, "async") || !function->child("body")) return;

  // One list of return type texts per call signature; an element that is not an array is empty.
  const auto returns = facts::nested_string_list(node, "__signatureReturnTypeTexts");
  if (returns.empty()) return;
  const bool explicit_return_type = facts::is_true(node, "__hasExplicitReturnType");

  bool all_promise = true;
  for (const auto& texts : returns) {
    if (!options.allow_any && (type_text::is_kind_like_type_texts(texts, TypeTextKind::Any) ||
                              type_text::is_kind_like_type_texts(texts, TypeTextKind::Unknown))) {
      ctx.report_with_suggestions("missingAsync", node.range, {});
      return;
    }
    if (all_promise) {
      all_promise = !texts.empty() && std::all_of(texts.begin(), texts.end(), [&](std::string_view t) {
        return type_text_matches(t, explicit_return_type, options.promise_names);
      });
    }
  }
  if (!all_promise) return;

  if (!explicit_return_type) {
    for (const auto& texts : returns) {
      for (std::string_view text : texts) {
        split::PieceList parts = split::split_refs(text, '|');
        if (parts.size() < 2) continue;
        const bool hybrid = std::any_of(parts.begin(), parts.end(), [&](std::string_view p) {
          return !type_text_matches(p, true, options.promise_names);
        });
        if (hybrid) {
          ctx.report_with_suggestions("missingAsyncHybridReturn", node.range,
                                      {fixes::suggestion_from_table(kMessages, "missingAsyncHybridReturnSuggestion",
                                                                    insert_async_fix(async_insertion_point(node)))});
          return;
        }
      }
    }
  }
  ctx.report_with_suggestions(
      "missingAsync", node.range,
      {fixes::suggestion_from_table(kMessages, "missingAsync", insert_async_fix(async_insertion_point(node)))});
}

}  // namespace fenro::lint
