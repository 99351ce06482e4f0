#pragma once
// Per-environment state of the module: the constructors of its classes, so that native code
// can make instances, and the switch that lets it do so.
#include <memory>

#include "fenro_node/napi.h"

namespace fenro_node {

class EnvEnd;

enum class ClassId { FenroApiClient, UnitApiTask, BinaryApiTask, SpawnApiClientTask, FenroSpanMap, FenroVirtualDocument };
inline constexpr int kClassCount = 6;

struct ModuleData {
  Napi::FunctionReference constructors[kClassCount];
  // Set while native code constructs an instance; JavaScript never can.
  bool native_construction = false;
  // The lint node reader's walk (native_lint_walk.cpp) and the builder of lint diagnostics
  // (native_lint_results.cpp), each made on first use; their failures, so that each is tried
  // once.
  std::shared_ptr<struct LintNodeWalk> lint_node_walk;
  bool lint_node_walk_failed = false;
  std::shared_ptr<struct LintDiagnosticsBuilder> lint_diagnostics;
  bool lint_diagnostics_failed = false;
  // JSON.parse as it was when the module loaded, which turns result texts into values
  // (js_text.h).
  Napi::FunctionReference json_parse;
  // The builder of values from result tapes (js_text.h), compiled when the module loads; empty
  // where code generation from strings is off.
  Napi::FunctionReference tape_builder;
  // Where started API calls settle their promises (api_client_started_calls.h), made on first
  // use.
  std::shared_ptr<void> api_completions;
  // The calls in flight as the environment's end sees them (env_end.h), made on the first one.
  std::shared_ptr<EnvEnd> env_end;

  static ModuleData& of(Napi::Env env) { return *env.GetInstanceData<ModuleData>(); }
  Napi::Function constructor(ClassId id) { return constructors[static_cast<int>(id)].Value(); }
};

}  // namespace fenro_node
