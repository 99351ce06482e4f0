#pragma once
// The diagnostics of "runNativeLintRule" as JavaScript values.
#include <vector>

#include "fenro_core/lint/context.h"
#include "fenro_core/lint/types.h"
#include "fenro_node/napi.h"

namespace fenro_node::native_lint {

// The diagnostics that `rule` reported, as the array of objects that JSON.parse would make of
// their JSON text (keys in ascending order), made by a script of the engine's.
Napi::Value diagnostics_to_js(Napi::Env env, const fenro::lint::NativeLintRule& rule,
                              const std::vector<fenro::lint::LintDiagnostic>& diagnostics);

}  // namespace fenro_node::native_lint
