#include "fenro_core/lint/rules/no_array_delete.h"

#include "fenro_core/lint/fixes.h"
#include "fenro_core/utils/type_text.h"

namespace fenro::lint {

namespace no_array_delete {

bool is_primary_object(const LintNode& object) noexcept {
  static constexpr std::string_view kPrimary[] = {
      "Identifier",   "ThisExpression",     "Super",           "MemberExpression",        "CallExpression",
      "ArrayExpression", "TemplateLiteral", "TaggedTemplateExpression", "TSNonNullExpression",
      "ParenthesizedExpression", "MetaProperty",
  };
  for (std::string_view kind : kPrimary) {
    if (object.is(kind)) return true;
  }
  return false;
}

std::optional<LintSuggestion> splice_suggestion(TextRange unary, const LintNode& member, const LintNode& object) {
  const LintNode* property = member.child("property");
  if (!property) return std::nullopt;
  const TextRange o = object.range;
  const TextRange p = property->range;
  // In order all the way: an object or property range sent inverted would make the edits
  // overlap.
  if (!(unary.start <= o.start && o.start <= o.end && o.end <= p.start && p.start <= p.end && p.end <= member.range.end &&
        member.range.end <= unary.end)) {
    return std::nullopt;
  }
  // The edits take everything around the object and the index: `delete ((a[((b))]))` loses
  // all of its parentheses along with "delete", the brackets and what lies between.
  // `delete (a ?? b)[0]`: the object's range leaves its parentheses out, and both edits around
  // it would drop them; they are written back so that splice still applies to the whole object.
  const bool wrap = !is_primary_object(object);
  // `arr[(f(), 1)]`: as an argument list the sequence would be two arguments; it keeps (or
  // gets) its parentheses.
  const bool sequence = property->is("SequenceExpression");
  std::string open = wrap ? ").splice(" : ".splice(";
  if (sequence) open += "(";
  std::vector<LintFix> edits;
  edits.reserve(3);
  edits.push_back(LintFix::replace(unary.start, o.start, wrap ? "(" : ""));
  edits.push_back(LintFix::replace(o.end, p.start, std::move(open)));
  edits.push_back(LintFix::replace(p.end, unary.end, sequence ? "), 1)" : ", 1)"));
  return fixes::suggestion_from_table(NoArrayDeleteRule::kMessages, "useSplice", std::move(edits));
}

}  // namespace no_array_delete

void NoArrayDeleteRule::check(RuleContext& ctx, const LintNode& node) const {
  if (!node.is("UnaryExpression") || node.field_str("operator") != "delete") return;
  const LintNode* member = node.child("argument");
  if (!member || !member->is("MemberExpression") || member->field_bool("computed") != true) return;
  const LintNode* object = member->child("object");
  if (!object) return;
  if (!object->is("ArrayExpression") && !type_text::is_array_like_type_texts(object->type_texts)) return;
  std::vector<LintSuggestion> suggestions;
  if (auto s = no_array_delete::splice_suggestion(node.range, *member, *object)) suggestions.push_back(std::move(*s));
  ctx.report_with_suggestions("unexpected", node.range, std::move(suggestions));
}

}  // namespace fenro::lint
