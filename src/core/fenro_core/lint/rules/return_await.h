#pragma once
// "return-await": each value an async function returns, directly or through the branches of a
// conditional expression. By mode it requires `await` before a returned promise, forbids it, or
// requires it only where error handling depends on it (inside a try statement); an awaited value
// known not to be a promise is always reported. The suggestions add or remove the `await`.
#include <cstdint>
#include <string_view>

#include "fenro_core/lint/context.h"
#include "fenro_core/lint/types.h"

namespace fenro::lint {

class ReturnAwaitRule final : public RuleBase<ReturnAwaitRule> {
 public:
  static constexpr std::string_view kName = "return-await";
  static constexpr std::string_view kDescription =
      "Enforce consistent use of `return await` based on context and configuration.";
  static constexpr MessageEntry kMessages[] = {
      {"disallowedPromiseAwait", "Returning an awaited promise is not allowed in this context."},
      {"disallowedPromiseAwaitSuggestion",
       "Remove `await` before the expression. Use caution as this may impact control flow."},
      {"nonPromiseAwait", "Returning an awaited value that is not a promise is not allowed."},
      {"requiredPromiseAwait", "Returning an awaited promise is required in this context."},
      {"requiredPromiseAwaitSuggestion",
       "Add `await` before the expression. Use caution as this may impact control flow."},
  };
  static constexpr std::string_view kListeners[] = {"ReturnStatement", "ArrowFunctionExpression"};
  static constexpr bool kHasSuggestions = true;

  void check(RuleContext& ctx, const LintNode& node) const override;
};

namespace return_await {

enum class Mode : std::uint8_t {
  Always,                // "always"
  ErrorHandlingOnly,     // "error-handling-correctness-only"
  InTryCatch,            // the default: required where error handling needs it, else forbidden
  Never,                 // "never"
};

// The mode of the first element of "__ruleOptions" when it is one of the three strings.
Mode read_mode(const LintNode& node) noexcept;

// Tests one returned expression (and the branches of a conditional) and reports.
void test_each_possibly_returned_node(RuleContext& ctx, const LintNode& expression, Mode mode, bool requires_await);

// Deletes the keyword `await` at `start`: the range [start, min(end, start + 5)], never past the
// expression's end nor before its start.
// The suggestion's message is the rule's text for `message_id`.
LintSuggestion remove_await_suggestion(std::uint32_t start, std::uint32_t end, std::string_view message_id);

}  // namespace return_await
}  // namespace fenro::lint
