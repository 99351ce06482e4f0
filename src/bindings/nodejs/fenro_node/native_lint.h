#pragma once
// The lint engine's JavaScript entry points: "runNativeLintRule" and "nativeLintRuleMetas".
#include "fenro_core/lint/types.h"
#include "fenro_node/napi.h"

namespace fenro_node::native_lint {

// "runNativeLintRule"(ruleName, node): reads the node, finds the rule (throwing "unknown native
// lint rule: " and the name), derives the host facts, runs the rule and returns its diagnostics.
Napi::Value run_native_lint_rule(const Napi::CallbackInfo& info);

// "nativeLintRuleMetas"(): the description of every rule, in registry order.
Napi::Value native_lint_rule_metas(const Napi::CallbackInfo& info);

// Reads a JavaScript value as a LintNode: by one walk over the value when it has the node's
// form, else through the JSON conversion and the JSON reader. The result, and every error, is
// the one of JavaScript value -> JSON value -> LintNode. Throws the JavaScript error.
fenro::lint::LintNode read_lint_node(Napi::Env env, Napi::Value value);

}  // namespace fenro_node::native_lint
