#pragma once
// FenroApiClient, the JavaScript class through which JavaScript drives one running API server.
//
// Every operation is written once, as a function that reads its JavaScript arguments and
// returns the work to run. The blocking method runs that work on the JavaScript thread; its
// "Async" twin hands it, with a copy of the client, to a promise task that runs it on the
// worker pool and resolves on the JavaScript thread, or, for one request on a client that
// pipelines, starts it and lets the reply settle the promise. Arguments are converted before
// `this` is looked at, so an "Async" method throws a bad argument at once and makes no promise.
//
//   api_client.cpp                  the operations and the class's method table
//   api_client_args.h               reading a method's arguments
//   api_client_op.h                 what an operation works with and ends with
//   api_client_task.h               the promise task of the "Async" forms
//   api_client_started_calls.*      calls started without a waiting thread, and where they settle
//   api_client_spawn.*              the spawn functions and the launch configuration
//   api_client_records.h            the records it reads and writes: spawn options, params, state
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "fenro_client/api/client.h"
#include "fenro_client/api/snapshot.h"
#include "fenro_core/error.h"
#include "fenro_node/napi.h"
#include "fenro_node/native_class.h"
#include "fenro_node/poisonable.h"

namespace fenro_node {

namespace api_client {

// The snapshots made from JavaScript, by handle text; each is released exactly once.
using SnapshotMap = std::unordered_map<std::string, fenro::ManagedSnapshot>;
using SnapshotRegistry = Poisonable<SnapshotMap>;

// The "release" params for a handle that the registry does not hold: {"handle": text}, plus
// "snapshot" with the number when the text is a plain unsigned 64-bit decimal.
fenro::Json release_handle_params(std::string_view handle);

}  // namespace api_client

class FenroApiClient : public NativeClass<FenroApiClient> {
 public:
  static constexpr ClassId kClassId = ClassId::FenroApiClient;
  using NativeClass::NativeClass;

  static Napi::Function define(Napi::Env env, const char* name);

  // The registry, shared with the tasks that need it, and the client; both set by the maker.
  std::shared_ptr<api_client::SnapshotRegistry> registry;
  std::optional<fenro::ApiClient> client;
  // Where the event loop reads the replies of started calls (api_client_started_calls.h),
  // made on the first one.
  std::shared_ptr<void> loop_reader;
};

}  // namespace fenro_node
