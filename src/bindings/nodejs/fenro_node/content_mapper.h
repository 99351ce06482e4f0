#pragma once
// Encoded source files and span maps from JavaScript: the module functions "decodeSourceFile",
// "spanMapForSourceFile", "contentMappersFromConfig" and "isContentMappedSourceFile", and the
// class FenroSpanMap.
#include "fenro_client/api/content_mapper.h"
#include "fenro_node/native_class.h"
#include "fenro_node/napi.h"

namespace fenro_node {

class FenroSpanMap : public NativeClass<FenroSpanMap> {
 public:
  static constexpr ClassId kClassId = ClassId::FenroSpanMap;
  using NativeClass::NativeClass;

  static Napi::Function define(Napi::Env env, const char* name);
  // A new instance holding `map`; its original index is built on first use.
  static Napi::Object wrap(Napi::Env env, fenro::SpanMap map);

  // Members, as JavaScript sees them.
  static Napi::Value from_segments(const Napi::CallbackInfo& info);
  static Napi::Value original_to_virtual_positions(const Napi::CallbackInfo& info);
  static Napi::Value original_to_virtual_spans(const Napi::CallbackInfo& info);
  static Napi::Value segment_count(const Napi::CallbackInfo& info);
  static Napi::Value segments(const Napi::CallbackInfo& info);
  static Napi::Value virtual_to_original_position(const Napi::CallbackInfo& info);
  static Napi::Value virtual_to_original_span(const Napi::CallbackInfo& info);

 private:
  fenro::SpanMap map_;
};

namespace content_mapper {

Napi::Value decode_source_file(const Napi::CallbackInfo& info);
Napi::Value span_map_for_source_file(const Napi::CallbackInfo& info);
Napi::Value content_mappers_from_config(const Napi::CallbackInfo& info);
Napi::Value is_content_mapped_source_file(const Napi::CallbackInfo& info);

}  // namespace content_mapper
}  // namespace fenro_node
