/*
 * Builds the server's argument list in a fixed order, leaving out the optional flags that are not
 * wanted.
 */
#include "fenro_client/api/spawn_stdio.h"

namespace fenro::spawn_stdio {

std::vector<std::string> stdio_args(std::string_view working_directory, bool run_external_code,
                                    std::span<const std::string_view> callback_names, bool jsonrpc) {
  std::vector<std::string> args;
  // At most six entries are added, so the vector does not reallocate.
  args.reserve(7);
  args.emplace_back("--api");
  if (jsonrpc) args.emplace_back("--async");
  if (run_external_code) args.emplace_back("--runExternalCode");
  args.emplace_back("--cwd");
  args.emplace_back(working_directory);
  if (!callback_names.empty()) {
    // The names share one argument, as in "--callbacks=a,b", whereas "--cwd" and its directory are
    // two.
    std::string flag = "--callbacks=";
    for (std::size_t i = 0; i < callback_names.size(); ++i) {
      if (i > 0) flag += ',';
      flag += callback_names[i];
    }
    args.push_back(std::move(flag));
  }
  return args;
}

}  // namespace fenro::spawn_stdio
