/*
 * Each exported function here follows one path: read the JavaScript arguments through args, pass
 * plain strings to the type-text analysis, and wrap the answer as a JavaScript string, boolean or
 * array. Nothing is kept between calls, so the functions can be called in any order. The list
 * tests differ only in the analysis they pick and in whether they take property names. Failures
 * found here leave as thrown JavaScript errors, not as return values.
 */
#include "fenro_node/utils.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fenro_core/utils/split.h"
#include "fenro_core/utils/type_text.h"
#include "fenro_node/args.h"
#include "fenro_node/util.h"

namespace fenro_node::utils {

namespace type_text = fenro::type_text;
using fenro::TypeTextKind;

namespace {

// Pieces are read as views with explicit lengths, so they need no terminator, but any text they
// point into must outlive this call. Both callers hold that text in a local until the array is
// built.
Napi::Array to_string_array(Napi::Env env, const auto& pieces) {
  Napi::Array out = Napi::Array::New(env, pieces.size());
  std::uint32_t i = 0;
  for (std::string_view piece : pieces) out.Set(i++, Napi::String::New(env, piece.data(), piece.size()));
  return out;
}

Napi::Value kind_like(const Napi::CallbackInfo& info, TypeTextKind kind) {
  std::vector<std::string> texts = args::string_list(info, 0, "typeTexts");
  return Napi::Boolean::New(info.Env(), type_text::is_kind_like_type_texts(texts, kind));
}

// The one scalar value of a UTF-8 text, or none when it holds zero or several.
std::optional<char32_t> single_character(std::string_view text) {
  // The first byte is read below, so an empty text has to leave here.
  if (text.empty()) return std::nullopt;
  std::size_t len = 1;
  char32_t c = static_cast<unsigned char>(text[0]);
  // A byte below 0x80 is a whole character and keeps len at 1; a higher one goes to the decoder,
  // which receives len to update. The size test then refuses leftovers: "|" has len 1 and size 1
  // and passes, while "=>" has len 1 and size 2 and gives none.
  if (c >= 0x80) c = fenro::split::detail::decode_utf8(text, 0, len);
  if (len != text.size()) return std::nullopt;
  return c;
}

}  // namespace

Napi::Value split_type_text(const Napi::CallbackInfo& info) {
  std::string text = args::string(info, 0, "typeText");
  return to_string_array(info.Env(), fenro::split::split_refs(text, '|', '&'));
}

Napi::Value classify_type_text(const Napi::CallbackInfo& info) {
  std::optional<std::string> text;
  // An absent argument leaves the optional empty, so the classifier is given nullopt, which stays
  // distinct from an empty string.
  if (!args::is_absent(info[0])) text = args::string(info, 0, "typeText");
  TypeTextKind kind = text ? type_text::classify_type_text(*text) : type_text::classify_type_text(std::nullopt);
  return Napi::String::New(info.Env(), std::string(type_text::kind_name(kind)));
}

Napi::Value is_any_like_type_texts(const Napi::CallbackInfo& info) { return kind_like(info, TypeTextKind::Any); }
Napi::Value is_big_int_like_type_texts(const Napi::CallbackInfo& info) { return kind_like(info, TypeTextKind::BigInt); }
Napi::Value is_number_like_type_texts(const Napi::CallbackInfo& info) { return kind_like(info, TypeTextKind::Number); }
Napi::Value is_string_like_type_texts(const Napi::CallbackInfo& info) { return kind_like(info, TypeTextKind::String); }
Napi::Value is_unknown_like_type_texts(const Napi::CallbackInfo& info) { return kind_like(info, TypeTextKind::Unknown); }

Napi::Value is_array_like_type_texts(const Napi::CallbackInfo& info) {
  std::vector<std::string> texts = args::string_list(info, 0, "typeTexts");
  return Napi::Boolean::New(info.Env(), type_text::is_array_like_type_texts(texts));
}

Napi::Value is_string_array_like_type_texts(const Napi::CallbackInfo& info) {
  std::vector<std::string> texts = args::string_list(info, 0, "typeTexts");
  return Napi::Boolean::New(info.Env(), type_text::is_string_array_like_type_texts(texts));
}

Napi::Value is_error_like_type_texts(const Napi::CallbackInfo& info) {
  std::vector<std::string> texts = args::string_list(info, 0, "typeTexts");
  std::vector<std::string> names = args::optional_string_list(info, 1, "propertyNames");
  return Napi::Boolean::New(info.Env(), type_text::is_error_like_type_texts(texts, names));
}

Napi::Value is_promise_like_type_texts(const Napi::CallbackInfo& info) {
  std::vector<std::string> texts = args::string_list(info, 0, "typeTexts");
  std::vector<std::string> names = args::optional_string_list(info, 1, "propertyNames");
  return Napi::Boolean::New(info.Env(), type_text::is_promise_like_type_texts(texts, names));
}

Napi::Value split_top_level_type_text(const Napi::CallbackInfo& info) {
  std::string text = args::string(info, 0, "typeText");
  std::string delimiter = args::string(info, 1, "delimiter");
  std::optional<char32_t> separator = single_character(delimiter);
  // An empty delimiter and one of several characters both arrive here as none, so one message
  // covers both.
  if (!separator) throw util::generic_failure(info.Env(), "delimiter must contain exactly one character");
  return to_string_array(info.Env(), type_text::split_top_level_type_text(text, *separator));
}

}  // namespace fenro_node::utils
