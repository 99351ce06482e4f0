#pragma once
// Filesystem callbacks: the answers a host may give the API server instead of the disk, and
// their dispatch by callback name. Used on the JSON-RPC reader thread (as local handlers) and
// on the thread of the MessagePack exchange that the server asks.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fenro_core/rpc.h"
#include "fenro_jsonrpc/jsonrpc/connection.h"

namespace fenro {

struct EnabledCallbacks {
  bool read_file = false;
  bool file_exists = false;
  bool directory_exists = false;
  bool get_accessible_entries = false;
  bool realpath = false;
};

struct ReadFileAnswer {
  std::optional<std::string> content;  // none: the file does not exist
};

struct AccessibleEntries {
  std::vector<std::string> files;
  std::vector<std::string> directories;
};

// Callable from any thread. Paths arrive exactly as the server sent them; "no answer"
// (std::nullopt) lets the server fall back to the disk.
class ApiCallbacks {
 public:
  virtual ~ApiCallbacks() = default;
  virtual EnabledCallbacks enabled_callbacks() const = 0;
  virtual std::optional<ReadFileAnswer> read_file(std::string_view path) const = 0;
  virtual std::optional<bool> file_exists(std::string_view path) const = 0;
  virtual std::optional<bool> directory_exists(std::string_view path) const = 0;
  virtual std::optional<AccessibleEntries> get_accessible_entries(std::string_view path) const = 0;
  virtual std::optional<std::string> realpath(std::string_view path) const = 0;
};

namespace callbacks {

// Serves one callback by name: -32601 "unsupported callback: {}" for a name outside
// readFile, fileExists, directoryExists, getAccessibleEntries, realpath; -32602 "invalid
// callback params for {}: expected a string path" when the params are not a string.
JsonRpcHandlerResult invoke_callback(const ApiCallbacks& callbacks, std::string_view name, const Json& params);

// A JSON-RPC local handler serving `name` (static text) through invoke_callback.
SharedJsonRpcHandler build_handler(std::shared_ptr<const ApiCallbacks> callbacks, std::string_view name);

// The enabled callbacks' names, in table order.
std::vector<std::string_view> callback_names(const ApiCallbacks& callbacks);

}  // namespace callbacks
}  // namespace fenro
