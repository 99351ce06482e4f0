/*
 * Both exported names forward to one local function, which converts the first argument to an
 * UnsafeTypeFlowInput and returns the core's verdict on its source and target texts as a
 * JavaScript boolean, so their answers cannot diverge.
 */
#include "fenro_node/rule_predicates.h"

#include "fenro_core/utils/unsafe_flow.h"
#include "fenro_node/util.h"

namespace fenro_node::rule_predicates {

namespace {

Napi::Value has_unsafe_any_flow(const Napi::CallbackInfo& info) {
  auto input = util::from_value<UnsafeTypeFlowInput>(info.Env(), info[0]);
  bool unsafe = fenro::unsafe_flow::has_unsafe_any_flow(input.source_type_texts, input.target_type_texts);
  return Napi::Boolean::New(info.Env(), unsafe);
}

}  // namespace

Napi::Value is_unsafe_return(const Napi::CallbackInfo& info) { return has_unsafe_any_flow(info); }
Napi::Value is_unsafe_assignment(const Napi::CallbackInfo& info) { return has_unsafe_any_flow(info); }

}  // namespace fenro_node::rule_predicates
