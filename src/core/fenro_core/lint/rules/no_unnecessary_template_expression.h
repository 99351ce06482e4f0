#pragma once
// "no-unnecessary-template-expression": template literals, in expressions and in template literal
// types, whose interpolations add nothing: one interpolation of a string-typed expression with
// no text around it (`${name}`), and in any template an interpolation of a literal that could be
// written into the text directly (`a${'b'}c`, `${1}`, `${null}`, a nested template). Each report
// covers the interpolation with its `${` and `}`; there are no suggestions.
#include <string_view>

#include "fenro_core/lint/context.h"
#include "fenro_core/lint/types.h"

namespace fenro::lint {

class NoUnnecessaryTemplateExpressionRule final : public RuleBase<NoUnnecessaryTemplateExpressionRule> {
 public:
  static constexpr std::string_view kName = "no-unnecessary-template-expression";
  static constexpr std::string_view kDescription = "Disallow template literals that wrap a single expression unnecessarily.";
  static constexpr MessageEntry kMessages[] = {
      {"noUnnecessaryTemplateExpression", "Template literal expression is unnecessary and can be simplified."},
  };
  static constexpr std::string_view kListeners[] = {"TemplateLiteral", "TSTemplateLiteralType"};

  void check(RuleContext& ctx, const LintNode& node) const override;
};

namespace no_unnecessary_template_expression {

// The whole check of one template; `type_template` for a template literal type.
void check_template(RuleContext& ctx, const LintNode& node, bool type_template);

// The cooked text of a quasi ("cooked" when the key is there, else "raw"); empty when "value"
// is no object, is empty, or the member is not a string.
std::string_view quasi_cooked_text(const LintNode& quasi) noexcept;

// The raw text of a quasi ("raw" when the key is there, else "cooked"), empty likewise.
std::string_view quasi_raw_text(const LintNode& quasi) noexcept;

// Whether every text is string-like (one of its top-level union or intersection parts is a
// string), and there is at least one.
bool all_string_like(const std::vector<std::string_view>& texts) noexcept;

// The interpolation's range widened by the `${` before it and the `}` after it, without wrapping
// and no further than the template's own range: a host range that puts the interpolation at the
// template's edge gets back no offsets outside what the host sent.
TextRange interpolation_range(const LintNode& interpolation, const LintNode& template_node) noexcept;

}  // namespace no_unnecessary_template_expression
}  // namespace fenro::lint
