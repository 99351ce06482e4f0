#pragma once
// The end of an environment (a Worker terminated, the process leaving) as the module's calls in
// flight see it.
//
// Node.js tears an environment down only once every piece of work it queued on the worker pool
// has finished, and runs the environment's cleanup hooks only after that: a call waiting for
// its server would hold a Worker's terminate() until the reply came or the request timed out,
// and its completion would then run where JavaScript no longer can. So while calls are in
// flight the event loop asks, on each of its turns, whether JavaScript can still run. The first
// turn that finds it cannot kills the servers of the calls in flight, which then end at once,
// and from then on their outcomes are dropped: no promise is settled and nothing is thrown.
//
//   EnvEnd& end = EnvEnd::of(env);
//   end.start(env, client);           // the call goes in flight
//   ...
//   end.finish(client);               // its completion, on the JavaScript thread
//   if (end.ended(env)) return;       // drop the outcome
#include <cstddef>
#include <unordered_map>

#include "fenro_client/api/client.h"
#include "fenro_node/napi.h"

namespace fenro_node {

// Whether the environment can no longer run JavaScript: it is being torn down. Node-API then
// refuses every call that could run some with a pending exception, although none is pending.
bool js_stopped(napi_env env) noexcept;

class EnvEnd {
 public:
  // This environment's, made on first use. Everything here runs on the JavaScript thread.
  static EnvEnd& of(napi_env env);

  // A call on `client` goes in flight, and comes off with `finish`. While any is in flight the
  // event loop watches for the environment's end.
  void start(napi_env env, const fenro::ApiClient& client);
  void finish(const fenro::ApiClient& client) noexcept;

  // Whether the environment has ended. The first to notice (the loop's watch, or a completion
  // that runs first) kills the servers of the calls in flight.
  bool ended(napi_env env) noexcept;

  EnvEnd() = default;
  EnvEnd(const EnvEnd&) = delete;
  EnvEnd& operator=(const EnvEnd&) = delete;
  ~EnvEnd();

 private:
  struct Watch;
  struct InFlight {
    fenro::ApiClient client;
    std::size_t calls = 0;
  };

  void end() noexcept;
  void watch(napi_env env);

  // The clients with calls in flight, by their transport.
  std::unordered_map<const fenro::ClientDriver*, InFlight> in_flight_;
  Watch* watch_ = nullptr;  // the loop's watch, once made; it frees itself when its handle closes
  bool ended_ = false;
};

}  // namespace fenro_node
