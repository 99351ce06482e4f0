/*
 * Finds interpolations in template literals and template literal types whose content could stand
 * without the `${}`. check_template first tries the template that is nothing but one string-like
 * interpolation, and otherwise judges each interpolation by its syntax together with the quasi
 * that follows it. Types and comment positions come from facts on the nodes, and the reports carry
 * no suggestions.
 */
#include "fenro_core/lint/rules/no_unnecessary_template_expression.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "fenro_core/lint/facts.h"
#include "fenro_core/lint/saturate.h"
#include "fenro_core/lint/type_pieces.h"
#include "fenro_core/lint/unicode.h"

namespace fenro::lint {

namespace no_unnecessary_template_expression {

namespace {

// The member of a quasi's "value" object named `first` when that key is there, else `second`.
std::string_view quasi_text(const LintNode& quasi, std::string_view first, std::string_view second) noexcept {
  const Json* value = quasi.field("value");
  if (!value || !value->is_object() || value->empty()) return {};
  auto it = value->find(first);
  // Only a missing key leads to `second`. A key that is there but holds no string, such as a null
  // "cooked", gives an empty text without falling back.
  if (it == value->end()) it = value->find(second);
  if (it == value->end() || !it->is_string()) return {};
  return it->get_ref<const std::string&>();
}

// Whether "__spanCommentIndices" lists the integer `index`.
bool has_comment(const LintNode& node, std::size_t index) noexcept {
  const Json::array_t* indices = facts::array_fact(node, "__spanCommentIndices");
  if (!indices) return false;
  return std::any_of(indices->begin(), indices->end(), [index](const Json& e) {
    switch (e.type()) {
      case Json::value_t::number_unsigned: return e.get<std::uint64_t>() == index;
      // The sign is tested before the cast, which would turn a negative number into a huge index.
      case Json::value_t::number_integer: return e.get<std::int64_t>() >= 0 && static_cast<std::uint64_t>(e.get<std::int64_t>()) == index;
      case Json::value_t::number_float: {
        double d = e.get<double>();
        // Fractions such as 1.5 match no index. The bound is 2^64, the first value too large for
        // the target type, and converting such a double would be undefined behaviour.
        return d >= 0 && d == std::trunc(d) && d < 18446744073709551616.0 && static_cast<std::uint64_t>(d) == index;
      }
      default: return false;
    }
  });
}

bool starts_with_line_break(std::string_view text) noexcept { return text.starts_with('\n') || text.starts_with("\r\n"); }

// The interpolation of `text` can go into the template's text unless a line break follows it and
// the text is only white space (it would then vanish into the line's indentation).
bool literal_text_is_unnecessary(std::string_view text, const LintNode& next_quasi) noexcept {
  // `${' '}` at the end of a line is kept because it makes the trailing space visible; `${'a'}`
  // there, or `${' '}` before other text, is unnecessary.
  if (!starts_with_line_break(quasi_raw_text(next_quasi))) return true;
  return unicode::has_non_white_space(text);
}

bool is_unnecessary_interpolation(const LintNode& interpolation, const LintNode& next_quasi) noexcept {
  const LintNode* tested = &interpolation;
  // In a type template the literal sits inside a wrapper node, so the tests below look at what it
  // holds.
  if (interpolation.is("TSLiteralType")) {
    if (const LintNode* literal = interpolation.child("literal")) tested = literal;
  }
  const LintNode& e = *tested;
  constexpr std::string_view kAlwaysKinds[] = {"TSUndefinedKeyword", "UndefinedKeyword", "TSNullKeyword",
                                               "NullKeyword",        "TSTrueKeyword",    "TSFalseKeyword"};
  if (std::find(std::begin(kAlwaysKinds), std::end(kAlwaysKinds), e.kind) != std::end(kAlwaysKinds)) return true;
  if (e.is("Identifier")) {
    std::optional<std::string_view> name = e.field_str("name");
    return name == "NaN" || name == "Infinity" || name == "undefined";
  }
  if (e.is("Literal")) {
    std::optional<std::string_view> value = e.field_str("value");
    // A literal without a string value, such as a number, is not white space, so the line-break
    // exception cannot apply to it.
    if (!value) return true;
    return literal_text_is_unnecessary(*value, next_quasi);
  }
  if (e.is("TemplateLiteral")) {
    // A nested template with interpolations of its own can be merged into the outer one whatever
    // follows; without any, its single text is judged like a string literal.
    if (!e.child_list("expressions").empty()) return true;
    std::span<const LintNode> quasis = e.child_list("quasis");
    return literal_text_is_unnecessary(quasis.empty() ? std::string_view() : quasi_cooked_text(quasis.front()), next_quasi);
  }
  return false;
}

}  // namespace

std::string_view quasi_cooked_text(const LintNode& quasi) noexcept { return quasi_text(quasi, "cooked", "raw"); }
std::string_view quasi_raw_text(const LintNode& quasi) noexcept { return quasi_text(quasi, "raw", "cooked"); }

bool all_string_like(const std::vector<std::string_view>& texts) noexcept {
  // No texts means that the type is unknown, and all_of would answer true for them.
  if (texts.empty()) return false;
  return std::all_of(texts.begin(), texts.end(), [](std::string_view text) {
    // for_each_ref answers false when the visitor stopped at a string part.
    return !split::for_each_ref(text, '|', '&', [](std::string_view piece) {
      return piece_category(piece) != TypeTextKind::String;
    });
  });
}

// Widens the expression's range by the `${` before it and the `}` after it. In a template at 0 to
// 6 holding only `${x}`, x is at 3 to 4 and the result is 1 to 5. The widening stops at the
// template's edges but never cuts into the expression's own range, and the saturating steps keep
// offsets near the limits from wrapping.
TextRange interpolation_range(const LintNode& interpolation, const LintNode& template_node) noexcept {
  const TextRange r = interpolation.range;
  const TextRange t = template_node.range;
  if (r.start > r.end) return r;  // sent inverted: nothing is known of what stands beside it
  return {std::max(saturating_sub(r.start, 2), std::min(r.start, t.start)),
          std::min(saturating_add(r.end, 1), std::max(r.end, t.end))};
}

void check_template(RuleContext& ctx, const LintNode& node, bool type_template) {
  // A tag function receives the texts and the values separately, so moving a value into the text
  // would change what it is called with.
  if (!type_template && node.field_str("__parentKind") == "TaggedTemplateExpression") return;
  std::span<const LintNode> quasis = node.child_list("quasis");
  std::span<const LintNode> interpolations = node.child_list(type_template ? "types" : "expressions");
  if (quasis.empty() || interpolations.empty()) return;

  if (quasis.size() == 2 && interpolations.size() == 1) {
    const LintNode& e = interpolations.front();
    const Json::array_t* constraint = facts::array_fact(e, "__constraintTypeTexts");
    std::vector<std::string_view> texts;
    // When the constraint fact is there it replaces the node's own type texts, even if it is
    // empty, and an empty list is not string-like.
    if (constraint) {
      texts = facts::strings_of(*constraint);
    } else {
      texts.assign(e.type_texts.begin(), e.type_texts.end());
    }
    // Both quasis must be empty: only then is the template the same as the value it wraps. A
    // comment inside the interpolation rules the report out.
    if (quasi_cooked_text(quasis[0]).empty() && quasi_cooked_text(quasis[1]).empty() && !has_comment(node, 0) &&
        all_string_like(texts) && !(type_template && facts::is_true(e, "__isEnumMemberType"))) {
      ctx.report_with_suggestions("noUnnecessaryTemplateExpression", interpolation_range(e, node), {});
      // Leaves before the loop, which could report the same interpolation a second time.
      return;
    }
  }
  // From the last interpolation to the first.
  for (std::size_t i = interpolations.size(); i-- > 0;) {
    // Quasi i + 1 is the text right after interpolation i; without it the line-break test has
    // nothing to look at, so the interpolation is skipped.
    if (i + 1 >= quasis.size() || has_comment(node, i)) continue;
    if (is_unnecessary_interpolation(interpolations[i], quasis[i + 1])) {
      ctx.report_with_suggestions("noUnnecessaryTemplateExpression", interpolation_range(interpolations[i], node), {});
    }
  }
}

}  // namespace no_unnecessary_template_expression

void NoUnnecessaryTemplateExpressionRule::check(RuleContext& ctx, const LintNode& node) const {
  if (node.is("TemplateLiteral")) {
    no_unnecessary_template_expression::check_template(ctx, node, false);
  } else if (node.is("TSTemplateLiteralType")) {
    no_unnecessary_template_expression::check_template(ctx, node, true);
  }
}

}  // namespace fenro::lint
