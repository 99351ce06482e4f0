#pragma once
// "no-base-to-string": a value turned into text through the base object conversion
// ("[object Object]") instead of a conversion of its own: an operand of `+` beside a string, the
// argument of `String(x)`, the object of `x.toString()` or `x.toLocaleString()` (with or
// without arguments) and every expression of a template literal that is not a tagged
// template's (host fact "__parentKind", the kind of the template's parent). Type texts decide,
// member by member; an object literal written in place is judged by the names of its own
// members.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fenro_core/lint/context.h"
#include "fenro_core/lint/types.h"
#include "fenro_core/utils/text_list.h"

namespace fenro::lint {

class NoBaseToStringRule final : public RuleBase<NoBaseToStringRule> {
 public:
  static constexpr std::string_view kName = "no-base-to-string";
  static constexpr std::string_view kDescription =
      "Disallow stringifying values that fall back to Object.prototype.toString().";
  static constexpr MessageEntry kMessages[] = {
      {"unexpected", "This value is stringified through its base Object#toString() representation."}};
  static constexpr std::string_view kListeners[] = {"BinaryExpression", "CallExpression", "TemplateLiteral"};

  void check(RuleContext& ctx, const LintNode& node) const override;
};

namespace no_base_to_string {

inline constexpr std::string_view kDefaultIgnoredTypeNames[] = {"Error", "RegExp", "URL", "URLSearchParams"};

struct Options {
  bool check_unknown = false;
  // "ignoredTypeNames" when it is a list; the default list otherwise.
  std::optional<std::vector<std::string>> ignored_option;

  static Options read(const LintNode& node);
  TextList ignored_type_names() const noexcept {
    return ignored_option ? TextList(*ignored_option) : TextList(kDefaultIgnoredTypeNames);
  }
};

// A value of this type text (one union member) would be stringified through the base
// conversion. `property_names` are those of the examined value; nested element types are
// judged without any. A text that nests deeper than the analysis bound (walk::kMaxDepth) is no
// information, so it counts as safe.
bool is_unsafe_stringified_text(std::string_view text, const Options& options, TextList property_names) noexcept;

// The element type text of an array type text (`T[]`, `Array<T>`, `ReadonlyArray<T>`,
// `readonly T[]`), or none.
std::optional<std::string_view> array_element_text(std::string_view text) noexcept;

}  // namespace no_base_to_string
}  // namespace fenro::lint
