#include "fenro_node/js_text.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "fenro_core/utf8.h"
#include "fenro_node/module_data.h"
#include "fenro_node/util.h"

namespace fenro_node::js_text {

using fenro::Json;

void Writer::unsigned_integer(std::uint64_t u) {
  char buf[24];
  auto end = std::to_chars(buf, buf + sizeof buf, u).ptr;
  // JavaScript numbers stop at 2^53; util::to_js keeps unsigned values beyond the signed 64-bit
  // range exact as strings of their digits.
  bool as_string = u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  if (as_string) out_.push_back('"');
  out_.append(buf, end);
  if (as_string) out_.push_back('"');
}

void Writer::signed_integer(std::int64_t i) {
  char buf[24];
  out_.append(buf, std::to_chars(buf, buf + sizeof buf, i).ptr);
}

void Writer::floating(double d) {
  if (!std::isfinite(d)) {
    failed_ = true;
    out_ += "null";
    return;
  }
  // The shortest text that reads back as exactly this double, as JSON.parse reads it.
  char buf[32];
  out_.append(buf, std::to_chars(buf, buf + sizeof buf, d).ptr);
}

void Writer::string(std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  out_.push_back('"');
  std::size_t start = 0;
  bool wide = false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x80) {
      wide = true;
      continue;
    }
    if (c != '"' && c != '\\' && c >= 0x20) continue;
    out_.append(s.data() + start, i - start);
    start = i + 1;
    out_.push_back('\\');
    switch (c) {
      case '"': out_.push_back('"'); break;
      case '\\': out_.push_back('\\'); break;
      case '\n': out_.push_back('n'); break;
      case '\r': out_.push_back('r'); break;
      case '\t': out_.push_back('t'); break;
      default:
        out_ += "u00";
        out_.push_back(kHex[c >> 4]);
        out_.push_back(kHex[c & 15]);
        break;
    }
  }
  out_.append(s.data() + start, s.size() - start);
  out_.push_back('"');
  if (wide) {
    one_byte_ = false;
    // util::to_js makes the string with napi_create_string_utf8, which replaces ill-formed
    // sequences; JSON.parse cannot be told to do the same.
    if (!fenro::utf8::is_valid(s)) failed_ = true;
  }
}

void Writer::json(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null: null(); break;
    case Json::value_t::boolean: boolean(v.get<bool>()); break;
    case Json::value_t::number_integer: signed_integer(v.get<std::int64_t>()); break;
    case Json::value_t::number_unsigned: unsigned_integer(v.get<std::uint64_t>()); break;
    case Json::value_t::number_float: floating(v.get<double>()); break;
    case Json::value_t::string: string(v.get_ref<const std::string&>()); break;
    case Json::value_t::array: {
      raw('[');
      bool first = true;
      for (const Json& e : v.get_ref<const Json::array_t&>()) {
        if (!first) raw(',');
        first = false;
        json(e);
      }
      raw(']');
      break;
    }
    case Json::value_t::object: {
      raw('{');
      bool first = true;
      for (const auto& [k, e] : v.get_ref<const Json::object_t&>()) {
        if (!first) raw(',');
        first = false;
        key(k);
        json(e);
      }
      raw('}');
      break;
    }
    default: null(); break;  // what util::to_js makes of the other kinds
  }
}

void capture_parse(Napi::Env env) {
  Napi::Object json = env.Global().Get("JSON").As<Napi::Object>();
  ModuleData::of(env).json_parse = Napi::Persistent(json.Get("parse").As<Napi::Function>());
}

Napi::Value to_js(Napi::Env env, JsResult&& result) {
  if (result.value) return util::to_js(env, *result.value);
  napi_value text = nullptr;
  napi_status status = result.one_byte
                           ? napi_create_string_latin1(env, result.text.data(), result.text.size(), &text)
                           : napi_create_string_utf8(env, result.text.data(), result.text.size(), &text);
  NAPI_THROW_IF_FAILED(env, status, Napi::Value());
  std::string().swap(result.text);
  return ModuleData::of(env).json_parse.Call({Napi::Value(env, text)});
}

}  // namespace fenro_node::js_text
