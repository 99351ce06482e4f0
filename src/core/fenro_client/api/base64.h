#pragma once
// Strict Base64 (standard alphabet with "+" and "/", "=" padding required, padding and
// trailing bits in canonical form): the bytes of binary replies carried in JSON-RPC results.
#include <cstdint>
#include <string_view>
#include <vector>

#include "fenro_core/error.h"

namespace fenro::base64 {

// The decoded bytes, or FenroError::Decode naming what is wrong and where.
Result<std::vector<std::uint8_t>> decode(std::string_view text);

}  // namespace fenro::base64
