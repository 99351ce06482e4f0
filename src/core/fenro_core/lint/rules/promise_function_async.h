#pragma once
// "promise-function-async": a function, arrow function or method that is not marked `async`
// although every call signature of its type returns a promise; the suggestion inserts "async ".
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fenro_core/lint/context.h"
#include "fenro_core/lint/types.h"
#include "fenro_core/utils/text_list.h"

namespace fenro::lint {

class PromiseFunctionAsyncRule final : public RuleBase<PromiseFunctionAsyncRule> {
 public:
  static constexpr std::string_view kName = "promise-function-async";
  static constexpr std::string_view kDescription = "Require functions that return promises to be async.";
  static constexpr MessageEntry kMessages[] = {
      {"missingAsync", "Functions that return promises must be async."},
      {"missingAsyncHybridReturn", "Functions that return promises must be async."},
      {"missingAsyncHybridReturnSuggestion", "Add `async` keyword to the function."},
  };
  static constexpr std::string_view kListeners[] = {"FunctionDeclaration", "FunctionExpression",
                                                    "ArrowFunctionExpression", "MethodDefinition", "Property"};
  static constexpr bool kHasSuggestions = true;

  void check(RuleContext& ctx, const LintNode& node) const override;
};

namespace promise_function_async {

struct Options {
  bool allow_any = true;
  bool check_arrow_functions = true;
  bool check_function_declarations = true;
  bool check_function_expressions = true;
  bool check_method_declarations = true;
  // "Promise", then the strings of "allowedPromiseNames" in order.
  std::vector<std::string> promise_names;

  static Options read(const LintNode& node);
};

// Whether a return type text names a promise: with `every_part`, every union (else intersection)
// part must; without, one suffices. The base name before "<" is compared with `names`.
bool type_text_matches(std::string_view text, bool every_part, TextList names);
// The insertion of "async " at `start`.
std::vector<LintFix> insert_async_fix(std::uint32_t start);

}  // namespace promise_function_async
}  // namespace fenro::lint
