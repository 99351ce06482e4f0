#include "fenro_jsonrpc/jsonrpc/id.h"

namespace fenro {

Json RequestId::to_json() const {
  if (is_integer()) return Json(static_cast<Json::number_integer_t>(as_integer()));
  return Json(as_string().str());
}

std::string RequestId::debug_text() const {
  if (is_integer()) return "Integer(" + std::to_string(as_integer()) + ")";
  std::string out = "String(\"";
  for (char c : as_string().view()) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      default: out += c;
    }
  }
  out += "\")";
  return out;
}

}  // namespace fenro
