#include "fenro_node/env_end.h"

#include <uv.h>

#include <memory>

#include "fenro_node/module_data.h"

namespace fenro_node {

bool js_stopped(napi_env env) noexcept {
  // Comparing undefined with itself is one of the calls Node-API refuses once JavaScript cannot
  // run, and has no effect otherwise.
  napi_handle_scope scope = nullptr;
  if (napi_open_handle_scope(env, &scope) != napi_ok) return true;
  napi_value undefined = nullptr;
  bool same = false;
  bool stopped = napi_get_undefined(env, &undefined) == napi_ok &&
                 napi_strict_equals(env, undefined, undefined, &same) != napi_ok;
  if (stopped) {
    bool pending = false;
    stopped = napi_is_exception_pending(env, &pending) == napi_ok && !pending;
  }
  napi_close_handle_scope(env, scope);
  return stopped;
}

// The event loop's watch: a check handle, run after each turn's I/O while calls are in flight,
// and never keeping the loop alive by itself. The environment's cleanup closes it.
struct EnvEnd::Watch {
  uv_check_t handle;  // its data is the watch
  napi_env env = nullptr;
  EnvEnd* owner = nullptr;  // cleared when the owner goes first
  napi_async_cleanup_hook_handle hook = nullptr;

  static void on_turn(uv_check_t* handle) {
    Watch* w = static_cast<Watch*>(handle->data);
    if (w->owner == nullptr || w->owner->in_flight_.empty()) {
      uv_check_stop(handle);
      return;
    }
    (void)w->owner->ended(w->env);
  }

  static void on_cleanup(napi_async_cleanup_hook_handle hook, void* arg) {
    Watch* w = static_cast<Watch*>(arg);
    w->hook = hook;
    if (w->owner != nullptr) {
      // Calls started without a task (their replies settle through the loop) may still be in
      // flight: their servers go now, and whatever completes from now on is dropped.
      w->owner->end();
      w->owner->watch_ = nullptr;
      w->owner = nullptr;
    }
    uv_close(reinterpret_cast<uv_handle_t*>(&w->handle), &on_closed);
  }

  static void on_closed(uv_handle_t* handle) {
    Watch* w = static_cast<Watch*>(handle->data);
    napi_remove_async_cleanup_hook(w->hook);
    delete w;
  }
};

EnvEnd& EnvEnd::of(napi_env env) {
  ModuleData& data = ModuleData::of(Napi::Env(env));
  if (!data.env_end) data.env_end = std::make_shared<EnvEnd>();
  return *data.env_end;
}

EnvEnd::~EnvEnd() {
  if (watch_ != nullptr) watch_->owner = nullptr;
}

void EnvEnd::start(napi_env env, const fenro::ApiClient& client) {
  auto it = in_flight_.find(&client.driver());
  if (it == in_flight_.end()) it = in_flight_.emplace(&client.driver(), InFlight{client.clone()}).first;
  ++it->second.calls;
  if (watch_ == nullptr) watch(env);
  if (watch_ != nullptr && !uv_is_active(reinterpret_cast<uv_handle_t*>(&watch_->handle))) {
    uv_check_start(&watch_->handle, &Watch::on_turn);
  }
}

void EnvEnd::finish(const fenro::ApiClient& client) noexcept {
  auto it = in_flight_.find(&client.driver());
  if (it == in_flight_.end()) return;
  if (--it->second.calls == 0) in_flight_.erase(it);
}

bool EnvEnd::ended(napi_env env) noexcept {
  if (!ended_ && js_stopped(env)) end();
  return ended_;
}

void EnvEnd::end() noexcept {
  ended_ = true;
  for (auto& entry : in_flight_) {
    try {
      entry.second.client.driver().kill_server("environment end");
    } catch (...) {
      // nothing may leave the loop's turn; the call then ends with its reply or its timeout
    }
  }
  in_flight_.clear();
  if (watch_ != nullptr) uv_check_stop(&watch_->handle);
}

void EnvEnd::watch(napi_env env) {
  uv_loop_t* loop = nullptr;
  if (napi_get_uv_event_loop(env, &loop) != napi_ok) return;
  auto w = std::make_unique<Watch>();
  w->env = env;
  w->owner = this;
  if (uv_check_init(loop, &w->handle) != 0) return;
  w->handle.data = w.get();
  uv_unref(reinterpret_cast<uv_handle_t*>(&w->handle));
  if (napi_add_async_cleanup_hook(env, &Watch::on_cleanup, w.get(), &w->hook) != napi_ok) {
    // Without a hook nothing would close the handle before the loop: no watch, and a Worker
    // stopped with calls in flight waits for them.
    Watch* orphan = w.release();
    orphan->owner = nullptr;
    uv_close(reinterpret_cast<uv_handle_t*>(&orphan->handle), [](uv_handle_t* h) { delete static_cast<Watch*>(h->data); });
    return;
  }
  watch_ = w.release();
}

}  // namespace fenro_node
