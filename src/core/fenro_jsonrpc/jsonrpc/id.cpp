/*
 * Renders request ids as JSON and as debugging text, keeping the two kinds apart in both: integer
 * 7 gives 7 and Integer(7), text "7" gives "7" and String("7").
 */
#include "fenro_jsonrpc/jsonrpc/id.h"

namespace fenro {

Json RequestId::to_json() const {
  if (is_integer()) return Json(static_cast<Json::number_integer_t>(as_integer()));
  return Json(as_string().str());
}

void append_debug_quoted(std::string& out, std::string_view s) {
  out += '"';
  for (char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      // Other control bytes pass through raw, so the quoted text isn't always valid JSON.
      default: out += c;
    }
  }
  out += '"';
}

std::string RequestId::debug_text() const {
  if (is_integer()) return "Integer(" + std::to_string(as_integer()) + ")";
  std::string out = "String(";
  append_debug_quoted(out, as_string().view());
  out += ')';
  return out;
}

}  // namespace fenro
