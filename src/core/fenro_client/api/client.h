#pragma once
// ApiClient, the typed client of one running API server.
#include <string>
#include <string_view>

namespace fenro::client {

// The runtime kind of a server, from its executable path alone: "mock-fenro",
// "native-preview", "typescript", "fenro" or "custom".
std::string_view infer_runtime_kind(std::string_view executable);

// The path as text: its bytes as UTF-8, every invalid sequence shown as U+FFFD.
std::string lossy_utf8(std::string_view bytes);

}  // namespace fenro::client
