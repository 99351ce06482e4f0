/*
 * Builds the error texts for values that do not fit a record or field type. The invalid_type and
 * invalid_value helpers word the found value through unexpected, and every helper wraps its
 * finished message with json_error. No position is added here; the text-reading paths in record.h
 * do that with the reader's locate or error.
 */
#include "fenro_core/record.h"

#include <charconv>
#include <cstdio>

namespace fenro::record {

namespace {

// The shortest text that reads back as the same number, with ".0" when it looks like an integer.
std::string float_text(double d) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, d);
  std::string s(buf, r.ptr);
  // Text with a point, an exponent or letters stays as it is: 2.0 prints as "2" and becomes "2.0",
  // while 1e+30 is left alone.
  if (s.find_first_not_of("-0123456789") == std::string::npos) s += ".0";
  return s;
}

// The text between double quotes, with quotes, backslashes and control characters escaped.
std::string quote_text(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('"');
  for (char ch : text) {
    // Where char is signed, bytes from 0x80 up would be negative and pass the c < 0x20 test; as
    // unsigned they are copied unchanged, which keeps UTF-8 sequences whole.
    auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char buf[12];
          std::snprintf(buf, sizeof buf, "\\u{%x}", c);
          out += buf;
        } else {
          out.push_back(ch);
        }
    }
  }
  out.push_back('"');
  return out;
}

FenroError json_error(std::string message) { return FenroError::json(std::move(message)); }

}  // namespace

std::string unexpected(const Json& found) {
  switch (found.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return found.get<bool>() ? "boolean `true`" : "boolean `false`";
    // Kept apart from the signed case because a value above the int64 maximum would read back
    // negative there.
    case Json::value_t::number_unsigned: return "integer `" + std::to_string(found.get<std::uint64_t>()) + "`";
    case Json::value_t::number_integer: return "integer `" + std::to_string(found.get<std::int64_t>()) + "`";
    case Json::value_t::number_float: return "floating point `" + float_text(found.get<double>()) + "`";
    case Json::value_t::string: return "string " + quote_text(found.get_ref<const std::string&>());
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    case Json::value_t::binary: return "byte array";
    case Json::value_t::discarded: return "unit value";
  }
  return "unit value";
}

// Call this before moving from the value, since a moved-from Json would be worded as "null".
FenroError invalid_type(const Json& found, std::string_view expected) {
  return json_error("invalid type: " + unexpected(found) + ", expected " + std::string(expected));
}

FenroError invalid_value(const Json& found, std::string_view expected) {
  return json_error("invalid value: " + unexpected(found) + ", expected " + std::string(expected));
}

FenroError invalid_length(std::size_t length, std::string_view expected) {
  return json_error("invalid length " + std::to_string(length) + ", expected " + std::string(expected));
}

FenroError missing_field(std::string_view key) { return json_error("missing field `" + std::string(key) + "`"); }

// The object text reader takes only the message from this error and raises it again with the
// reader's position.
FenroError duplicate_field(std::string_view key) { return json_error("duplicate field `" + std::string(key) + "`"); }

FenroError no_variant_matched(std::string_view enum_name) {
  return json_error("data did not match any variant of untagged enum " + std::string(enum_name));
}

}  // namespace fenro::record
