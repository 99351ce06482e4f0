#pragma once
// "no-floating-promises": an expression statement whose value is a promise nobody handles (not
// awaited, no usable rejection handler, not marked with `void`), or an array of promises.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fenro_core/lint/context.h"
#include "fenro_core/lint/types.h"
#include "fenro_core/utils/text_list.h"

namespace fenro::lint {

class NoFloatingPromisesRule final : public RuleBase<NoFloatingPromisesRule> {
 public:
  static constexpr std::string_view kName = "no-floating-promises";
  static constexpr std::string_view kDescription = "Require promises to be awaited or otherwise handled.";
  static constexpr MessageEntry kMessages[] = {
      {"floating",
       "Promises must be awaited, end with a call to .catch, or end with a call to .then with a rejection handler."},
      {"floatingVoid",
       "Promises must be awaited, end with a call to .catch, end with a call to .then with a rejection handler or be "
       "explicitly marked as ignored with the `void` operator."},
      {"floatingUselessRejectionHandler",
       "Promises must be awaited, end with a call to .catch, or end with a call to .then with a rejection handler. A "
       "rejection handler that is not a function will be ignored."},
      {"floatingUselessRejectionHandlerVoid",
       "Promises must be awaited, end with a call to .catch, end with a call to .then with a rejection handler or be "
       "explicitly marked as ignored with the `void` operator. A rejection handler that is not a function will be "
       "ignored."},
      {"floatingPromiseArray",
       "An array of Promises may be unintentional. Consider handling the promises' fulfillment or rejection with "
       "Promise.all or similar."},
      {"floatingPromiseArrayVoid",
       "An array of Promises may be unintentional. Consider handling the promises' fulfillment or rejection with "
       "Promise.all or similar, or explicitly marking the expression as ignored with the `void` operator."},
      {"floatingFixAwait", "Await promise."},
      {"floatingFixVoid", "Add void operator to ignore."},
  };
  static constexpr std::string_view kListeners[] = {"ExpressionStatement"};
  static constexpr bool kHasSuggestions = true;

  void check(RuleContext& ctx, const LintNode& node) const override;
};

namespace no_floating_promises {

struct Options {
  bool ignore_void = true;
  bool ignore_iife = false;
  bool check_thenables = false;
  std::vector<std::string> allow_for_known_safe_calls;
  std::vector<std::string> allow_for_known_safe_promises;

  static Options read(const LintNode& statement);
};

// Where an unhandled promise was found, and why.
struct Finding {
  TextRange range;
  bool promise_array = false;         // an array of promises
  bool non_function_handler = false;  // a rejection handler was given but is not a function
};

std::optional<Finding> is_unhandled_promise(const LintNode& node, const Options& options);
bool is_valid_rejection_handler(const LintNode& argument);
// Whether one of the arguments 0 to `index` is a "SpreadElement" (the list holds index + 1).
bool has_spread_through(std::span<const LintNode> arguments, std::size_t index) noexcept;
// Whether a top-level "|" part is Promise or PromiseLike, alone or with type arguments.
bool any_union_part(std::string_view text) noexcept;
// The name of a type part: the trimmed text before its first "<", when it is made only of
// letters, digits, "$", "." and "_".
std::optional<std::string_view> name_of_type_part(std::string_view text) noexcept;
bool type_matches_names(TextList type_texts, TextList names) noexcept;
// "await " before the node, or `void` turned into `await`; "void " before the node. A node that
// binds more loosely than a prefix operator (yield, assignment, conditional, arrow function,
// sequence, binary and logical expressions) is put in parentheses: `void (yield x)`.
LintSuggestion await_suggestion(const LintNode& node);
LintSuggestion void_suggestion(const LintNode& node);

}  // namespace no_floating_promises
}  // namespace fenro::lint
