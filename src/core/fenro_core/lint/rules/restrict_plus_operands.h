#pragma once
// "restrict-plus-operands": a `+` or `+=` whose operands are not a compatible pair of primitive
// values. Each operand's category comes from its first type text; an acceptance table, widened
// by options, decides which pairs may be added.
#include <string_view>

#include "fenro_core/lint/context.h"
#include "fenro_core/lint/types.h"
#include "fenro_core/utils/type_text.h"

namespace fenro::lint {

class RestrictPlusOperandsRule final : public RuleBase<RestrictPlusOperandsRule> {
 public:
  static constexpr std::string_view kName = "restrict-plus-operands";
  static constexpr std::string_view kDescription = "Require plus operands to be explicitly compatible.";
  static constexpr MessageEntry kMessages[] = {
      {"invalid", "Operands of + must be compatible primitive values."},
      {"mismatched", "Operands of + operations must be of the same type."},
  };
  static constexpr std::string_view kListeners[] = {"AssignmentExpression", "BinaryExpression"};

  void check(RuleContext& ctx, const LintNode& node) const override;
};

namespace restrict_plus_operands {

struct Options {
  bool allow_any = true;
  bool allow_boolean = true;
  bool allow_nullish = true;
  bool allow_number_and_string = true;
  bool allow_regexp = false;
  bool skip_compound_assignments = false;

  static Options read(const LintNode& node) noexcept;
};

// The message id for adding a value of category `left` to one of category `right`, or an empty
// view when the pair is accepted. Symmetric.
std::string_view verdict(TypeTextKind left, TypeTextKind right, const Options& options) noexcept;

}  // namespace restrict_plus_operands
}  // namespace fenro::lint
