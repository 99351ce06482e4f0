#pragma once
// The JSON-RPC error object, carried by FenroError::Rpc.
#include <cstdint>
#include <optional>

#include <nlohmann/json.hpp>

#include "fenro_core/small_string.h"

namespace fenro {

// JSON values everywhere in the system: objects are maps sorted by key.
using Json = nlohmann::json;

struct RpcResponseError {
  std::int64_t code = 0;
  SmallString message;
  std::optional<Json> data;
};

}  // namespace fenro
