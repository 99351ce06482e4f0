/*
 * Decodes a frame body into a RawMessage and renders messages as compact JSON or as debugging
 * text. Decoding goes through private wire records whose field tables drive record::from_text;
 * once the version passes, the fields are moved into the public struct. Writing doesn't use those
 * tables but appends the text piece by piece, which fixes the key order. The debugging helpers
 * likewise append to one shared string, calling each other for nested values. Both outputs keep a
 * params or result that is present as null distinct from a missing one.
 */
#include "fenro_jsonrpc/jsonrpc/message.h"

#include <tuple>

#include "fenro_core/fast.h"
#include "fenro_core/json.h"
#include "fenro_core/record.h"

namespace fenro {

namespace {

// A JSON value whose null is a present null (params and result).
struct KeptJson {
  // Empty when the key was missing; the codec below fills it for whatever value it is given, null
  // included.
  std::optional<Json> value;
};

struct WireError {
  std::int64_t code = 0;
  SmallString message;
  std::optional<Json> data;
  static constexpr std::string_view kName = "RpcResponseError";
  static constexpr auto kFields = std::make_tuple(record::required("code", &WireError::code),
                                                  record::required("message", &WireError::message),
                                                  record::optional("data", &WireError::data));
};

// Exists only while decoding: params and result are KeptJson here, so that a null reaches
// parse_message as a value, and become plain optionals in RawMessage.
struct WireMessage {
  SmallString jsonrpc;
  std::optional<RequestId> id;
  std::optional<SmallString> method;
  KeptJson params;
  KeptJson result;
  std::optional<WireError> error;
  static constexpr std::string_view kName = "RawMessage";
  // A body without "jsonrpc" takes the default "2.0" and so passes the version check in
  // parse_message.
  static constexpr auto kFields = std::make_tuple(
      record::defaulted("jsonrpc", &WireMessage::jsonrpc, std::string_view("2.0")),
      record::optional("id", &WireMessage::id), record::optional("method", &WireMessage::method),
      record::defaulted("params", &WireMessage::params), record::defaulted("result", &WireMessage::result),
      record::optional("error", &WireMessage::error));
};

}  // namespace

namespace record {
template <>
struct Codec<KeptJson> {
  static Result<KeptJson> from_value(Json&& v) { return KeptJson{std::move(v)}; }
  static Result<KeptJson> from_text(json::Reader& r) {
    FENRO_TRY(Json v, r.read_value());
    return KeptJson{std::move(v)};
  }
  // An empty value turns into null here, so the difference from a present null is lost in this
  // direction; write_message_json tests the optionals itself instead.
  static Json to_value(const KeptJson& v) { return v.value ? *v.value : Json(); }
};
}  // namespace record

namespace message {

Result<RawMessage> parse_message(std::string_view body) {
  FENRO_TRY(WireMessage wire, record::from_text<WireMessage>(body));
  // Runs after the whole record is decoded, so a body that is both malformed and of another
  // version reports the decoding error.
  if (wire.jsonrpc.view() != "2.0") {
    return FenroError::protocol(fast::compact_format("unsupported jsonrpc version: {}", wire.jsonrpc));
  }
  RawMessage out;
  out.jsonrpc = std::move(wire.jsonrpc);
  out.id = std::move(wire.id);
  out.method = std::move(wire.method);
  // Moves the inner optional, not the KeptJson: "params":null arrives as an optional holding a
  // JSON null, a missing key as an empty optional.
  out.params = std::move(wire.params.value);
  out.result = std::move(wire.result.value);
  if (wire.error) out.error = RpcResponseError{wire.error->code, std::move(wire.error->message), std::move(wire.error->data)};
  return out;
}

namespace {
// Goes through the JSON writer so that quotes, backslashes and control characters in the text come
// out escaped.
void append_json_string(std::string& out, std::string_view s) { out += json::dump(Json(std::string(s))); }
}  // namespace

// Appends to `out` without clearing it. With id 1 and a result holding null it adds
// {"jsonrpc":"2.0","id":1,"result":null}; an empty result would leave that key out.
void write_message_json(const RawMessage& m, std::string& out) {
  out += "{\"jsonrpc\":";
  append_json_string(out, m.jsonrpc.view());
  // Every optional member brings its own leading comma, which works because "jsonrpc" is always
  // written first.
  if (m.id) {
    out += ",\"id\":";
    if (m.id->is_integer()) {
      out += std::to_string(m.id->as_integer());
    } else {
      append_json_string(out, m.id->as_string().view());
    }
  }
  if (m.method) {
    out += ",\"method\":";
    append_json_string(out, m.method->view());
  }
  if (m.params) {
    out += ",\"params\":";
    out += json::dump(*m.params);
  }
  if (m.result) {
    out += ",\"result\":";
    out += json::dump(*m.result);
  }
  if (m.error) {
    out += ",\"error\":{\"code\":";
    out += std::to_string(m.error->code);
    out += ",\"message\":";
    append_json_string(out, m.error->message.view());
    if (m.error->data) {
      out += ",\"data\":";
      out += json::dump(*m.error->data);
    }
    out += '}';
  }
  out += '}';
}

namespace {

// Calls itself for array elements and object members, so the depth of the calls follows the
// nesting of the value. {"a":[1,null]} gives Object {"a": Array [Number(1), Null]}.
void value_text(std::string& out, const Json& v) {
  switch (v.type()) {
    case Json::value_t::null: out += "Null"; break;
    case Json::value_t::boolean: out += v.get<bool>() ? "Bool(true)" : "Bool(false)"; break;
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
      out += "Number(";
      out += json::dump(v);
      out += ')';
      break;
    case Json::value_t::string:
      out += "String(";
      append_debug_quoted(out, v.get_ref<const std::string&>());
      out += ')';
      break;
    case Json::value_t::array: {
      out += "Array [";
      bool first = true;
      for (const Json& e : v) {
        if (!first) out += ", ";
        first = false;
        value_text(out, e);
      }
      out += ']';
      break;
    }
    case Json::value_t::object: {
      out += "Object {";
      bool first = true;
      for (const auto& [k, e] : v.items()) {
        if (!first) out += ", ";
        first = false;
        append_debug_quoted(out, k);
        out += ": ";
        value_text(out, e);
      }
      out += '}';
      break;
    }
    // Takes the library's remaining kinds, such as binary values, which then read the same as
    // null.
    default: out += "Null"; break;
  }
}

// `inner` must append to the same `out`, since its result is not used, and runs only when there is
// a value to show.
template <class T, class F>
void optional_text(std::string& out, const std::optional<T>& v, F&& inner) {
  if (!v) {
    out += "None";
    return;
  }
  out += "Some(";
  inner(*v);
  out += ')';
}

void error_text(std::string& out, const RpcResponseError& e) {
  out += "RpcResponseError { code: ";
  out += std::to_string(e.code);
  out += ", message: ";
  append_debug_quoted(out, e.message.view());
  out += ", data: ";
  optional_text(out, e.data, [&](const Json& d) { value_text(out, d); });
  out += " }";
}

}  // namespace

std::string debug_text(const Json& value) {
  std::string out;
  value_text(out, value);
  return out;
}

std::string debug_text(const RpcResponseError& error) {
  std::string out;
  error_text(out, error);
  return out;
}

std::string debug_text(const RawMessage& m) {
  std::string out = "RawMessage { jsonrpc: ";
  append_debug_quoted(out, m.jsonrpc.view());
  out += ", id: ";
  optional_text(out, m.id, [&](const RequestId& id) { out += id.debug_text(); });
  out += ", method: ";
  optional_text(out, m.method, [&](const SmallString& s) { append_debug_quoted(out, s.view()); });
  out += ", params: ";
  optional_text(out, m.params, [&](const Json& v) { value_text(out, v); });
  out += ", result: ";
  // A result present as null prints Some(Null), a missing one None.
  optional_text(out, m.result, [&](const Json& v) { value_text(out, v); });
  out += ", error: ";
  optional_text(out, m.error, [&](const RpcResponseError& e) { error_text(out, e); });
  out += " }";
  return out;
}

}  // namespace message
}  // namespace fenro
