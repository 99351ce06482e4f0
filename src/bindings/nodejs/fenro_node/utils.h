#pragma once
// The type-text functions of the module: thin layers that convert their JavaScript arguments,
// run the type-text analysis of fenro_core and convert the answer back.
#include "fenro_node/napi.h"

namespace fenro_node::utils {

// "splitTypeText"(text): the top-level union and intersection parts.
Napi::Value split_type_text(const Napi::CallbackInfo& info);
// "classifyTypeText"(text | undefined | null): the category name.
Napi::Value classify_type_text(const Napi::CallbackInfo& info);
// "isAnyLikeTypeTexts"(texts) and the other like-tests by category.
Napi::Value is_any_like_type_texts(const Napi::CallbackInfo& info);
Napi::Value is_big_int_like_type_texts(const Napi::CallbackInfo& info);
Napi::Value is_number_like_type_texts(const Napi::CallbackInfo& info);
Napi::Value is_string_like_type_texts(const Napi::CallbackInfo& info);
Napi::Value is_unknown_like_type_texts(const Napi::CallbackInfo& info);
// "isArrayLikeTypeTexts"(texts), "isStringArrayLikeTypeTexts"(texts).
Napi::Value is_array_like_type_texts(const Napi::CallbackInfo& info);
Napi::Value is_string_array_like_type_texts(const Napi::CallbackInfo& info);
// "isErrorLikeTypeTexts"(texts, propertyNames?), "isPromiseLikeTypeTexts"(texts, propertyNames?).
Napi::Value is_error_like_type_texts(const Napi::CallbackInfo& info);
Napi::Value is_promise_like_type_texts(const Napi::CallbackInfo& info);
// "splitTopLevelTypeText"(text, delimiter): the delimiter is exactly one character.
Napi::Value split_top_level_type_text(const Napi::CallbackInfo& info);

}  // namespace fenro_node::utils
