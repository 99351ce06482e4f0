// The module's entry point and its one registration table.
//
// Everything the module exports is listed here, in the order JavaScript sees it. Nothing runs
// at load time: the host calls the entry point, which creates the functions and classes below.
#include <exception>
#include <optional>
#include <string>

#include "fenro_node/api_client.h"
#include "fenro_node/api_client_spawn.h"
#include "fenro_node/content_mapper.h"
#include "fenro_node/document.h"
#include "fenro_node/env_end.h"
#include "fenro_node/js_text.h"
#include "fenro_node/module_data.h"
#include "fenro_node/native_class.h"
#include "fenro_node/native_lint.h"
#include "fenro_node/napi.h"
#include "fenro_node/rule_predicates.h"
#include "fenro_node/util.h"
#include "fenro_node/utils.h"
#include "fenro_node/version.h"

namespace fenro_node {

Napi::Value version(const Napi::CallbackInfo& info) { return Napi::String::New(info.Env(), kVersion); }

namespace {

struct FunctionExport {
  const char* js_name;
  const char* native_name;  // named in the error when the host refuses the function
  napi_callback callback;
};

// A module function as a raw callback (the same adapter as class members).
template <Routine F>
napi_value entry(napi_env env, napi_callback_info raw) {
  return invoke<F>(env, raw);
}

// Module functions, in export order.
const FunctionExport kFunctions[] = {
    {"version", "version", &entry<version>},
    {"spawnFenroApiClientAsync", "spawn_fenro_api_client_async", &entry<api_client::spawn_fenro_api_client_async>},
    {"runNativeLintRule", "run_native_lint_rule", &entry<native_lint::run_native_lint_rule>},
    {"nativeLintRuleMetas", "native_lint_rule_metas", &entry<native_lint::native_lint_rule_metas>},
    {"decodeSourceFile", "decode_source_file", &entry<content_mapper::decode_source_file>},
    {"spanMapForSourceFile", "span_map_for_source_file", &entry<content_mapper::span_map_for_source_file>},
    {"contentMappersFromConfig", "content_mappers_from_config", &entry<content_mapper::content_mappers_from_config>},
    {"isContentMappedSourceFile", "is_content_mapped_source_file", &entry<content_mapper::is_content_mapped_source_file>},
    {"isUnsafeReturn", "is_unsafe_return", &entry<rule_predicates::is_unsafe_return>},
    {"isUnsafeAssignment", "is_unsafe_assignment", &entry<rule_predicates::is_unsafe_assignment>},
    {"splitTypeText", "split_type_text", &entry<utils::split_type_text>},
    {"classifyTypeText", "classify_type_text", &entry<utils::classify_type_text>},
    {"isAnyLikeTypeTexts", "is_any_like_type_texts", &entry<utils::is_any_like_type_texts>},
    {"isArrayLikeTypeTexts", "is_array_like_type_texts", &entry<utils::is_array_like_type_texts>},
    {"isErrorLikeTypeTexts", "is_error_like_type_texts", &entry<utils::is_error_like_type_texts>},
    {"isNumberLikeTypeTexts", "is_number_like_type_texts", &entry<utils::is_number_like_type_texts>},
    {"isStringLikeTypeTexts", "is_string_like_type_texts", &entry<utils::is_string_like_type_texts>},
    {"splitTopLevelTypeText", "split_top_level_type_text", &entry<utils::split_top_level_type_text>},
    {"isBigIntLikeTypeTexts", "is_big_int_like_type_texts", &entry<utils::is_big_int_like_type_texts>},
    {"isUnknownLikeTypeTexts", "is_unknown_like_type_texts", &entry<utils::is_unknown_like_type_texts>},
    {"isPromiseLikeTypeTexts", "is_promise_like_type_texts", &entry<utils::is_promise_like_type_texts>},
    {"isStringArrayLikeTypeTexts", "is_string_array_like_type_texts", &entry<utils::is_string_array_like_type_texts>},
};

struct ClassExport {
  ClassId id;
  const char* js_name;
  Napi::Function (*define)(Napi::Env env, const char* name);
};

// Classes; each defines its members itself, in ascending order of their names.
const ClassExport kClasses[] = {
    {ClassId::FenroApiClient, "FenroApiClient", &FenroApiClient::define},
    {ClassId::UnitApiTask, "UnitApiTask", &EmptyClass<ClassId::UnitApiTask>::define},
    {ClassId::BinaryApiTask, "BinaryApiTask", &EmptyClass<ClassId::BinaryApiTask>::define},
    {ClassId::SpawnApiClientTask, "SpawnApiClientTask", &EmptyClass<ClassId::SpawnApiClientTask>::define},
    {ClassId::FenroSpanMap, "FenroSpanMap", &FenroSpanMap::define},
    {ClassId::FenroVirtualDocument, "FenroVirtualDocument", &FenroVirtualDocument::define},
};

// Creates every export. A function the host refuses is remembered in `refused`, and the
// remaining exports are still created (a pending exception would make every later call fail);
// any other failure is thrown.
void create_exports(Napi::Env env, Napi::Object exports, std::optional<Napi::Error>& refused) {
  env.SetInstanceData(new ModuleData());
  ModuleData& data = ModuleData::of(env);
  js_text::capture_parse(env);

  for (const FunctionExport& f : kFunctions) {
    napi_value fn = nullptr;
    napi_status status = napi_create_function(env, f.js_name, NAPI_AUTO_LENGTH, f.callback, nullptr, &fn);
    if (status != napi_ok) {
      if (!refused) {
        refused = util::status_error(env, status, std::string("Failed to register function `") + f.native_name + "`");
      }
      continue;
    }
    exports.Set(f.js_name, Napi::Value(env, fn));
  }

  for (const ClassExport& c : kClasses) {
    Napi::Function ctor = c.define(env, c.js_name);
    data.constructors[static_cast<int>(c.id)] = Napi::Persistent(ctor);
    exports.Set(c.js_name, ctor);
  }
}

// The registration entry point; no C++ exception leaves it. Its first failure is thrown to
// whoever loads the module, unless an exception is pending already (JavaScript that ran during
// the registration threw: that one is reported) or the environment is ending (a Worker
// terminated while it loads the module): JavaScript can no longer run there, so the
// registration returns quietly.
napi_value init(napi_env env, napi_value exports) noexcept {
  try {
    std::optional<Napi::Error> refused;
    try {
      create_exports(Napi::Env(env), Napi::Object(env, exports), refused);
    } catch (const Napi::Error& e) {
      if (!refused) refused = e;
    } catch (const std::exception& e) {
      if (!refused) refused = Napi::Error::New(env, e.what());
    }
    bool pending = false;
    if (refused && napi_is_exception_pending(env, &pending) == napi_ok && !pending && !js_stopped(env)) {
      napi_throw(env, refused->Value());
    }
  } catch (...) {
    // a failure that cannot even be made into an error is dropped
  }
  return exports;
}

}  // namespace
}  // namespace fenro_node

NAPI_MODULE(fenro, fenro_node::init)
