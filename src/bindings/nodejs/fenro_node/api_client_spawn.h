#pragma once
// Making a FenroApiClient: the spawn options turned into the launch configuration, and the
// three spawn functions, static "spawn" and "spawnAsync" and the module function
// "spawnFenroApiClientAsync", whose promise a SpawnApiClientTask settles.
#include "fenro_client/api/client.h"
#include "fenro_core/error.h"
#include "fenro_node/api_client_records.h"
#include "fenro_node/napi.h"

namespace fenro_node {

namespace util {
// The launch configuration for the options: the defaults of every absent key, the working
// directory of the process ("." when it cannot be read) unless "cwd" is given, and the failure
// "unknown fenro api mode" for a mode other than "jsonrpc" and "msgpack".
fenro::Result<fenro::ApiSpawnConfig> build_spawn_config(SpawnOptions options);
}  // namespace util

namespace api_client {

// The static methods "spawn" and "spawnAsync" of FenroApiClient.
Napi::Value spawn(const Napi::CallbackInfo& info);
Napi::Value spawn_async(const Napi::CallbackInfo& info);

// The module function "spawnFenroApiClientAsync": the same as "spawnAsync".
Napi::Value spawn_fenro_api_client_async(const Napi::CallbackInfo& info);

}  // namespace api_client
}  // namespace fenro_node
