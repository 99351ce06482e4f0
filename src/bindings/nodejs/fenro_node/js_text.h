#pragma once
// Results handed to JavaScript as JSON text: the engine's own JSON.parse builds objects far
// faster than Node-API can property by property. The text says exactly what util::to_js makes
// of the value: the same keys in the same (ascending) order, integers as numbers except
// unsigned ones above 2^63-1 (strings of their digits), floats as the shortest text that reads
// back as the same double, strings as they are. A value that no JSON text can carry (a float
// that is not finite, a string that is not UTF-8) or whose text is too long for one string
// keeps the JSON value instead, for util::to_js.
//
//   js_text::JsResult r = js_text::of(type_response);   // any thread
//   return js_text::to_js(env, std::move(r));           // the JavaScript thread
//
// Records are written field by field from their field tables, the way record::to_value writes
// them; every other type with a record codec is written from its to_value.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "fenro_client/api/handles.h"
#include "fenro_core/record.h"
#include "fenro_core/rpc.h"
#include "fenro_node/napi.h"

namespace fenro_node::js_text {

struct JsResult {
  std::string text;                  // JSON text, unless `value` holds the value
  bool one_byte = true;              // the text is ASCII: made as a one-byte string, undecoded
  std::optional<fenro::Json> value;  // a value for util::to_js instead of text
};

class Writer {
 public:
  Writer() { out_.reserve(256); }

  void raw(char c) { out_.push_back(c); }
  void null() { out_ += "null"; }
  void boolean(bool b) { out_ += b ? "true" : "false"; }
  void unsigned_integer(std::uint64_t u);
  void signed_integer(std::int64_t i);
  void floating(double d);
  void string(std::string_view s);
  // `key` then the colon.
  void key(std::string_view key) {
    string(key);
    out_.push_back(':');
  }
  // The same for a key known to need no escape (see plain_key).
  void plain_key(std::string_view key) {
    out_.push_back('"');
    out_.append(key);
    out_ += "\":";
  }
  void json(const fenro::Json& value);

  // The text cannot say what the conversion would make.
  bool failed() const noexcept { return failed_; }
  bool one_byte() const noexcept { return one_byte_; }
  std::string take() { return std::move(out_); }
  std::size_t size() const noexcept { return out_.size(); }

 private:
  std::string out_;
  bool failed_ = false;
  bool one_byte_ = true;
};

// The longest text handed over as one string; a longer one keeps the value.
inline constexpr std::size_t kMaxText = std::size_t{1} << 28;

namespace detail {

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};
template <class T>
struct IsTextMap : std::false_type {};
template <class T>
struct IsTextMap<std::map<std::string, T>> : std::true_type {};
template <class T>
struct IsHandle : std::false_type {};
template <class Tag>
struct IsHandle<fenro::handles::Handle<Tag>> : std::true_type {};

template <class T>
inline constexpr std::size_t kFieldCount = std::tuple_size_v<std::remove_cvref_t<decltype(T::kFields)>>;

// The indices of a record's fields in ascending order of their keys: the order of the keys of
// the object record::to_value makes.
template <class T>
constexpr std::array<std::size_t, kFieldCount<T>> field_order() {
  constexpr std::size_t n = kFieldCount<T>;
  std::array<std::string_view, n> keys{};
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    ((keys[I] = std::get<I>(T::kFields).key), ...);
  }(std::make_index_sequence<n>{});
  std::array<std::size_t, n> order{};
  for (std::size_t i = 0; i < n; ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
  return order;
}

// A key of printable ASCII without a quote or a backslash: written as it is.
constexpr bool plain_key(std::string_view key) {
  for (char c : key) {
    if (c == '"' || c == '\\' || c < 0x20 || c > 0x7E) return false;
  }
  return true;
}

template <class T>
constexpr bool unique_keys() {
  constexpr auto order = field_order<T>();
  for (std::size_t i = 1; i < order.size(); ++i) {
    std::string_view a, b;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      ((I == order[i - 1] ? (a = std::get<I>(T::kFields).key, 0) : 0), ...);
      ((I == order[i] ? (b = std::get<I>(T::kFields).key, 0) : 0), ...);
    }(std::make_index_sequence<kFieldCount<T>>{});
    if (a == b) return false;
  }
  return true;
}

}  // namespace detail

