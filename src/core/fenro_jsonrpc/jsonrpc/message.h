#pragma once
// JSON-RPC messages: RawMessage, its reading from a frame body, its compact wire text (keys in
// declaration order, not sorted) and its one-line debugging text.
#include <optional>
#include <string>
#include <string_view>

#include "fenro_core/error.h"
#include "fenro_core/rpc.h"
#include "fenro_core/small_string.h"
#include "fenro_jsonrpc/jsonrpc/id.h"

namespace fenro {

struct RawMessage {
  SmallString jsonrpc = SmallString("2.0");
  std::optional<RequestId> id;
  std::optional<SmallString> method;
  std::optional<Json> params;  // a present JSON null is kept apart from absence
  std::optional<Json> result;  // likewise
  std::optional<RpcResponseError> error;
};

namespace message {

// Reads one RawMessage (object or six-element array form) from a frame body and checks its
// version: FenroError::Json for a body that does not hold one, FenroError::Protocol
// "unsupported jsonrpc version: {}" for a version other than "2.0".
Result<RawMessage> parse_message(std::string_view body);

// The compact JSON text: "jsonrpc", then "id", "method", "params", "result", "error" when
// present; values inside keep their sorted keys.
void write_message_json(const RawMessage& message, std::string& out);

// RawMessage { jsonrpc: "2.0", id: Some(Integer(1)), method: None, ... }
std::string debug_text(const RawMessage& message);
std::string debug_text(const RpcResponseError& error);
std::string debug_text(const Json& value);

}  // namespace message
}  // namespace fenro
