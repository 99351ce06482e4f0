/*
 * Runs one lint rule per call and describes the registered ones. A call passes through name, node,
 * registry lookup, rule and conversion to JavaScript in that order, and the first step that fails
 * throws. No state is kept here between calls.
 */
#include "fenro_node/native_lint.h"

#include <string>
#include <vector>

#include "fenro_core/lint/registry.h"
#include "fenro_node/native_lint_results.h"
#include "fenro_node/native_lint_walk.h"
#include "fenro_node/util.h"

namespace fenro_node::native_lint {

using fenro::lint::LintNode;

LintNode read_lint_node(Napi::Env env, Napi::Value value) {
  LintNode node;
  // When the walk declines, its partly filled node is dropped and the value is read afresh through
  // JSON.
  if (!value.IsEmpty() && read_by_walk(env, value, node)) return node;
  return util::unwrap(env, fenro::lint::read_lint_node(util::to_json(env, value)));
}

Napi::Value run_native_lint_rule(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  std::string name;
  {
    // Rule names fit the buffer; a text that may not have (Node-API stops before a character
    // that does not fit whole) is asked for its length first.
    napi_value arg = info[0];
    char buf[64];
    std::size_t len = 0;
    napi_status s = napi_get_value_string_utf8(env, arg, buf, sizeof buf, &len);
    if (s != napi_ok) throw util::status_error(env, s, "the rule name must be a string");
    // The buffer holds 63 bytes plus the terminator, and a character takes up to 4, so a cut text
    // reports at least 60; 59 or less proves the name complete.
    if (len + 4 < sizeof buf) {
      name.assign(buf, len);
    } else {
      napi_get_value_string_utf8(env, arg, nullptr, 0, &len);
      name.resize(len);
      napi_get_value_string_utf8(env, arg, name.data(), len + 1, &len);
    }
  }
  // Read before the lookup, so a bad node is reported even when the rule name is unknown too.
  LintNode node = read_lint_node(env, info[1]);
  const fenro::lint::NativeLintRule* rule = fenro::lint::registry::default_type_aware_registry().find(name);
  if (!rule) throw util::generic_failure(env, "unknown native lint rule: " + name);
  std::vector<fenro::lint::LintDiagnostic> diagnostics = util::unwrap(env, fenro::lint::registry::run_rule(*rule, node));
  // Returning here spares a clean run the builder script's first compilation.
  if (diagnostics.empty()) return Napi::Array::New(env);
  return diagnostics_to_js(env, *rule, diagnostics);
}

Napi::Value native_lint_rule_metas(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  std::vector<fenro::lint::RuleMeta> metas;
  for (const auto& rule : fenro::lint::registry::default_type_aware_registry().rules()) metas.push_back(rule->meta());
  return util::to_value(env, metas);
}

}  // namespace fenro_node::native_lint