template <class T>
void write(Writer& w, const T& value);

template <std::size_t I, class T>
void write_field(Writer& w, const T& value, bool& first) {
  const auto& f = std::get<I>(T::kFields);
  using M = typename std::remove_cvref_t<decltype(f)>::member_type;
  const M& m = value.*(f.member);
  if constexpr (detail::IsOptional<M>::value) {
    if ((f.kind == fenro::record::FieldKind::Optional || f.kind == fenro::record::FieldKind::OptionalWithDefault) &&
        !m.has_value()) {
      return;
    }
  }
  if (f.omit_empty && fenro::record::detail::is_empty_member(m)) return;
  if (!first) w.raw(',');
  first = false;
  if constexpr (detail::plain_key(std::get<I>(T::kFields).key)) {
    w.plain_key(f.key);
  } else {
    w.key(f.key);
  }
  write(w, m);
}

template <class T>
void write_record(Writer& w, const T& value) {
  static_assert(detail::unique_keys<T>(), "a record's keys are distinct");
  static constexpr auto order = detail::field_order<T>();
  w.raw('{');
  bool first = true;
  [&]<std::size_t... K>(std::index_sequence<K...>) {
    (write_field<order[K]>(w, value, first), ...);
  }(std::make_index_sequence<order.size()>{});
  w.raw('}');
}

template <class T>
void write(Writer& w, const T& value) {
  if constexpr (std::is_same_v<T, fenro::Json>) {
    w.json(value);
  } else if constexpr (std::is_same_v<T, std::string>) {
    w.string(value);
  } else if constexpr (std::is_same_v<T, fenro::SmallString>) {
    w.string(value.view());
  } else if constexpr (std::is_same_v<T, bool>) {
    w.boolean(value);
  } else if constexpr (std::is_same_v<T, std::uint32_t> || std::is_same_v<T, std::uint64_t>) {
    w.unsigned_integer(value);
  } else if constexpr (std::is_same_v<T, std::int32_t> || std::is_same_v<T, std::int64_t>) {
    w.signed_integer(value);
  } else if constexpr (std::is_same_v<T, double>) {
    w.floating(value);
  } else if constexpr (detail::IsOptional<T>::value) {
    if (value) {
      write(w, *value);
    } else {
      w.null();
    }
  } else if constexpr (detail::IsVector<T>::value) {
    w.raw('[');
    for (std::size_t i = 0; i < value.size(); ++i) {
      if (i) w.raw(',');
      write(w, value[i]);
    }
    w.raw(']');
  } else if constexpr (detail::IsTextMap<T>::value) {
    w.raw('{');
    bool first = true;
    for (const auto& [k, e] : value) {
      if (!first) w.raw(',');
      first = false;
      w.key(k);
      write(w, e);
    }
    w.raw('}');
  } else if constexpr (detail::IsHandle<T>::value) {
    w.string(value.text());
  } else if constexpr (requires { fenro::record::Codec<T>::kFromFields; }) {
    write_record(w, value);
  } else {
    w.json(fenro::record::Codec<T>::to_value(value));
  }
}

// The result for JavaScript of any value with a record codec (records, lists, JSON values...).
template <class T>
JsResult of(const T& value) {
  Writer w;
  write(w, value);
  JsResult r;
  if (w.failed() || w.size() > kMaxText) {
    r.value = fenro::record::Codec<T>::to_value(value);
  } else {
    r.one_byte = w.one_byte();
    r.text = w.take();
  }
  return r;
}

// Takes JSON.parse from the environment's global object; called once when the module loads, so
// that a later replacement of JSON.parse by JavaScript code never sees our texts.
void capture_parse(Napi::Env env);

// The JavaScript value of a result: JSON.parse of its text, or util::to_js of its value.
Napi::Value to_js(Napi::Env env, JsResult&& result);

}  // namespace fenro_node::js_text
