/*
 * Declares a JavaScript class around a native virtual document; its members are static callbacks
 * that get the call's info instead of a C++ `this`. The inherited constructors cannot fill the
 * derived class's optional document, so a new instance starts empty and must be given its document
 * before JavaScript can use it.
 */
#pragma once
// FenroVirtualDocument: virtual text documents from JavaScript.
#include <optional>

#include "fenro_lsp/lsp/virtual_document.h"
#include "fenro_node/native_class.h"
#include "fenro_node/napi.h"

namespace fenro_node {

class FenroVirtualDocument : public NativeClass<FenroVirtualDocument> {
 public:
  static constexpr ClassId kClassId = ClassId::FenroVirtualDocument;
  using NativeClass::NativeClass;

  static Napi::Function define(Napi::Env env, const char* name);

  // Members, as JavaScript sees them.
  static Napi::Value apply_changes(const Napi::CallbackInfo& info);
  static Napi::Value in_memory(const Napi::CallbackInfo& info);
  static Napi::Value language_id(const Napi::CallbackInfo& info);
  static Napi::Value replace(const Napi::CallbackInfo& info);
  static Napi::Value state(const Napi::CallbackInfo& info);
  static Napi::Value text(const Napi::CallbackInfo& info);
  static Napi::Value untitled(const Napi::CallbackInfo& info);
  static Napi::Value uri(const Napi::CallbackInfo& info);
  static Napi::Value version(const Napi::CallbackInfo& info);

 private:
  // Takes an environment and C++ strings, not a call's info, so it is no JavaScript callback
  // itself: its caller must already have converted the arguments.
  static Napi::Value create(Napi::Env env, const std::string& uri, const std::string& language_id,
                            const std::string& text);
  // Always set once the instance is handed to JavaScript.
  std::optional<fenro::lsp::VirtualDocument> document_;
};

}  // namespace fenro_node
