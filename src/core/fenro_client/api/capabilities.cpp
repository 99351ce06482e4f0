/*
 * Derives language-server support from the runtime's kind text alone; a missing or unlisted kind,
 * such as "custom", leaves every flag false.
 */
#include "fenro_client/api/capabilities.h"

namespace fenro {

LspCapabilities LspCapabilities::from_runtime(const RuntimeCapabilities& runtime) {
  LspCapabilities out;
  if (!runtime.kind) return out;
  std::string_view kind = runtime.kind->view();
  if (kind == "fenro" || kind == "native-preview" || kind == "typescript") {
    out.available = true;
    out.editor = EditorCapabilities{true, true, true, true, true};
  } else if (kind == "mock-fenro") {
    // Available, yet with every editor flag still false.
    out.available = true;
  }
  return out;
}

}  // namespace fenro
