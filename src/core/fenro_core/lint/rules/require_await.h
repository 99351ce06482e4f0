#pragma once
// "require-await": an async function whose own body never awaits: no await expression, no
// for-await-of loop, no await-using declaration, no returned promise and, in an async generator,
// no yield of a thenable or async iterable. Nested functions are not searched.
#include <cstdint>
#include <string_view>

#include "fenro_core/lint/context.h"
#include "fenro_core/lint/types.h"

namespace fenro::lint {

class RequireAwaitRule final : public RuleBase<RequireAwaitRule> {
 public:
  static constexpr std::string_view kName = "require-await";
  static constexpr std::string_view kDescription = "Disallow async functions that contain no await expression.";
  static constexpr MessageEntry kMessages[] = {{"missingAwait", "Function has no 'await' expression."}};
  static constexpr std::string_view kListeners[] = {"FunctionDeclaration", "FunctionExpression",
                                                    "ArrowFunctionExpression"};

  void check(RuleContext& ctx, const LintNode& node) const override;
};

namespace require_await {

// The kinds whose bodies are scopes of their own: a walk does not enter them.
bool is_function_like_kind(std::string_view kind) noexcept;

// Visits `node` and its descendants (children in key order, then child lists), without entering
// function-like nodes (the starting node included), until `visitor` finds something. Found when
// it did; NotFound when the whole subtree was searched; Unknown when it goes deeper than the
// walk follows and nothing was found above.
enum class Search : std::uint8_t { Found, NotFound, Unknown };
Search walk_skipping_nested_functions(const LintNode& node, bool (*visitor)(const LintNode&));

// The two visitors: a node that awaits, and a yield of something asynchronous.
bool scope_has_await(const LintNode& node);
bool scope_is_async_yield(const LintNode& node);

}  // namespace require_await
}  // namespace fenro::lint
