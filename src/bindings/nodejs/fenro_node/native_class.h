#pragma once
// Base of every JavaScript class of the module. JavaScript can neither call nor construct
// these classes; native code makes instances with NativeClass<T>::make.
#include <exception>
#include <utility>

#include "fenro_node/module_data.h"
#include "fenro_node/napi.h"

namespace fenro_node {

inline constexpr const char* kNoConstructorMessage = "Class contains no `constructor`, can not new it!";

// The type tag of each class's instances. A method checks the tag of its receiver before it
// touches the native object, so a method called on a foreign object (another class's instance,
// or any object given the class's prototype) throws instead of reading foreign memory.
inline const napi_type_tag& type_tag(ClassId id) {
  static constexpr napi_type_tag kTags[kClassCount] = {
      {0x6d0f1c2a9e3b4c51ULL, 0x8a27f3e1b4c65d01ULL},  // FenroApiClient
      {0x6d0f1c2a9e3b4c51ULL, 0x8a27f3e1b4c65d02ULL},  // UnitApiTask
      {0x6d0f1c2a9e3b4c51ULL, 0x8a27f3e1b4c65d03ULL},  // BinaryApiTask
      {0x6d0f1c2a9e3b4c51ULL, 0x8a27f3e1b4c65d04ULL},  // SpawnApiClientTask
      {0x6d0f1c2a9e3b4c51ULL, 0x8a27f3e1b4c65d05ULL},  // FenroSpanMap
      {0x6d0f1c2a9e3b4c51ULL, 0x8a27f3e1b4c65d06ULL},  // FenroVirtualDocument
  };
  return kTags[static_cast<int>(id)];
}

// A routine of the binding: reads its arguments and `this` from the call, returns its result.
using Routine = Napi::Value (*)(const Napi::CallbackInfo&);

// Runs the body of a Node-API callback so that no C++ exception leaves it: a failure is thrown
// into JavaScript, and dropped when even that fails (another exception is pending, or the
// environment is ending and JavaScript cannot run).
template <class F>
void guarded(napi_env env, F&& body) noexcept {
  try {
    try {
      body();
    } catch (const Napi::Error& e) {
      e.ThrowAsJavaScriptException();
    } catch (const std::exception& e) {
      Napi::Error::New(env, e.what()).ThrowAsJavaScriptException();
    } catch (...) {
      Napi::Error::New(env, "A native exception was thrown").ThrowAsJavaScriptException();
    }
  } catch (...) {
    // nothing may escape
  }
}

// Adapts a routine (a module function or a class member) to a raw callback.
template <Routine F>
napi_value invoke(napi_env env, napi_callback_info raw) {
  napi_value result = nullptr;
  guarded(env, [&] {
    Napi::CallbackInfo info(env, raw);
    result = F(info);
  });
  return result;
}

// Property attributes of class members: instance methods and getters are writable, enumerable
// and configurable (7); static methods are static only (1024).
inline constexpr napi_property_attributes kMemberAttributes =
    static_cast<napi_property_attributes>(napi_writable | napi_enumerable | napi_configurable);

template <class T>
class NativeClass : public Napi::ObjectWrap<T> {
 public:
  // Member descriptors for DefineClass. The routines are plain functions that find their native
  // object with receiver(info), so `this` is checked before any native memory is touched.
  template <Routine F>
  static Napi::ClassPropertyDescriptor<T> method(const char* name) {
    return napi_property_descriptor{name, nullptr, &invoke<F>, nullptr, nullptr, nullptr, kMemberAttributes, nullptr};
  }
  template <Routine F>
  static Napi::ClassPropertyDescriptor<T> getter(const char* name) {
    return napi_property_descriptor{name, nullptr, nullptr, &invoke<F>, nullptr, nullptr, kMemberAttributes, nullptr};
  }
  template <Routine F>
  static Napi::ClassPropertyDescriptor<T> static_method(const char* name) {
    return napi_property_descriptor{name, nullptr, &invoke<F>, nullptr, nullptr, nullptr, napi_static, nullptr};
  }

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
    NAPI_THROW_IF_FAILED_VOID(env, napi_type_tag_object(env, obj, &type_tag(T::kClassId)));
    std::forward<Init>(init)(*T::Unwrap(obj));
    return obj;
  }

  // The native object behind `this`, or a TypeError when the receiver is not an instance made
  // by this class's native code.
  static T& receiver(const Napi::CallbackInfo& info) {
    Napi::Env env = info.Env();
    Napi::Value self = info.This();
    bool tagged = false;
    if (self.IsObject()) {
      NAPI_THROW_IF_FAILED_VOID(env, napi_check_object_type_tag(env, self, &type_tag(T::kClassId), &tagged));
    }
    if (!tagged) throw Napi::TypeError::New(env, "Illegal invocation");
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
