#pragma once
// "no-misused-spread": a spread that does not spread the way the writer expects. A string spread
// into an array or call arguments splits it into code points; spread into an object literal (or
// as a JSX attribute spread), a promise, a function without own properties, a Map, an array,
// another iterable, a class instance or a class declaration loses what it holds. Host facts on
// the spread argument decide, backed by its property names and type texts.
#include <string_view>

#include "fenro_core/lint/context.h"
#include "fenro_core/lint/types.h"

namespace fenro::lint {

class NoMisusedSpreadRule final : public RuleBase<NoMisusedSpreadRule> {
 public:
  static constexpr std::string_view kName = "no-misused-spread";
  static constexpr std::string_view kDescription = "Disallow spreading values into incompatible positions.";
  static constexpr MessageEntry kMessages[] = {
      {"addAwait", "Add await operator."},
      {"noArraySpreadInObject", "Using the spread operator on an array in an object will result in a list of indices."},
      {"noClassDeclarationSpreadInObject",
       "Using the spread operator on class declarations will spread only their static properties, and will lose their "
       "class prototype."},
      {"noClassInstanceSpreadInObject", "Using the spread operator on class instances will lose their class prototype."},
      {"noFunctionSpreadInObject",
       "Using the spread operator on a function without additional properties can cause unexpected behavior."},
      {"noIterableSpreadInObject", "Using the spread operator on an Iterable in an object can cause unexpected behavior."},
      {"noMapSpreadInObject", "Using the spread operator on a Map in an object will result in an empty object."},
      {"noPromiseSpreadInObject", "Using the spread operator on Promise in an object can cause unexpected behavior."},
      {"noStringSpread",
       "Using the spread operator on a string can mishandle special characters, because it produces Unicode code "
       "points, which will break complex characters (like emojis) into multiple parts."},
      {"replaceMapSpreadInObject", "Replace map spread in object with `Object.fromEntries()`"},
  };
  static constexpr std::string_view kListeners[] = {"SpreadElement", "JSXSpreadAttribute"};
  static constexpr bool kHasSuggestions = true;

  void check(RuleContext& ctx, const LintNode& node) const override;
};

namespace no_misused_spread {

// "await " before the promise, or "await (" and ")" around it when it is not a simple operand;
// non-null assertions and optional chains around it are looked through.
LintSuggestion add_await_suggestion(const LintNode& argument);

// `{...map}` written alone becomes `Object.fromEntries(map)`: the call replaces the whole
// literal, braces and trailing comma included, when the object literal's offsets enclose the
// spread in source order; otherwise the call is wrapped around the argument inside the literal.
LintSuggestion replace_map_suggestion(const LintNode& spread, const LintNode& argument);

}  // namespace no_misused_spread
}  // namespace fenro::lint
