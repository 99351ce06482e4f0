#pragma once
// "related-getter-setter-pairs": inside one class, interface or type literal, a getter whose type
// is not usable as the parameter type of the setter of the same name. The host may decide it
// ("__getterTypeAssignableToSetter"); otherwise every "|" part of the getter's type must be among
// the setter's.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fenro_core/lint/context.h"
#include "fenro_core/lint/types.h"
#include "fenro_core/utils/text_list.h"

namespace fenro::lint {

class RelatedGetterSetterPairsRule final : public RuleBase<RelatedGetterSetterPairsRule> {
 public:
  static constexpr std::string_view kName = "related-getter-setter-pairs";
  static constexpr std::string_view kDescription = "Require paired getters and setters to use compatible types.";
  static constexpr MessageEntry kMessages[] = {
      {"mismatch", "`get()` type should be assignable to its equivalent `set()` type."}};
  static constexpr std::string_view kListeners[] = {"ClassDeclaration", "ClassExpression", "TSInterfaceDeclaration",
                                                    "TSTypeLiteral"};

  void check(RuleContext& ctx, const LintNode& node) const override;
};

namespace related_getter_setter_pairs {

// A getter: its type, where a report goes (its return type node) and the host's decision.
struct GetAccessor {
  std::vector<std::string> type_texts;
  TextRange range;
  std::optional<bool> assignable;
};

// A setter: the type of its only parameter.
struct SetAccessor {
  std::vector<std::string> type_texts;
};

// The name under the member's child "key": an identifier's name, a "name" field, or a literal's
// value as text; none without a key.
std::optional<std::string> member_name(const LintNode& member);
// The distinct, trimmed "|" parts of all the texts, in order of first appearance.
std::vector<std::string_view> union_parts(TextList texts);

}  // namespace related_getter_setter_pairs
}  // namespace fenro::lint
