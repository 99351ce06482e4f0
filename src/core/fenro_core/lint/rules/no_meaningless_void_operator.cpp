/*
 * Reports a `void` operator whose operand's type texts consist entirely of void-like parts. The
 * check compares those parts with one or two accepted sets, depending on the option, and attaches
 * a suggestion built from the two start offsets.
 */
#include "fenro_core/lint/rules/no_meaningless_void_operator.h"

#include <initializer_list>

#include "fenro_core/lint/fixes.h"
#include "fenro_core/lint/helpers.h"
#include "fenro_core/utils/split.h"

namespace fenro::lint {

namespace no_meaningless_void_operator {

namespace {

// Whether every "|" and "&" part of every text is one of `accepted`; a text without parts passes.
bool every_part_is(TextList texts, std::initializer_list<std::string_view> accepted) noexcept {
  for (std::string_view text : texts) {
    const bool all = split::for_each_ref(text, '|', '&', [&](std::string_view part) {
      for (std::string_view a : accepted) {
        if (part == a) return true;
      }
      return false;
    });
    if (!all) return false;
  }
  return true;
}

}  // namespace

bool check_never(const LintNode& node) noexcept { return RuleOptions(node).flag("checkNever", false); }

bool is_always_void_like_or_never(TextList type_texts) noexcept {
  // The emptiness test is needed because every_part_is returns true for an empty list, which would
  // make an operand of unknown type pass.
  return !type_texts.empty() && every_part_is(type_texts, {"undefined", "never", "void"});
}

std::optional<LintSuggestion> remove_void_suggestion(std::uint32_t operator_start, std::uint32_t operand_start) {
  if (operand_start < operator_start) return std::nullopt;
  // With the operator at 10 and the operand at 15, as in `void foo()`, offsets 10 to 15 are
  // replaced by nothing and `foo()` remains.
  return fixes::suggestion_from_table(NoMeaninglessVoidOperatorRule::kMessages, "removeVoid",
                                      {LintFix::replace(operator_start, operand_start, "")});
}

}  // namespace no_meaningless_void_operator

void NoMeaninglessVoidOperatorRule::check(RuleContext& ctx, const LintNode& node) const {
  using namespace no_meaningless_void_operator;
  if (!node.is("UnaryExpression") || node.field_str("operator") != "void") return;
  const LintNode* argument = node.child("argument");
  if (!argument || argument->type_texts.empty()) return;
  const TextList texts = argument->type_texts;
  // `void | undefined` passes the first test and is reported whatever the option says; `undefined
  // | never` fails it and is reported only with "checkNever" on.
  if (!every_part_is(texts, {"undefined", "void"}) && !(check_never(node) && is_always_void_like_or_never(texts))) {
    return;
  }
  std::vector<LintSuggestion> suggestions;
  if (auto s = remove_void_suggestion(node.range.start, argument->range.start)) suggestions.push_back(std::move(*s));
  ctx.report_with_suggestions("meaninglessVoidOperator", node.range, std::move(suggestions));
}

}  // namespace fenro::lint
