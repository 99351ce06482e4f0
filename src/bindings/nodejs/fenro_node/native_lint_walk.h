#pragma once
// Reading the node of "runNativeLintRule": one walk over the JavaScript value, by a script of
// the engine's, into a tape that the LintNode is read from (fenro_core/lint/node_tape.h).
#include "fenro_core/lint/types.h"
#include "fenro_node/napi.h"

namespace fenro_node::native_lint {

// Reads `value` by the walk into `out`: false when the conversion's route must read it (a
// proxy, nesting at the conversion's limit, a getter that runs a rule while a walk is busy, an
// environment that cannot compile the walk). Throws the conversion's error for a value it
// refuses and the reader's error for a value that is no node, both of the value the walk read,
// and the exception of a getter or trap that threw.
bool read_by_walk(Napi::Env env, napi_value value, fenro::lint::LintNode& out);

}  // namespace fenro_node::native_lint
