#include "fenro_node/api_client_started_calls.h"

#include "fenro_node/module_data.h"
#include "fenro_node/native_class.h"

namespace fenro_node::api_client {

namespace {

void settle(Napi::Env env, Settlement& s) {
  Napi::HandleScope scope(env);
  if (s.failure) {
    napi_reject_deferred(env, s.deferred, s.failure->to_js(env).Value());
    return;
  }
  try {
    Napi::Value value = std::visit([&](auto& v) { return result_to_js(env, std::move(v)); }, s.value);
    napi_resolve_deferred(env, s.deferred, value);
  } catch (const Napi::Error& e) {
    napi_reject_deferred(env, s.deferred, e.Value());
  }
}

}  // namespace

// ---- CompletionHub ----

std::shared_ptr<CompletionHub> CompletionHub::of(Napi::Env env) {
  ModuleData& data = ModuleData::of(env);
  if (!data.api_completions) {
    auto hub = std::make_shared<CompletionHub>();
    // The function's context owns a reference, given back when the function is finalised
    // (at the latest when the environment ends), after its last call.
    auto* context = new std::shared_ptr<CompletionHub>(hub);
    napi_value name = Napi::String::New(env, "FenroApiCompletions");
    napi_status status = napi_create_threadsafe_function(env, nullptr, nullptr, name, 0, 1, context, &finalize,
                                                         context, &call_js, &hub->tsfn_);
    if (status != napi_ok) {
      delete context;
      NAPI_THROW_IF_FAILED(env, status, nullptr);
    }
    napi_unref_threadsafe_function(env, hub->tsfn_);
    // The async context of the settlements made by the event loop's reading: their promise
    // reactions run when its callback scope closes.
    napi_value resource = Napi::Object::New(env);
    NAPI_THROW_IF_FAILED(env, napi_async_init(env, resource, name, &hub->async_context_), nullptr);
    NAPI_THROW_IF_FAILED(env, napi_create_reference(env, resource, 1, &hub->async_resource_), nullptr);
    data.api_completions = hub;
  }
  return std::static_pointer_cast<CompletionHub>(data.api_completions);
}

void CompletionHub::begin(napi_env env) {
  if (in_flight_++ == 0) napi_ref_threadsafe_function(env, tsfn_);
}

void CompletionHub::settle_now(Napi::Env env, Settlement s) {
  std::vector<Settlement> one;
  one.push_back(std::move(s));
  settle_batch(env, one);
}

void CompletionHub::complete(Settlement s) {
  if (inline_batch_) {
    inline_batch_->push_back(std::move(s));
    return;
  }
  std::lock_guard lock(mutex_);
  if (closed_) return;  // the environment is gone: nobody is left to settle
  ready_.push_back(std::move(s));
  if (signalled_) return;
  signalled_ = napi_call_threadsafe_function(tsfn_, nullptr, napi_tsfn_nonblocking) == napi_ok;
}

template <class F>
void CompletionHub::settle_inline(napi_env env, F read) {
  std::vector<Settlement> batch;
  napi_handle_scope handles = nullptr;
  napi_callback_scope scope = nullptr;
  if (napi_open_handle_scope(env, &handles) != napi_ok) return;
  napi_value resource = nullptr;
  if (napi_get_reference_value(env, async_resource_, &resource) == napi_ok &&
      napi_open_callback_scope(env, resource, async_context_, &scope) == napi_ok) {
    inline_batch_ = &batch;
    read();
    inline_batch_ = nullptr;
    settle_batch(env, batch);
    napi_close_callback_scope(env, scope);
  }
  napi_close_handle_scope(env, handles);
}

void CompletionHub::settle_batch(napi_env env, std::vector<Settlement>& batch) {
  // Once the environment has ended (env_end.h) the outcomes are dropped unsettled.
  EnvEnd& end_of_env = EnvEnd::of(env);
  bool dropped = end_of_env.ended(env);
  for (Settlement& s : batch) {
    if (s.keep) end_of_env.finish(*s.keep);
    if (!dropped) guarded(env, [&] { settle(Napi::Env(env), s); });
    if (s.loop) s.loop->end();
  }
  end(env, batch.size());
}

void CompletionHub::end(napi_env env, std::size_t n) {
  in_flight_ -= n;
  if (in_flight_ == 0) napi_unref_threadsafe_function(env, tsfn_);
}

void CompletionHub::call_js(napi_env env, napi_value, void* context, void*) {
  if (!env) return;  // the function is being torn down
  CompletionHub& hub = **static_cast<std::shared_ptr<CompletionHub>*>(context);
  std::vector<Settlement> batch;
  {
    std::lock_guard lock(hub.mutex_);
    batch.swap(hub.ready_);
    hub.signalled_ = false;
  }
  hub.settle_batch(env, batch);
}

void CompletionHub::finalize(napi_env env, void* data, void*) {
  auto* context = static_cast<std::shared_ptr<CompletionHub>*>(data);
  std::vector<Settlement> dropped;
  {
    std::lock_guard lock((*context)->mutex_);
    (*context)->closed_ = true;
    dropped.swap((*context)->ready_);
  }
  if (env) {
    if ((*context)->async_context_) napi_async_destroy(env, (*context)->async_context_);
    if ((*context)->async_resource_) napi_delete_reference(env, (*context)->async_resource_);
  }
  delete context;
}

thread_local std::vector<Settlement>* CompletionHub::inline_batch_ = nullptr;

// ---- LoopReader ----

void LoopReader::begin(napi_env env) {
  ++in_flight_;
  if (!poll_) attach(env);
}

void LoopReader::end() {
  if (in_flight_ > 0) --in_flight_;
  if (in_flight_ == 0 && !in_callback_) detach();
}

void LoopReader::attach(napi_env env) {
  std::optional<int> fd = connection().attach_loop_reader();
  if (!fd) return;
  uv_loop_t* loop = nullptr;
  auto* poll = new uv_poll_t;
  if (napi_get_uv_event_loop(env, &loop) != napi_ok || uv_poll_init(loop, poll, *fd) != 0) {
    delete poll;
    connection().detach_loop_reader();
    return;
  }
  poll->data = this;
  if (uv_poll_start(poll, UV_READABLE, &on_readable) != 0) {
    uv_close(reinterpret_cast<uv_handle_t*>(poll), &free_handle);
    connection().detach_loop_reader();
    return;
  }
  env_ = env;
  poll_ = poll;
  self_ = shared_from_this();
  // An environment that ends with calls in flight (a worker thread stopped) closes the
  // handle before its loop closes.
  hooked_ = napi_add_env_cleanup_hook(env, &on_cleanup, this) == napi_ok;
}

void LoopReader::detach() {
  if (!poll_) return;
  // Closing stops the watch at once (the descriptor leaves the loop before the connection
  // may close it); the handle's memory goes in the close callback.
  uv_close(reinterpret_cast<uv_handle_t*>(poll_), &free_handle);
  poll_ = nullptr;
  if (hooked_) napi_remove_env_cleanup_hook(env_, &on_cleanup, this);
  hooked_ = false;
  connection().detach_loop_reader();
  std::shared_ptr<LoopReader> last = std::move(self_);
}

void LoopReader::on_cleanup(void* arg) {
  auto* self = static_cast<LoopReader*>(arg);
  self->hooked_ = false;  // a hook is taken off before it runs
  self->detach();
}

void LoopReader::free_handle(uv_handle_t* handle) { delete reinterpret_cast<uv_poll_t*>(handle); }

void LoopReader::on_readable(uv_poll_t* handle, int status, int) {
  auto* self = static_cast<LoopReader*>(handle->data);
  std::shared_ptr<LoopReader> keep = self->self_;
  bool more = status >= 0;
  self->in_callback_ = true;
  try {
    if (more) self->hub_->settle_inline(self->env_, [&] { more = self->connection().pump(); });
  } catch (...) {
    more = false;  // nothing may leave a loop callback; the reader thread reads from now on
  }
  self->in_callback_ = false;
  if (!more || self->in_flight_ == 0) self->detach();
}

}  // namespace fenro_node::api_client
