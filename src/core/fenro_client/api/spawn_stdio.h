#pragma once
// The API server's command line.
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace fenro::spawn_stdio {

// "--api" (always first: the server takes it as a sub-command), "--async" for JSON-RPC,
// "--runExternalCode" when asked for, "--cwd" and the working directory's exact bytes (a
// directory whose name is not UTF-8 is still the directory the server must use), then
// "--callbacks=" with the enabled callback names joined by "," when there is at least one.
std::vector<std::string> stdio_args(std::string_view working_directory, bool run_external_code,
                                    std::span<const std::string_view> callback_names, bool jsonrpc);

}  // namespace fenro::spawn_stdio
