// A test-only module over the conversion layer (built as build/fenro_util_probe.node; never part
// of the package): lets JavaScript tests and the conversion benchmark drive util directly.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fenro_core/json.h"
#include "fenro_core/record.h"
#include "fenro_node/napi.h"
#include "fenro_node/native_class.h"
#include "fenro_node/util.h"

namespace {

using fenro::Json;
namespace record = fenro::record;
namespace util = fenro_node::util;

// The three fields use three different declarations (required, defaulted, optional with default),
// so one probe object exercises each of them in both directions, through from_value and to_value.
struct ProbeInput {
  std::vector<std::string> source_type_texts;
  std::vector<std::string> target_type_texts;
  std::optional<std::uint64_t> request_timeout_ms;
  static constexpr std::string_view kName = "ProbeInput";
  static constexpr auto kFields =
      std::make_tuple(record::required("sourceTypeTexts", &ProbeInput::source_type_texts),
                      record::defaulted("targetTypeTexts", &ProbeInput::target_type_texts),
                      record::optional_with_default("requestTimeoutMs", &ProbeInput::request_timeout_ms));
};

struct ProbeParams {
  std::optional<std::string> snapshot;
  static constexpr std::string_view kName = "ProbeParams";
  static constexpr auto kFields = std::make_tuple(record::optional("snapshot", &ProbeParams::snapshot));
};

// The shape of a type record of a server reply, for the benchmark.
struct TypeRecord {
  std::string id;
  std::uint32_t flags = 0;
  std::optional<std::uint32_t> object_flags;
  std::optional<std::string> symbol;
  std::vector<std::string> texts;
  static constexpr std::string_view kName = "TypeRecord";
  static constexpr auto kFields = std::make_tuple(
      record::required("id", &TypeRecord::id), record::required("flags", &TypeRecord::flags),
      record::optional("objectFlags", &TypeRecord::object_flags), record::optional("symbol", &TypeRecord::symbol),
      record::defaulted("texts", &TypeRecord::texts));
};

// jsonText(value): the compact JSON text of the converted value (floats show a ".0").
Napi::Value json_text(const Napi::CallbackInfo& info) {
  return Napi::String::New(info.Env(), fenro::json::dump(util::to_json(info.Env(), info[0])));
}

// fromJsonText(text): the JavaScript value of JSON text.
Napi::Value from_json_text(const Napi::CallbackInfo& info) {
  // The argument has to be a JavaScript string; it is copied out as UTF-8 before parsing.
  std::string text = info[0].As<Napi::String>();
  return util::to_js(info.Env(), util::unwrap(info.Env(), fenro::json::parse(text)));
}

// roundTrip(value): JavaScript to JSON and back.
Napi::Value round_trip(const Napi::CallbackInfo& info) {
  // The inner conversion finishes first, so the result is built from the Json alone and shares no
  // object with the argument.
  return util::to_js(info.Env(), util::to_json(info.Env(), info[0]));
}

// readInput(value): passes the value through a ProbeInput and back, so JavaScript sees what the
// struct holds after reading and not merely what the JSON layer keeps.
Napi::Value read_input(const Napi::CallbackInfo& info) {
  return util::to_value(info.Env(), util::from_value<ProbeInput>(info.Env(), info[0]));
}

// readOptionalParams(value): like readInput, but through from_optional_value, so a test can also
// call it without an argument.
Napi::Value read_optional_params(const Napi::CallbackInfo& info) {
  return util::to_value(info.Env(), util::from_optional_value<ProbeParams>(info.Env(), info[0]));
}

// throwError(kind): the JavaScript error of a failure of that kind.
Napi::Value throw_error(const Napi::CallbackInfo& info) {
  // The kinds are compared one after another and each match throws; a kind that matches none falls
  // through to the end and returns undefined without an error.
  std::string kind = info[0].As<Napi::String>();
  Napi::Env env = info.Env();
  if (kind == "timeout") throw util::into_napi_error(env, fenro::FenroError::timeout("jsonrpc request `x`", std::chrono::seconds(30)));
  if (kind == "json") throw util::into_napi_error(env, fenro::JsonError{"expected value", 3, 17});
  // The same error type as for "json", but with both numbers zero instead of 3 and 17, so a test
  // can compare how the two are reported.
  if (kind == "jsonValue") throw util::into_napi_error(env, fenro::JsonError{"missing field `snapshot`", 0, 0});
  if (kind == "poisoned") throw util::into_napi_error(env, util::PoisonedLock{});
  return env.Undefined();
}

// readTypes(array): the number of type records read from a JavaScript array.
Napi::Value read_types(const Napi::CallbackInfo& info) {
  auto v = util::from_value<std::vector<TypeRecord>>(info.Env(), info[0]);
  // Only the count goes back, so a benchmark measures reading the records without the cost of
  // building a result array.
  return Napi::Number::New(info.Env(), static_cast<double>(v.size()));
}

// writeTypes(n): n type records as a JavaScript array.
Napi::Value write_types(const Napi::CallbackInfo& info) {
  auto n = info[0].As<Napi::Number>().Uint32Value();
  std::vector<TypeRecord> v(n);
  // The optional fields follow a pattern that repeats every six records, so the output mixes
  // object shapes: record 0 has neither field, 1 has both, 2 has only the symbol "sym2", and 3 has
  // only object_flags. Ids count up from "1000", which keeps them distinct.
  for (std::uint32_t i = 0; i < n; ++i) {
    v[i].id = std::to_string(1000 + i);
    v[i].flags = 524288;
    if (i % 2) v[i].object_flags = 16;
    if (i % 3) v[i].symbol = "sym" + std::to_string(i);
    v[i].texts = {"Promise<string>", "Array<number>"};
  }
  return util::to_value(info.Env(), v);
}

// Each probe function is a template argument of invoke, which gives it a napi_callback of its own;
// that is why the creation call below passes nullptr as callback data. A new probe only needs a
// function and an entry in this table.
Napi::Object init(Napi::Env env, Napi::Object exports) {
  struct Fn {
    const char* name;
    napi_callback cb;
  };
  const Fn fns[] = {{"jsonText", &fenro_node::invoke<json_text>},          {"fromJsonText", &fenro_node::invoke<from_json_text>},
                    {"roundTrip", &fenro_node::invoke<round_trip>},        {"readInput", &fenro_node::invoke<read_input>},
                    {"readOptionalParams", &fenro_node::invoke<read_optional_params>}, {"throwError", &fenro_node::invoke<throw_error>},
                    {"readTypes", &fenro_node::invoke<read_types>},        {"writeTypes", &fenro_node::invoke<write_types>}};
  for (const Fn& f : fns) {
    napi_value fn = nullptr;
    // A failed creation has to stop here, because fn would still be null when it is set on
    // exports.
    NAPI_THROW_IF_FAILED(env, napi_create_function(env, f.name, NAPI_AUTO_LENGTH, f.cb, nullptr, &fn), exports);
    exports.Set(f.name, Napi::Value(env, fn));
  }
  return exports;
}

}  // namespace

// NODE_API_MODULE generates the entry point that Node calls when it loads the module, and that
// entry point calls this function with the environment and a fresh exports object.
static Napi::Object probe_init(Napi::Env env, Napi::Object exports) { return init(env, exports); }
NODE_API_MODULE(fenro_util_probe, probe_init)
