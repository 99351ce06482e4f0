#include "fenro_core/lint/rules/no_unnecessary_type_parameters.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <span>
#include <string>

#include "fenro_core/lint/facts.h"
#include "fenro_core/lint/fixes.h"
#include "fenro_core/lint/host_facts.h"
#include "fenro_core/lint/saturate.h"

namespace fenro::lint {

namespace no_unnecessary_type_parameters {

std::vector<ReferenceFact> references(const LintNode& parameter) {
  std::vector<ReferenceFact> out;
  const Json::array_t* array = facts::array_fact(parameter, "__references");
  if (!array) return out;
  for (const Json& e : *array) {
    auto range = facts::range_object(e);
    if (!range) continue;
    out.push_back({*range, host_facts::field_true(e, "hasMatchingAncestorType")});
  }
  return out;
}

std::vector<LintFix> replacement_fixes(const std::vector<ReferenceFact>& refs, std::string_view constraint,
                                       bool complex, TextRange removal) {
  std::vector<LintFix> out;
  out.reserve(refs.size() + 1);
  auto overlap = [](TextRange a, TextRange b) { return a.end > b.start && a.start < b.end; };
  for (const ReferenceFact& ref : refs) {
    // A reference inside what is deleted anyway (the parameter's own name) gets no edit; nor
    // does one sent twice, overlapping another, or inverted, whose edit could not be applied
    // together with the others.
    if (overlap(ref.range, removal) || ref.range.start > ref.range.end) continue;
    if (std::any_of(out.begin(), out.end(), [&](const LintFix& f) { return overlap(ref.range, f.range); })) continue;
    const bool parenthesize = complex && ref.has_matching_ancestor_type;
    std::string text;
    text.reserve(constraint.size() + 2);
    if (parenthesize) text += '(';
    text += constraint;
    if (parenthesize) text += ')';
    out.push_back(LintFix::replace(ref.range, std::move(text)));
  }
  out.push_back(LintFix::remove(removal));
  return out;
}

std::optional<TextRange> fallback_removal(const LintNode& declaration, std::span<const LintNode> params, std::size_t at) {
  // The only parameter: the whole list goes with its angle brackets, since `f<>()` does not parse.
  if (params.size() == 1) return declaration.range;
  const TextRange own = params[at].range;
  // Between two parameters the grammar allows nothing but their comma, blanks and comments, so
  // the neighbours' ranges bound the separator. A neighbour that does not lie beside this
  // parameter tells nothing.
  if (at + 1 < params.size()) {
    const TextRange next = params[at + 1].range;
    if (own.start > own.end || own.end > next.start) return std::nullopt;
    return TextRange{own.start, next.start};  // `T, ` of `<T, U>`
  }
  const TextRange previous = params[at - 1].range;
  if (own.start > own.end || previous.end > own.start) return std::nullopt;
  return TextRange{previous.end, own.end};  // `, U` of `<T, U>`
}

}  // namespace no_unnecessary_type_parameters

void NoUnnecessaryTypeParametersRule::check(RuleContext& ctx, const LintNode& node) const {
  using namespace no_unnecessary_type_parameters;
  if (!node.is("TSTypeParameterDeclaration")) return;
  std::span<const LintNode> params = node.child_list("params");
  for (std::size_t at = 0; at < params.size(); ++at) {
    const LintNode& parameter = params[at];
    if (facts::is_true(parameter, "__repeatedInAst")) continue;
    std::optional<double> count = parameter.field_f64("__typeParameterUsageCount");
    if (!count) continue;
    const std::int64_t uses = saturating_i64(*count);
    if (uses != 1 && uses != 2) continue;

    std::optional<std::string_view> written = parameter.field_str("__constraintText");
    const std::string_view constraint = written && !written->empty() ? *written : std::string_view("unknown");
    const bool complex = parameter.field_bool("__constraintIsComplex").value_or(false);
    std::optional<TextRange> range = facts::range_object_fact(parameter, "__listRemovalRange");
    if (!range) range = fallback_removal(node, params, at);
    std::vector<LintSuggestion> suggestions;
    if (range) {
      // As the deleting fix will have it: an end before the start raised to the start.
      const TextRange removal = LintFix::remove(*range).range;
      suggestions.push_back(fixes::suggestion_from_table(
          kMessages, "replaceUsagesWithConstraint", replacement_fixes(references(parameter), constraint, complex, removal)));
    }
    ctx.report_with_suggestions("sole", parameter.range, std::move(suggestions));
  }
}

}  // namespace fenro::lint
