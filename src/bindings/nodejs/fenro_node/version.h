#pragma once
#include "fenro_node/napi.h"

namespace fenro_node {

inline constexpr const char* kVersion = "1.15.0";

// "version": the module's version text; arguments are ignored.
Napi::Value version(const Napi::CallbackInfo& info);

}  // namespace fenro_node
