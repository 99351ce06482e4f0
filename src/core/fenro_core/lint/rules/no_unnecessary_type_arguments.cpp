/*
 * Judges the last explicit type argument of a node from facts the host attached, and reports it
 * when they say it equals the parameter's default. The check collects the argument ranges, leaves
 * early when a fact is missing or speaks against a report, then compares with the default and
 * builds the deletion. Nothing is kept between calls.
 */
#include "fenro_core/lint/rules/no_unnecessary_type_arguments.h"

#include "fenro_core/lint/facts.h"
#include "fenro_core/lint/fixes.h"
#include "fenro_core/lint/saturate.h"

namespace fenro::lint {

namespace no_unnecessary_type_arguments {

std::vector<TextRange> type_argument_ranges(const LintNode& node) {
  std::vector<TextRange> out;
  const Json::array_t* array = facts::array_fact(node, "__typeArgumentRanges");
  if (!array) return out;
  out.reserve(array->size());
  for (const Json& e : *array) {
    if (auto r = facts::range_object(e)) out.push_back(*r);
  }
  return out;
}

// The order decides: a plain equality fact wins, then `any` on either side rules a match out, and
// only then do equal flags and identity together count.
bool last_argument_matches_default(const LintNode& node) noexcept {
  if (facts::is_true(node, "__lastTypeArgumentEqualsDefault")) return true;
  if (facts::is_true(node, "__lastTypeArgumentIsAny")) return false;
  if (facts::is_true(node, "__lastTypeParameterDefaultIsAny")) return false;
  if (!facts::is_true(node, "__lastTypeArgumentSameTypeFlagsAsDefault")) return false;
  return facts::is_true(node, "__lastTypeArgumentIdenticalToDefault");
}

TextRange removal_range(const LintNode& node, const std::vector<TextRange>& ranges, std::size_t index) noexcept {
  // Starting at the previous argument's end takes the comma along: in `f<A, B>` the ranges are 2-3
  // and 5-6, so index 1 removes 3-6 and leaves `f<A>`.
  if (index > 0) return {ranges[index - 1].end, ranges[index].end};
  return facts::range_object_fact(node, "__typeArgumentListRange").value_or(ranges[index]);
}

}  // namespace no_unnecessary_type_arguments

void NoUnnecessaryTypeArgumentsRule::check(RuleContext& ctx, const LintNode& node) const {
  using namespace no_unnecessary_type_arguments;
  const std::vector<TextRange> ranges = type_argument_ranges(node);
  // Also keeps `ranges.size() - 1` below from wrapping around.
  if (ranges.empty()) return;
  std::optional<double> count = node.field_f64("__typeParameterCount");
  if (!count) return;
  const std::uint64_t parameters = saturating_u64(*count);
  if (parameters == 0 || ranges.size() > parameters) return;
  if (!facts::is_true(node, "__lastTypeParameterHasDefault")) return;
  if (facts::is_true(node, "__lastTypeParameterDefaultIsErrorType")) return;
  if (facts::is_true(node, "__lastTypeArgumentIsErrorType")) return;
  if (!last_argument_matches_default(node)) return;

  const std::size_t last = ranges.size() - 1;
  std::vector<LintSuggestion> suggestions;
  suggestions.push_back(fixes::suggestion_from_table(kMessages, "unnecessaryTypeParameter",
                                                     {LintFix::remove(removal_range(node, ranges, last))}));
  ctx.report_with_suggestions("unnecessaryTypeParameter", ranges[last], std::move(suggestions));
}

}  // namespace fenro::lint
