#include "fenro_node/api_client.h"

#include <cstdint>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fenro_client/api/changes.h"
#include "fenro_client/api/requests_symbols.h"
#include "fenro_client/api/responses.h"
#include "fenro_client/api/source_file.h"
#include "fenro_client/api/source_range.h"
#include "fenro_node/api_client_args.h"
#include "fenro_node/api_client_records.h"
#include "fenro_node/api_client_op.h"
#include "fenro_node/api_client_spawn.h"
#include "fenro_node/api_client_started_calls.h"
#include "fenro_node/api_client_task.h"
#include "fenro_node/call_json.h"
#include "fenro_node/js_text.h"
#include "fenro_node/util.h"

namespace fenro_node {

using fenro::Json;
using fenro::NodeHandle;
using fenro::ProjectHandle;
using fenro::SnapshotHandle;
using fenro::SymbolHandle;
using fenro::TypeHandle;
using fenro::ApiClient;
using fenro::ManagedSnapshot;
using js_text::JsResult;

namespace api_client {

Json release_handle_params(std::string_view handle) {
  Json params = Json::object();
  params["handle"] = std::string(handle);
  if (handle.empty() || (handle.size() > 1 && handle[0] == '0')) return params;
  std::uint64_t value = 0;
  for (char ch : handle) {
    if (ch < '0' || ch > '9') return params;
  }
  for (char ch : handle) {
    auto digit = static_cast<std::uint64_t>(ch - '0');
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return params;
    value = value * 10 + digit;
  }
  params["snapshot"] = value;
  return params;
}

namespace {

// The blocking form of an operation: arguments, then `this`, then the work on this thread.
template <auto Make>
Napi::Value blocking(const Napi::CallbackInfo& info) {
  Args args(info);
  auto op = Make(args);
  FenroApiClient& self = FenroApiClient::receiver(info);
  auto outcome = op(Ctx{*self.client, self.registry});
  if (!outcome.ok()) throw outcome.error().to_js(info.Env());
  return result_to_js(info.Env(), std::move(outcome).value());
}

// The "Async" form: arguments, then `this`, then the promise, returned at once. An operation
// that can be started (one request, on a client that pipelines) is sent without a waiting
// thread, and its reply settles the promise where it is read (api_client_started_calls.h);
// any other runs in a promise task on the worker pool, with copies of the client and the
// registry (api_client_task.h).
template <auto Make>
Napi::Value asynchronous(const Napi::CallbackInfo& info) {
  Args args(info);
  auto op = Make(args);
  FenroApiClient& self = FenroApiClient::receiver(info);
  if constexpr (kOneRequest<decltype(op)>) {
    if (op.startable() && self.client->pipelines()) return start_call(info.Env(), self, std::move(op));
  }
  auto* task = new ApiTask<decltype(op)>(info.Env(), self.client->clone(), self.registry, std::move(op));
  Napi::Promise promise = task->promise();
  task->Queue();
  return promise;
}

template <class T>
JsResult to_js_result(const T& value) {
  return js_text::of(value);
}

// ---- The operations ----
// Each reads its arguments and returns the work, which owns what it needs.

// Lifecycle.

auto op_initialize(Args&) {
  return [](const Ctx& c) -> Outcome<JsResult> {
    FENRO_TRY(auto response, c.client.initialize());
    return to_js_result(*response);
  };
}

auto op_close(Args&) {
  return [](const Ctx& c) -> Outcome<Unit> {
    SnapshotMap taken;
    {
      auto guard = c.registry->lock();
      if (!guard) return util::PoisonedLock{};
      taken.swap(**guard);
    }
    // At the first failure the rest are dropped with `taken`: each one not released goes to
    // the background release, and the client stays open.
    for (auto& entry : taken) {
      fenro::Status released = entry.second.release();
      if (!released.ok()) return std::move(released).error();
    }
    FENRO_TRY_STATUS(c.client.close());
    return Unit{};
  };
}

// The blocking close also ends the event loop's watch on the server's stdout (see LoopReader);
// after closeAsync the loop's next turn ends it.
Napi::Value blocking_close(const Napi::CallbackInfo& info) {
  Napi::Value done = blocking<&op_close>(info);
  FenroApiClient& self = FenroApiClient::receiver(info);
  if (self.loop_reader) std::static_pointer_cast<LoopReader>(self.loop_reader)->closed();
  return done;
}

// Snapshots.

auto op_update_snapshot(Args& a) {
  return [params = a.json()](const Ctx& c) mutable -> Outcome<JsResult> {
    FENRO_TRY(fenro::UpdateSnapshotParams read,
              util::from_optional_value<fenro::UpdateSnapshotParams>(std::move(params)));
    FENRO_TRY(ManagedSnapshot snapshot, c.client.update_snapshot(std::move(read)));
    std::string key(snapshot.handle().text());
    JsResult state = to_js_result(SnapshotState{snapshot.handle(), snapshot.projects, snapshot.changes});
    auto guard = c.registry->lock();
    if (!guard) return util::PoisonedLock{};  // the snapshot goes to the background release
    SnapshotMap& map = **guard;
    // A snapshot displaced by the same handle text is dropped here, under the lock.
    SnapshotMap::node_type displaced = map.extract(key);
    map.emplace(std::move(key), std::move(snapshot));
    return state;
  };
}

auto op_release_handle(Args& a) {
  return [handle = a.string("handle")](const Ctx& c) -> Outcome<Unit> {
    auto guard = c.registry->lock();
    if (!guard) return util::PoisonedLock{};
    SnapshotMap::node_type entry = (**guard).extract(handle);
    if (!entry.empty()) {
      // Released while the lock is held; a snapshot whose release failed is dropped unreleased
      // and so goes to the background release. The entry is gone either way.
      fenro::Status released = entry.mapped().release();
      entry = SnapshotMap::node_type();
      guard->unlock();
      if (!released.ok()) return std::move(released).error();
      return Unit{};
    }
    guard->unlock();
    FENRO_TRY(Json ignored, c.client.raw_json_request("release", release_handle_params(handle)));
    (void)ignored;
    return Unit{};
  };
}

// Source files and configuration.

auto op_get_source_file(Args& a) {
  auto s = a.string("snapshot");
  auto p = a.string("project");
  auto f = a.string("file");
  return one_request([s = std::move(s), p = std::move(p), f = std::move(f)]() mutable {
    return ApiClient::get_source_file_call(SnapshotHandle::from(s), ProjectHandle::from(p), std::move(f));
  });
}

auto op_get_encoded_source_file(Args& a) {
  auto s = a.string("snapshot");
  auto p = a.string("project");
  auto f = a.string("file");
  return one_request([s = std::move(s), p = std::move(p), f = std::move(f)]() mutable {
    return ApiClient::get_encoded_source_file_call(SnapshotHandle::from(s), ProjectHandle::from(p), std::move(f));
  });
}

auto op_parse_config_file(Args& a) {
  return one_request([f = a.string("file")]() mutable { return ApiClient::parse_config_file_call(std::move(f)); });
}

// Type queries.

auto op_type_to_string(Args& a) {
  auto s = a.string("snapshot");
  auto p = a.string("project");
  auto t = a.string("type");
  auto location = a.optional_string("location");
  auto flags = a.optional_i32("flags");
  return one_request([s = std::move(s), p = std::move(p), t = std::move(t), location = std::move(location),
                      flags]() mutable {
    std::optional<NodeHandle> node;
    if (location) node = NodeHandle::from(*location);
    return ApiClient::type_to_string_call(SnapshotHandle::from(s), ProjectHandle::from(p), TypeHandle::from(t),
                                          std::move(node), flags);
  });
}

auto op_get_string_type(Args& a) {
  auto s = a.string("snapshot");
  auto p = a.string("project");
  return one_request([s = std::move(s), p = std::move(p)] {
    return ApiClient::get_string_type_call(SnapshotHandle::from(s), ProjectHandle::from(p));
  });
}

// Queries at one position of a file: (snapshot, project, file, position).
template <auto Call>
auto op_position_query(Args& a) {
  auto s = a.string("snapshot");
  auto p = a.string("project");
  auto f = a.string("file");
  auto position = a.u32("position");
  return one_request([s = std::move(s), p = std::move(p), f = std::move(f), position]() mutable {
    return Call(SnapshotHandle::from(s), ProjectHandle::from(p), std::move(f), position);
  });
}

// Queries at several positions of a file: (snapshot, project, file, positions).
template <auto Call>
auto op_positions_query(Args& a) {
  auto s = a.string("snapshot");
  auto p = a.string("project");
  auto f = a.string("file");
  auto positions = a.u32_list("positions");
  return one_request([s = std::move(s), p = std::move(p), f = std::move(f), positions = std::move(positions)]() mutable {
    return Call(SnapshotHandle::from(s), ProjectHandle::from(p), std::move(f), std::move(positions));
  });
}

auto op_get_property_of_type(Args& a) {
  auto s = a.string("snapshot");
  auto p = a.string("project");
  auto t = a.string("type");
  auto name = a.string("name");
  return one_request([s = std::move(s), p = std::move(p), t = std::move(t), name = std::move(name)]() mutable {
    return ApiClient::get_property_of_type_call(SnapshotHandle::from(s), ProjectHandle::from(p), TypeHandle::from(t),
                                                std::move(name));
  });
}

auto op_get_constraint_of_type(Args& a) {
  auto s = a.string("snapshot");
  auto p = a.string("project");
  auto t = a.string("type");
  return [s = std::move(s), p = std::move(p), t = std::move(t)](const Ctx& c) -> Outcome<JsResult> {
    FENRO_TRY(auto type,
              c.client.get_constraint_of_type(SnapshotHandle::from(s), ProjectHandle::from(p), TypeHandle::from(t)));
    return to_js_result(type);
  };
}

auto op_get_type_arguments(Args& a) {
  auto s = a.string("snapshot");
  auto p = a.string("project");
  auto t = a.string("type");
  auto object_flags = a.optional_u32("objectFlags");
  return [s = std::move(s), p = std::move(p), t = std::move(t), object_flags](const Ctx& c) -> Outcome<JsResult> {
    // Only references (4) and instantiated mapped or class types (32) have type arguments:
    // anything else answers at once, without a request or even the handshake.
    if (!object_flags || (*object_flags & 0x24u) == 0) return to_js_result(Json::array());
    FENRO_TRY(auto types,
              c.client.get_type_arguments(SnapshotHandle::from(s), ProjectHandle::from(p), TypeHandle::from(t)));
    return to_js_result(types);
  };
}

auto op_is_type_assignable_to(Args& a) {
  auto s = a.string("snapshot");
  auto p = a.string("project");
  auto source = a.string("source");
  auto target = a.string("target");
  return one_request([s = std::move(s), p = std::move(p), source = std::move(source), target = std::move(target)] {
    return ApiClient::is_type_assignable_to_call(SnapshotHandle::from(s), ProjectHandle::from(p),
                                                 TypeHandle::from(source), TypeHandle::from(target));
  });
}

// Symbol queries.

// The queries that take (snapshot, project, symbol).
template <auto Call>
auto op_symbol_query(Args& a) {
  auto s = a.string("snapshot");
  auto p = a.string("project");
  auto sym = a.string("symbol");
  return one_request([s = std::move(s), p = std::move(p), sym = std::move(sym)] {
    return Call(SnapshotHandle::from(s), ProjectHandle::from(p), SymbolHandle::from(sym));
  });
}

// The symbol of a type: with a project (also an empty one) the project form of the request,
// otherwise the type-only form.
fenro::ApiCall<std::optional<fenro::SymbolResponse>> get_symbol_of_type_call(std::string_view snapshot,
                                                                              std::string_view type,
                                                                              const std::optional<std::string>& project) {
  using Reply = std::optional<fenro::SymbolResponse>;
  if (project) {
    fenro::TypeProjectRequest request{SnapshotHandle::from(snapshot), ProjectHandle::from(*project), TypeHandle::from(type)};
    return ApiClient::plan<Reply>("getSymbolOfType", request);
  }
  fenro::TypeOnlyRequest request{SnapshotHandle::from(snapshot), TypeHandle::from(type)};
  return ApiClient::plan<Reply>("getSymbolOfType", request);
}

auto op_get_symbol_of_type(Args& a) {
  auto s = a.string("snapshot");
  auto t = a.string("type");
  auto p = a.optional_string("project");
  return one_request([s = std::move(s), t = std::move(t), p = std::move(p)] { return get_symbol_of_type_call(s, t, p); });
}

// Types by source range: the handles and the lookup record are made where the work runs.
auto op_get_type_at_source_range(Args& a) {
  auto s = a.string("snapshot");
  auto p = a.string("project");
  fenro::api_client::SourceRangeLookup lookup;
  lookup.file = a.string("file");
  lookup.start = a.u32("start");
  lookup.end = a.u32("end");
  lookup.source_text = a.string("sourceText");
  lookup.node_kind = a.optional_string("nodeKind");
  return [s = std::move(s), p = std::move(p), lookup = std::move(lookup)](const Ctx& c) mutable -> Outcome<JsResult> {
    FENRO_TRY(auto type, fenro::api_client::get_type_at_source_range(c.client, SnapshotHandle::from(s),
                                                                     ProjectHandle::from(p), std::move(lookup)));
    return to_js_result(type);
  };
}

auto op_get_type_arguments_at_source_range(Args& a) {
  auto s = a.string("snapshot");
  auto p = a.string("project");
  auto t = a.string("type");
  fenro::api_client::TypeArgumentsSourceRangeLookup lookup;
  lookup.object_flags = a.optional_u32("objectFlags");
  lookup.file = a.string("file");
  lookup.start = a.u32("start");
  lookup.end = a.u32("end");
  lookup.source_text = a.string("sourceText");
  return [s = std::move(s), p = std::move(p), t = std::move(t),
          lookup = std::move(lookup)](const Ctx& c) mutable -> Outcome<JsResult> {
    lookup.type = TypeHandle::from(t);
    FENRO_TRY(auto types, fenro::api_client::get_type_arguments_at_source_range(
                              c.client, SnapshotHandle::from(s), ProjectHandle::from(p), std::move(lookup)));
    return to_js_result(types);
  };
}

// Raw calls.

auto op_call_json(Args& a) {
  auto method = a.string("method");
  auto params = a.json();
  api_client::ComposedCall composed = api_client::composed_call(method);
  return CallJsonOp{std::move(method), std::move(params), composed};
}

auto op_call_binary(Args& a) {
  auto method = a.string("method");
  auto params = a.json();
  return one_request([method = std::move(method), params = std::move(params)]() mutable {
    return ApiClient::raw_binary_call(method, params ? std::move(*params) : Json());
  });
}

// ---- Registration ----

// An operation as its two methods: the blocking one and its "Async" twin.
#define FENRO_API_PAIR(name, make) \
  method<&blocking<make>>(name), method<&asynchronous<make>>(name "Async")

}  // namespace

}  // namespace api_client

Napi::Function FenroApiClient::define(Napi::Env env, const char* name) {
  using namespace api_client;
  Napi::Function ctor = DefineClass(env, name, {static_method<&spawn>("spawn"), static_method<&spawn_async>("spawnAsync")});
  // The instance methods are plain functions on the prototype, in ascending order of their
  // names. Being plain, they convert their arguments before they look at `this`, which they
  // check by its type tag.
  const napi_property_descriptor methods[] = {
      FENRO_API_PAIR("callBinary", &op_call_binary),
      FENRO_API_PAIR("callJson", &op_call_json),
      method<&blocking_close>("close"), method<&asynchronous<&op_close>>("closeAsync"),
      FENRO_API_PAIR("getAliasedSymbol", &op_symbol_query<&ApiClient::get_aliased_symbol_call>),
      FENRO_API_PAIR("getConstraintOfType", &op_get_constraint_of_type),
      FENRO_API_PAIR("getDeclaredTypeOfSymbol", &op_symbol_query<&ApiClient::get_declared_type_of_symbol_call>),
      FENRO_API_PAIR("getEncodedSourceFile", &op_get_encoded_source_file),
      FENRO_API_PAIR("getExportsOfModule", &op_symbol_query<&ApiClient::get_exports_of_module_call>),
      FENRO_API_PAIR("getImmediateAliasedSymbol", &op_symbol_query<&ApiClient::get_immediate_aliased_symbol_call>),
      FENRO_API_PAIR("getPropertyOfType", &op_get_property_of_type),
      FENRO_API_PAIR("getSourceFile", &op_get_source_file),
      FENRO_API_PAIR("getStringType", &op_get_string_type),
      FENRO_API_PAIR("getSymbolAtPosition", &op_position_query<&ApiClient::get_symbol_at_position_call>),
      FENRO_API_PAIR("getSymbolOfType", &op_get_symbol_of_type),
      FENRO_API_PAIR("getSymbolsAtPositions", &op_positions_query<&ApiClient::get_symbols_at_positions_call>),
      FENRO_API_PAIR("getTypeArguments", &op_get_type_arguments),
      FENRO_API_PAIR("getTypeArgumentsAtSourceRange", &op_get_type_arguments_at_source_range),
      FENRO_API_PAIR("getTypeAtPosition", &op_position_query<&ApiClient::get_type_at_position_call>),
      FENRO_API_PAIR("getTypeAtSourceRange", &op_get_type_at_source_range),
      FENRO_API_PAIR("getTypeOfSymbol", &op_symbol_query<&ApiClient::get_type_of_symbol_call>),
      FENRO_API_PAIR("getTypesAtPositions", &op_positions_query<&ApiClient::get_types_at_positions_call>),
      FENRO_API_PAIR("initialize", &op_initialize),
      FENRO_API_PAIR("isTypeAssignableTo", &op_is_type_assignable_to),
      FENRO_API_PAIR("parseConfigFile", &op_parse_config_file),
      FENRO_API_PAIR("releaseHandle", &op_release_handle),
      FENRO_API_PAIR("typeToString", &op_type_to_string),
      FENRO_API_PAIR("updateSnapshot", &op_update_snapshot),
  };
  Napi::Object prototype = ctor.Get("prototype").As<Napi::Object>();
  NAPI_THROW_IF_FAILED(env, napi_define_properties(env, prototype, std::size(methods), methods), Napi::Function());
  return ctor;
}

}  // namespace fenro_node
