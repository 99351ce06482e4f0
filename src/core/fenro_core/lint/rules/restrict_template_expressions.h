#pragma once
// "restrict-template-expressions": an expression embedded in a template literal whose type is not
// string-compatible under the options. Every union member of every type text needs one
// acceptable intersection member; named types can be allowed ("allow", by default Error, URL
// and URLSearchParams). Tagged templates are not examined.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fenro_core/lint/context.h"
#include "fenro_core/lint/types.h"
#include "fenro_core/utils/text_list.h"

namespace fenro::lint {

class RestrictTemplateExpressionsRule final : public RuleBase<RestrictTemplateExpressionsRule> {
 public:
  static constexpr std::string_view kName = "restrict-template-expressions";
  static constexpr std::string_view kDescription = "Require template literal expressions to be string-compatible.";
  static constexpr MessageEntry kMessages[] = {{"invalidType", "Invalid type used in template literal expression."}};
  static constexpr std::string_view kListeners[] = {"TemplateLiteral"};

  void check(RuleContext& ctx, const LintNode& node) const override;
};

namespace restrict_template_expressions {

inline constexpr std::string_view kDefaultAllow[] = {"Error", "URL", "URLSearchParams"};

struct Options {
  // The "allow" option when the key is present; the default list otherwise.
  std::optional<std::vector<std::string>> allow_option;
  bool allow_any = true;
  bool allow_array = false;
  bool allow_boolean = true;
  bool allow_never = false;
  bool allow_nullish = true;
  bool allow_number = true;
  bool allow_regexp = true;

  static Options read(const LintNode& node);
  TextList allow() const noexcept { return allow_option ? TextList(*allow_option) : TextList(kDefaultAllow); }
};

// One intersection member (trimmed) is acceptable in a template.
bool is_acceptable_member(std::string_view member, const Options& options) noexcept;

// The embedded expression is reported.
bool is_invalid_expression(const LintNode& expression, const Options& options) noexcept;

}  // namespace restrict_template_expressions
}  // namespace fenro::lint
