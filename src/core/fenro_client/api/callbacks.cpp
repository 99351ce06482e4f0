/*
 * Turns a callback request, a name plus JSON params, into a call on the host's ApiCallbacks and
 * its answer into JSON. Handlers made by build_handler go through invoke_callback, so the checks
 * and the answer shapes are the same for them as for direct callers. An answer the host declines
 * becomes JSON null, while refused requests become RPC errors.
 */
#include "fenro_client/api/callbacks.h"

#include "fenro_core/fast.h"

namespace fenro::callbacks {

namespace {
Json strings(const std::vector<std::string>& v) {
  Json out = Json::array();
  for (const std::string& s : v) out.push_back(s);
  return out;
}
}  // namespace

JsonRpcHandlerResult invoke_callback(const ApiCallbacks& cb, std::string_view name, const Json& params) {
  // The enumerators double as indexes into the on table below, so both must keep the same order.
  // None has no entry there and must be turned away before the lookup.
  enum { ReadFile, FileExists, DirectoryExists, GetAccessibleEntries, Realpath, None } which = None;
  if (name == "readFile") which = ReadFile;
  else if (name == "fileExists") which = FileExists;
  else if (name == "directoryExists") which = DirectoryExists;
  else if (name == "getAccessibleEntries") which = GetAccessibleEntries;
  else if (name == "realpath") which = Realpath;
  if (which == None) return RpcResponseError{-32601, fast::format("unsupported callback: {}", name), std::nullopt};
  // A callback the host did not enable is refused like an unknown one. Over JSON-RPC it has no
  // handler and never gets here; over MessagePack every callback message does.
  const EnabledCallbacks enabled = cb.enabled_callbacks();
  const bool on[] = {enabled.read_file, enabled.file_exists, enabled.directory_exists, enabled.get_accessible_entries,
                     enabled.realpath};
  if (!on[which]) return RpcResponseError{-32601, fast::format("unsupported callback: {}", name), std::nullopt};
  // Checked after the name and the enabled flag, so a disabled callback with bad params reports
  // -32601, not -32602.
  if (!params.is_string()) {
    return RpcResponseError{-32602, fast::format("invalid callback params for {}: expected a string path", name),
                            std::nullopt};
  }
  const std::string& path = params.get_ref<const std::string&>();
  switch (which) {
    case ReadFile: {
      auto answer = cb.read_file(path);
      // Null means no answer, whereas an object whose content is null says that the file does not
      // exist.
      if (!answer) return Json();
      Json out = Json::object();
      out["content"] = answer->content ? Json(*answer->content) : Json();
      return out;
    }
    case FileExists: {
      auto answer = cb.file_exists(path);
      // The test is for presence, not truth: a host answer of false is sent as false, and only a
      // missing answer becomes null.
      return answer ? Json(*answer) : Json();
    }
    case DirectoryExists: {
      auto answer = cb.directory_exists(path);
      return answer ? Json(*answer) : Json();
    }
    case GetAccessibleEntries: {
      auto answer = cb.get_accessible_entries(path);
      if (!answer) return Json();
      Json out = Json::object();
      out["directories"] = strings(answer->directories);
      out["files"] = strings(answer->files);
      return out;
    }
    case Realpath: {
      auto answer = cb.realpath(path);
      return answer ? Json(*answer) : Json();
    }
    case None: break;
  }
  return Json();
}

SharedJsonRpcHandler build_handler(std::shared_ptr<const ApiCallbacks> cb, std::string_view name) {
  // The handler shares ownership of the callbacks, so they live as long as it does. The name is
  // captured as a view, without a copy, so its text must outlive the handler.
  return std::make_shared<const JsonRpcHandler>(
      [cb = std::move(cb), name](const Json& params) { return invoke_callback(*cb, name, params); });
}

std::vector<std::string_view> callback_names(const ApiCallbacks& cb) {
  EnabledCallbacks e = cb.enabled_callbacks();
  std::vector<std::string_view> out;
  if (e.read_file) out.push_back("readFile");
  if (e.file_exists) out.push_back("fileExists");
  if (e.directory_exists) out.push_back("directoryExists");
  if (e.get_accessible_entries) out.push_back("getAccessibleEntries");
  if (e.realpath) out.push_back("realpath");
  return out;
}

}  // namespace fenro::callbacks
