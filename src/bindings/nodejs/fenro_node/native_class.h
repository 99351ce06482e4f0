#pragma once
// Base of every JavaScript class of the module. JavaScript can neither call nor construct
// these classes; native code makes instances with NativeClass<T>::make.
#include <utility>

#include "fenro_node/module_data.h"
#include "fenro_node/napi.h"

namespace fenro_node {

inline constexpr const char* kNoConstructorMessage = "Class contains no `constructor`, can not new it!";

template <class T>
class NativeClass : public Napi::ObjectWrap<T> {
 public:
  explicit NativeClass(const Napi::CallbackInfo& info) : Napi::ObjectWrap<T>(info) {
    if (!ModuleData::of(info.Env()).native_construction) {
      throw Napi::Error::New(info.Env(), kNoConstructorMessage);
    }
  }

  static Napi::Value OnCalledAsFunction(const Napi::CallbackInfo& info) {
    throw Napi::Error::New(info.Env(), kNoConstructorMessage);
  }

  // Makes a new instance through the class's own constructor; `init` then fills the native
  // object of the returned instance.
  template <class Init>
  static Napi::Object make(Napi::Env env, Init&& init) {
    ModuleData& data = ModuleData::of(env);
    data.native_construction = true;
    Napi::Object obj;
    try {
      obj = data.constructor(T::kClassId).New({});
    } catch (...) {
      data.native_construction = false;
      throw;
    }
    data.native_construction = false;
    std::forward<Init>(init)(*T::Unwrap(obj));
    return obj;
  }

  // The native object behind `this`, or a TypeError when the receiver is not an instance.
  static T& receiver(const Napi::CallbackInfo& info) {
    Napi::Value self = info.This();
    Napi::Function ctor = ModuleData::of(info.Env()).constructor(T::kClassId);
    if (!self.IsObject() || !self.As<Napi::Object>().InstanceOf(ctor)) {
      throw Napi::TypeError::New(info.Env(), "Illegal invocation");
    }
    return *T::Unwrap(self.As<Napi::Object>());
  }
};

// A class with no members, present on the exports object by name only.
template <ClassId Id>
class EmptyClass : public NativeClass<EmptyClass<Id>> {
 public:
  static constexpr ClassId kClassId = Id;
  using NativeClass<EmptyClass<Id>>::NativeClass;
  static Napi::Function define(Napi::Env env, const char* name) { return EmptyClass::DefineClass(env, name, {}); }
};

}  // namespace fenro_node
