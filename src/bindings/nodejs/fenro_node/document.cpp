/*
 * Wraps a virtual text document in a JavaScript class, so that script can create one, read it and
 * change its text. The two static makers build a URI from their arguments and share one creation
 * step, which parses the URI and stores the document in a new instance. The getters and the state
 * object read from that stored document. Both ways of editing go through the document's own
 * apply_changes, so a full replacement follows the same path as a list of changes.
 */
#include "fenro_node/document.h"

#include <string>
#include <utility>
#include <vector>

#include "fenro_core/record.h"
#include "fenro_node/args.h"
#include "fenro_node/util.h"

namespace fenro_node {

namespace lsp = fenro::lsp;
namespace virtual_document = fenro::lsp::virtual_document;
using fenro::Json;

namespace {

// The document state object: "languageId", "text", "uri", "version".
struct DocumentState {
  // The state method fills this struct by position, so the order of the members matters. Three of
  // them are strings, and swapping two would still compile but put the values under the wrong
  // keys.
  std::string language_id;
  std::string text;
  std::string uri;
  std::int32_t version = 0;
  static constexpr std::string_view kName = "DocumentState";
  static constexpr auto kFields = std::make_tuple(
      fenro::record::required("languageId", &DocumentState::language_id), fenro::record::required("text", &DocumentState::text),
      fenro::record::required("uri", &DocumentState::uri), fenro::record::required("version", &DocumentState::version));
};

}  // namespace

Napi::Function FenroVirtualDocument::define(Napi::Env env, const char* name) {
  return DefineClass(env, name,
                     {
                         method<&FenroVirtualDocument::apply_changes>("applyChanges"),
                         static_method<&FenroVirtualDocument::in_memory>("inMemory"),
                         getter<&FenroVirtualDocument::language_id>("languageId"),
                         method<&FenroVirtualDocument::replace>("replace"),
                         method<&FenroVirtualDocument::state>("state"),
                         getter<&FenroVirtualDocument::text>("text"),
                         static_method<&FenroVirtualDocument::untitled>("untitled"),
                         getter<&FenroVirtualDocument::uri>("uri"),
                         getter<&FenroVirtualDocument::version>("version"),
                     });
}

Napi::Value FenroVirtualDocument::create(Napi::Env env, const std::string& uri, const std::string& language_id,
                                         const std::string& text) {
  // The URI is parsed before an instance exists, so a refused one ends the call with an error and
  // leaves no half-built object.
  lsp::VirtualDocument doc = util::unwrap(env, lsp::VirtualDocument::parse_uri(uri, language_id, text));
  // The other members dereference document_ without testing it and rely on this step. Any new way
  // of making an instance has to fill it as well.
  return make(env, [&](FenroVirtualDocument& self) { self.document_.emplace(std::move(doc)); });
}

Napi::Value FenroVirtualDocument::untitled(const Napi::CallbackInfo& info) {
  std::string path = args::string(info, 0, "path");
  std::string language_id = args::string(info, 1, "languageId");
  std::string text = args::string(info, 2, "text");
  // Only the path is normalized; the language id and the text go on as given.
  return create(info.Env(), "untitled:" + virtual_document::normalize_virtual_path(path), language_id, text);
}

Napi::Value FenroVirtualDocument::in_memory(const Napi::CallbackInfo& info) {
  std::string key = args::string(info, 0, "key");
  std::string path = args::string(info, 1, "path");
  std::string language_id = args::string(info, 2, "languageId");
  std::string text = args::string(info, 3, "text");
  // Nothing is put between the key and the normalized path, so the separator has to come from the
  // path itself. The key is used as given, and the whole is checked only when create parses it.
  return create(info.Env(), "fenro://" + key + virtual_document::normalize_virtual_path(path), language_id, text);
}

Napi::Value FenroVirtualDocument::uri(const Napi::CallbackInfo& info) {
  return Napi::String::New(info.Env(), receiver(info).document_->uri());
}

Napi::Value FenroVirtualDocument::text(const Napi::CallbackInfo& info) {
  // Each read copies the current text into a new JavaScript string, so a string read earlier does
  // not change with later edits, and reading a large document repeatedly has its cost.
  return Napi::String::New(info.Env(), receiver(info).document_->text());
}

Napi::Value FenroVirtualDocument::language_id(const Napi::CallbackInfo& info) {
  return Napi::String::New(info.Env(), receiver(info).document_->language_id());
}

Napi::Value FenroVirtualDocument::version(const Napi::CallbackInfo& info) {
  return Napi::Number::New(info.Env(), receiver(info).document_->version());
}

Napi::Value FenroVirtualDocument::state(const Napi::CallbackInfo& info) {
  const lsp::VirtualDocument& d = *receiver(info).document_;
  // The struct holds copies, so the object returned is a picture of this moment and does not
  // follow later changes.
  return util::to_value(info.Env(), DocumentState{d.language_id(), d.text(), d.uri(), d.version()});
}

Napi::Value FenroVirtualDocument::replace(const Napi::CallbackInfo& info) {
  std::string text = args::string(info, 0, "text");
  lsp::VirtualDocument& d = *receiver(info).document_;
  // One change with only its text set. In the Language Server Protocol a change without a range
  // stands for the whole document.
  std::vector<lsp::VirtualChange> change(1);
  change[0].text = std::move(text);
  // The result of the edit is dropped and script gets undefined, but unwrap is still needed to
  // report a failure.
  util::unwrap(info.Env(), d.apply_changes(change));
  return info.Env().Undefined();
}

Napi::Value FenroVirtualDocument::apply_changes(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  Json value = util::to_json(env, info[0]);
  lsp::VirtualDocument& d = *receiver(info).document_;
  // The whole list is decoded before the document is touched, so a malformed entry anywhere in it
  // leaves the text as it was.
  auto changes = util::unwrap(env, fenro::record::from_value<std::vector<lsp::VirtualChange>>(std::move(value)));
  // The inner unwrap reports a failed edit; on success its value goes back to script, unlike in
  // replace.
  return util::to_value(env, util::unwrap(env, d.apply_changes(changes)));
}

}  // namespace fenro_node
