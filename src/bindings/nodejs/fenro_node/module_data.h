#pragma once
// Per-environment state of the module: the constructors of its classes, so that native code
// can make instances, and the switch that lets it do so.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <unordered_map>

#include "fenro_node/napi.h"

namespace fenro_node {

// The script that reads lint nodes, the typed arrays it writes its tapes into (their data, in
// place) and the buffer of a tape's text.
struct LintNodeWalk {
  Napi::FunctionReference read;
  Napi::ObjectReference state;
  // ops written, numbers written, times the arrays were replaced, code units of the text
  std::span<std::uint32_t> meta;
  std::span<std::uint32_t> ops;
  std::span<double> nums;
  std::uint32_t arrays = 0;  // meta[2] when `ops` and `nums` were looked up
  std::unique_ptr<char[]> text;
  std::size_t text_capacity = 0;
};

// The script that makes diagnostics into objects, and the texts it keeps (the rules' names and
// message texts), by the address of the engine's static text.
struct LintDiagnosticsBuilder {
  struct Kept {
    std::size_t size;
    std::uint32_t index;  // in `texts`
  };
  Napi::FunctionReference build;
  Napi::ObjectReference texts;
  std::unordered_map<const char*, Kept> kept;
  Napi::ObjectReference ops;  // the typed array of a result's ops, and its data
  std::span<std::uint32_t> ops_data;
};

enum class ClassId { FenroApiClient, UnitApiTask, BinaryApiTask, SpawnApiClientTask, FenroSpanMap, FenroVirtualDocument };
inline constexpr int kClassCount = 6;

struct ModuleData {
  Napi::FunctionReference constructors[kClassCount];
  // Set while native code constructs an instance; JavaScript never can.
  bool native_construction = false;
  // The lint node reader's walk (native_lint.cpp), made on first use; its failure, so that it
  // is tried once.
  std::unique_ptr<LintNodeWalk> lint_node_walk;
  bool lint_node_walk_failed = false;
  // The builder of lint diagnostics (native_lint.cpp), made on first use, and its failure.
  std::unique_ptr<LintDiagnosticsBuilder> lint_diagnostics;
  bool lint_diagnostics_failed = false;
  // JSON.parse as it was when the module loaded, which turns result texts into values
  // (js_text.h).
  Napi::FunctionReference json_parse;
  // The builder of values from result tapes (js_text.h), compiled when the module loads; empty
  // where code generation from strings is off.
  Napi::FunctionReference tape_builder;
  // Where started API calls settle their promises (api_client.cpp), made on first use.
  std::shared_ptr<void> api_completions;

  static ModuleData& of(Napi::Env env) { return *env.GetInstanceData<ModuleData>(); }
  Napi::Function constructor(ClassId id) { return constructors[static_cast<int>(id)].Value(); }
};

}  // namespace fenro_node
