#pragma once
// JSON-RPC request ids: a signed 64-bit integer or a text. Integer 7 and text "7" are
// different ids. A JSON null id, or none, means the message has no id.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <variant>

#include "fenro_core/record.h"
#include "fenro_core/small_string.h"

namespace fenro {

// Appends `s` in double quotes, as the debug texts write strings: quote, backslash, tab,
// carriage return and line feed escaped, every other byte as it is.
void append_debug_quoted(std::string& out, std::string_view s);

class RequestId {
 public:
  static RequestId integer(std::int64_t v) { return RequestId(v); }
  static RequestId string(SmallString v) { return RequestId(std::move(v)); }

  bool is_integer() const noexcept { return v_.index() == 0; }
  bool is_string() const noexcept { return v_.index() == 1; }
  std::int64_t as_integer() const { return std::get<0>(v_); }
  const SmallString& as_string() const { return std::get<1>(v_); }

  // The JSON form: a number or a string.
  Json to_json() const;
  // Integer(5) or String("abc").
  std::string debug_text() const;

  friend bool operator==(const RequestId& a, const RequestId& b) noexcept { return a.v_ == b.v_; }

  std::size_t hash() const noexcept {
    if (is_integer()) return std::hash<std::int64_t>{}(as_integer()) * 2;
    return std::hash<std::string_view>{}(as_string().view()) * 2 + 1;
  }

 private:
  explicit RequestId(std::int64_t v) : v_(v) {}
  explicit RequestId(SmallString v) : v_(std::move(v)) {}
  std::variant<std::int64_t, SmallString> v_;
};

}  // namespace fenro

template <>
struct std::hash<fenro::RequestId> {
  std::size_t operator()(const fenro::RequestId& id) const noexcept { return id.hash(); }
};

namespace fenro::record {
// An integer in the signed 64-bit range or a string; anything else (1.0, true, 2^63, ...)
// is "data did not match any variant of untagged enum RequestId".
template <>
struct Codec<RequestId> {
  static Result<RequestId> from_value(Json&& v) {
    if (v.is_number_integer() && !v.is_number_unsigned()) return RequestId::integer(v.get<std::int64_t>());
    if (v.is_number_unsigned() && v.get<std::uint64_t>() <= static_cast<std::uint64_t>(INT64_MAX)) {
      return RequestId::integer(static_cast<std::int64_t>(v.get<std::uint64_t>()));
    }
    if (v.is_string()) return RequestId::string(SmallString(v.get_ref<const std::string&>()));
    return no_variant_matched("RequestId");
  }
  static Json to_value(const RequestId& id) { return id.to_json(); }
};
}  // namespace fenro::record
