/*
 * Gives JavaScript access to span maps and to the content mapping data of encoded source files. A
 * span map instance comes either from a list of segments or from the mapping found in a file's
 * bytes; both ways end in wrap, which moves the map into a new object. The lookups read their
 * arguments, take the map from the receiver and convert the library's answer to a JavaScript
 * value. The module functions keep no state: those that take bytes decode them anew on each call.
 */
#include "fenro_node/content_mapper.h"

#include <utility>
#include <vector>

#include "fenro_client/api/source_file.h"
#include "fenro_node/args.h"
#include "fenro_node/util.h"

namespace fenro_node {

using fenro::EncodedSourceFile;
using fenro::Json;
using fenro::SpanMap;

// ---- FenroSpanMap ----

Napi::Function FenroSpanMap::define(Napi::Env env, const char* name) {
  return DefineClass(env, name,
                     {
                         static_method<&FenroSpanMap::from_segments>("fromSegments"),
                         method<&FenroSpanMap::original_to_virtual_positions>("originalToVirtualPositions"),
                         method<&FenroSpanMap::original_to_virtual_spans>("originalToVirtualSpans"),
                         getter<&FenroSpanMap::segment_count>("segmentCount"),
                         getter<&FenroSpanMap::segments>("segments"),
                         method<&FenroSpanMap::virtual_to_original_position>("virtualToOriginalPosition"),
                         method<&FenroSpanMap::virtual_to_original_span>("virtualToOriginalSpan"),
                     });
}

// The callback fills the new instance before the object is handed out, so script does not get to
// see it with an empty map in place of the given one.
Napi::Object FenroSpanMap::wrap(Napi::Env env, SpanMap map) {
  return make(env, [&](FenroSpanMap& self) { self.map_ = std::move(map); });
}

Napi::Value FenroSpanMap::from_segments(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  // Two steps can fail here, reading the JavaScript value as JSON and building a map from it. Both
  // come before wrap, so no instance is made for a refused value.
  SpanMap map = util::unwrap(env, fenro::content_mapper::span_map_from_value(util::to_json(env, info[0])));
  return wrap(env, std::move(map));
}

Napi::Value FenroSpanMap::segments(const Napi::CallbackInfo& info) {
  return util::to_value(info.Env(), receiver(info).map_);
}

Napi::Value FenroSpanMap::segment_count(const Napi::CallbackInfo& info) {
  // A JavaScript number is a double, which holds whole numbers exactly up to 2^53.
  return Napi::Number::New(info.Env(), static_cast<double>(receiver(info).map_.size()));
}

Napi::Value FenroSpanMap::virtual_to_original_position(const Napi::CallbackInfo& info) {
  std::uint32_t position = args::u32(info, 0, "position");
  // A mask left out is passed on as none, and the library function decides what that means. The
  // lookups from original to virtual below fill in the default themselves.
  auto mask = args::optional_u32(info, 1, "mask");
  const SpanMap& map = receiver(info).map_;
  return util::to_value(info.Env(), fenro::content_mapper::virtual_to_original_position(map, position, mask));
}

Napi::Value FenroSpanMap::virtual_to_original_span(const Napi::CallbackInfo& info) {
  std::uint32_t start = args::u32(info, 0, "start");
  std::uint32_t end = args::u32(info, 1, "end");
  auto mask = args::optional_u32(info, 2, "mask");
  const SpanMap& map = receiver(info).map_;
  return util::to_value(info.Env(), fenro::content_mapper::virtual_to_original_span(map, start, end, mask));
}

Napi::Value FenroSpanMap::original_to_virtual_positions(const Napi::CallbackInfo& info) {
  std::uint32_t position = args::u32(info, 0, "position");
  // Without a mask all features are asked for. A mask of 0 is a given value and stays 0, since
  // value_or replaces only an absent one.
  std::uint32_t mask = args::optional_u32(info, 1, "mask").value_or(fenro::kAllFeatures);
  const SpanMap& map = receiver(info).map_;
  return util::to_value(info.Env(), map.original_to_virtual_positions(position, mask));
}

Napi::Value FenroSpanMap::original_to_virtual_spans(const Napi::CallbackInfo& info) {
  std::uint32_t start = args::u32(info, 0, "start");
  std::uint32_t end = args::u32(info, 1, "end");
  std::uint32_t mask = args::optional_u32(info, 2, "mask").value_or(fenro::kAllFeatures);
  const SpanMap& map = receiver(info).map_;
  return util::to_value(info.Env(), map.original_to_virtual_spans(start, end, mask));
}

// ---- Module functions ----

namespace content_mapper {

Napi::Value decode_source_file(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  EncodedSourceFile file = util::unwrap(env, EncodedSourceFile::decode(args::bytes(info, 0, "bytes")));
  return util::to_value(env, file);
}

Napi::Value span_map_for_source_file(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  EncodedSourceFile file = util::unwrap(env, EncodedSourceFile::decode(args::bytes(info, 0, "bytes")));
  // A file that decodes well but has no content mapping gives null, while bytes that do not decode
  // are an error.
  if (!file.content_mapping) return env.Null();
  // The decoded file is a local that ends here, so its map can be moved out instead of copied.
  return FenroSpanMap::wrap(env, std::move(file.content_mapping->span_map));
}

Napi::Value is_content_mapped_source_file(const Napi::CallbackInfo& info) {
  auto file = EncodedSourceFile::decode(args::bytes(info, 0, "bytes"));
  // Bytes that do not decode answer false instead of throwing, but an argument that is no
  // Uint8Array is still refused by the reader. The ok() test has to stand first, because the
  // mapping may be read only from a decoded file.
  return Napi::Boolean::New(info.Env(), file.ok() && file->content_mapping.has_value());
}

Napi::Value content_mappers_from_config(const Napi::CallbackInfo& info) {
  Json config = util::to_json(info.Env(), info[0]);
  // A configuration as the server returns it carries the file's own JSON under "raw".
  const Json* source = &config;
  if (config.is_object()) {
    auto raw = config.find("raw");
    // The presence of the key decides, not its value: {"raw": null} selects the null, and an
    // object without "raw" is read as the configuration itself.
    if (raw != config.end()) source = &*raw;
  }
  return util::to_value(info.Env(), fenro::ContentMapperDefinition::from_raw_config(*source));
}

}  // namespace content_mapper
}  // namespace fenro_node
