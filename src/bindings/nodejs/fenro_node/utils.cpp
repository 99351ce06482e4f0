#include "fenro_node/utils.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fenro_core/utils/split.h"
#include "fenro_core/utils/type_text.h"
#include "fenro_node/util.h"

namespace fenro_node::utils {

namespace type_text = fenro::type_text;
using fenro::TypeTextKind;

namespace {

const char* type_name(napi_valuetype type) {
  switch (type) {
    case napi_undefined: return "undefined";
    case napi_null: return "null";
    case napi_boolean: return "boolean";
    case napi_number: return "number";
    case napi_string: return "string";
    case napi_symbol: return "symbol";
    case napi_object: return "object";
    case napi_function: return "function";
    case napi_external: return "external";
    case napi_bigint: return "bigint";
  }
  return "value";
}

std::string read_string(Napi::Env env, napi_value value, const char* what) {
  napi_valuetype type = napi_undefined;
  NAPI_THROW_IF_FAILED(env, napi_typeof(env, value, &type), std::string());
  if (type != napi_string) {
    throw util::status_error(env, napi_string_expected, std::string("expected a string for ") + what + ", found " + type_name(type));
  }
  std::size_t len = 0;
  NAPI_THROW_IF_FAILED(env, napi_get_value_string_utf8(env, value, nullptr, 0, &len), std::string());
  std::string out(len, '\0');
  NAPI_THROW_IF_FAILED(env, napi_get_value_string_utf8(env, value, out.data(), len + 1, &len), std::string());
  out.resize(len);
  return out;
}

bool is_absent(const Napi::Value& value) { return value.IsUndefined() || value.IsNull(); }

std::vector<std::string> read_string_list(Napi::Env env, const Napi::Value& value, const char* what) {
  if (!value.IsArray()) {
    napi_valuetype type = value.Type();
    throw util::status_error(env, napi_array_expected,
                             std::string("expected an array of strings for ") + what + ", found " + type_name(type));
  }
  Napi::Array array = value.As<Napi::Array>();
  std::uint32_t n = array.Length();
  std::vector<std::string> out;
  out.reserve(n);
  for (std::uint32_t i = 0; i < n; ++i) {
    std::string element_what = std::string(what) + " element " + std::to_string(i);
    out.push_back(read_string(env, array.Get(i), element_what.c_str()));
  }
  return out;
}

// An optional list: undefined, null or a missing argument is the empty list.
std::vector<std::string> read_optional_string_list(Napi::Env env, const Napi::Value& value, const char* what) {
  if (is_absent(value)) return {};
  return read_string_list(env, value, what);
}

Napi::Array to_string_array(Napi::Env env, const auto& pieces) {
  Napi::Array out = Napi::Array::New(env, pieces.size());
  std::uint32_t i = 0;
  for (std::string_view piece : pieces) out.Set(i++, Napi::String::New(env, piece.data(), piece.size()));
  return out;
}

Napi::Value kind_like(const Napi::CallbackInfo& info, TypeTextKind kind) {
  std::vector<std::string> texts = read_string_list(info.Env(), info[0], "typeTexts");
  return Napi::Boolean::New(info.Env(), type_text::is_kind_like_type_texts(texts, kind));
}

// The one scalar value of a UTF-8 text, or none when it holds zero or several.
std::optional<char32_t> single_character(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::size_t len = 1;
  char32_t c = static_cast<unsigned char>(text[0]);
  if (c >= 0x80) c = fenro::split::detail::decode_utf8(text, 0, len);
  if (len != text.size()) return std::nullopt;
  return c;
}

}  // namespace

Napi::Value split_type_text(const Napi::CallbackInfo& info) {
  std::string text = read_string(info.Env(), info[0], "typeText");
  return to_string_array(info.Env(), fenro::split::split_refs(text, '|', '&'));
}

Napi::Value classify_type_text(const Napi::CallbackInfo& info) {
  std::optional<std::string> text;
  if (!is_absent(info[0])) text = read_string(info.Env(), info[0], "typeText");
  TypeTextKind kind = text ? type_text::classify_type_text(*text) : type_text::classify_type_text(std::nullopt);
  return Napi::String::New(info.Env(), std::string(type_text::kind_name(kind)));
}

Napi::Value is_any_like_type_texts(const Napi::CallbackInfo& info) { return kind_like(info, TypeTextKind::Any); }
Napi::Value is_big_int_like_type_texts(const Napi::CallbackInfo& info) { return kind_like(info, TypeTextKind::BigInt); }
Napi::Value is_number_like_type_texts(const Napi::CallbackInfo& info) { return kind_like(info, TypeTextKind::Number); }
Napi::Value is_string_like_type_texts(const Napi::CallbackInfo& info) { return kind_like(info, TypeTextKind::String); }
Napi::Value is_unknown_like_type_texts(const Napi::CallbackInfo& info) { return kind_like(info, TypeTextKind::Unknown); }

Napi::Value is_array_like_type_texts(const Napi::CallbackInfo& info) {
  std::vector<std::string> texts = read_string_list(info.Env(), info[0], "typeTexts");
  return Napi::Boolean::New(info.Env(), type_text::is_array_like_type_texts(texts));
}

Napi::Value is_string_array_like_type_texts(const Napi::CallbackInfo& info) {
  std::vector<std::string> texts = read_string_list(info.Env(), info[0], "typeTexts");
  return Napi::Boolean::New(info.Env(), type_text::is_string_array_like_type_texts(texts));
}

Napi::Value is_error_like_type_texts(const Napi::CallbackInfo& info) {
  std::vector<std::string> texts = read_string_list(info.Env(), info[0], "typeTexts");
  std::vector<std::string> names = read_optional_string_list(info.Env(), info[1], "propertyNames");
  return Napi::Boolean::New(info.Env(), type_text::is_error_like_type_texts(texts, names));
}

Napi::Value is_promise_like_type_texts(const Napi::CallbackInfo& info) {
  std::vector<std::string> texts = read_string_list(info.Env(), info[0], "typeTexts");
  std::vector<std::string> names = read_optional_string_list(info.Env(), info[1], "propertyNames");
  return Napi::Boolean::New(info.Env(), type_text::is_promise_like_type_texts(texts, names));
}

Napi::Value split_top_level_type_text(const Napi::CallbackInfo& info) {
  std::string text = read_string(info.Env(), info[0], "typeText");
  std::string delimiter = read_string(info.Env(), info[1], "delimiter");
  std::optional<char32_t> separator = single_character(delimiter);
  if (!separator) throw util::generic_failure(info.Env(), "delimiter must contain exactly one character");
  return to_string_array(info.Env(), type_text::split_top_level_type_text(text, *separator));
}

}  // namespace fenro_node::utils
