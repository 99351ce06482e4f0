#pragma once
// Reading and writing of records: plain structs that cross the wire and the JavaScript boundary
// as JSON. The rules live here once; a record only declares its fields.
//
//   struct UnsafeTypeFlowInput {
//     std::vector<std::string> source_type_texts;
//     std::vector<std::string> target_type_texts;
//     static constexpr std::string_view kName = "UnsafeTypeFlowInput";
//     static constexpr auto kFields = std::make_tuple(
//         record::required("sourceTypeTexts", &UnsafeTypeFlowInput::source_type_texts),
//         record::defaulted("targetTypeTexts", &UnsafeTypeFlowInput::target_type_texts));
//   };
//
//   FENRO_TRY(auto in, record::from_value<UnsafeTypeFlowInput>(std::move(json_value)));
//   FENRO_TRY(auto reply, record::from_text<TypeResponse>(payload));   // errors carry line/column
//   Json params = record::to_value(request);                           // keys in ascending order
//
// Fields, in declaration order (the order of the array form):
//   required(key, &R::m)               absent: "missing field `key`"; null: type error of m's type
//   optional(key, &R::m)               m is std::optional<U>; absent or null: std::nullopt
//   optional_with_default(key, &R::m)  as optional, and a missing trailing array element is absent
//                                      instead of an "invalid length" error
//   defaulted(key, &R::m)              absent: M{} (empty list or map, false, 0); null: type error
//   defaulted(key, &R::m, d)           absent: M(d), or d() when d is a captureless lambda
// Writer options: `.omit_if_empty()` on a field leaves an empty list or map out of the written
// object. Absent optional fields are always left out, never written as null.
//
// Optional record statics:
//   static constexpr std::string_view kExpecting = "struct variant FileChanges::InvalidateAll";
//       replaces "struct <kName>" in error texts;
//   static constexpr bool kObjectOnly = true;   the array form does not match (variants with keys).
//
// Reading rules: unknown keys are skipped (in text they must still be well-formed JSON); in text a
// known key seen twice fails with "duplicate field `key`"; an object is settled in declaration
// order after its last key; an array is read by position ("invalid length i, expected struct R
// with N elements" when it ends before a field without default, "invalid length n, expected
// fewer elements in array" for a value with too many elements, "trailing characters" for text);
// anything else fails with "invalid type: <found>, expected struct R". A failed read yields no
// partial record.
//
// ---- Field types: record::Codec<T> ----
// Provided: std::string, SmallString, bool, std::uint32_t, std::int32_t, std::uint64_t,
// std::int64_t, double, Json (any JSON; as std::optional<Json> null reads as absent),
// std::optional<T> (null reads as std::nullopt, std::nullopt writes null), std::vector<T>,
// std::map<std::string, T> (in text a repeated key keeps its last value), std::map<K, T> for a
// key type with a MapKey<K> (below), and every record.
//
// A new field type specialises Codec in namespace fenro::record:
//
//   template <>
//   struct Codec<SnapshotHandle> {
//     static constexpr std::string_view kExpecting = "a string or non-negative integer handle";
//     static Result<SnapshotHandle> from_value(Json&& v) {           // required
//       if (v.is_string()) return SnapshotHandle{std::move(v.get_ref<std::string&>())};
//       if (v.is_number_unsigned()) return SnapshotHandle{std::to_string(v.get<std::uint64_t>())};
//       if (v.is_number_integer() && v.get<std::int64_t>() < 0) return invalid_value(v, kExpecting);
//       ...
//       return invalid_type(v, kExpecting);
//     }
//     static Json to_value(const SnapshotHandle& h) { return Json(h.text); }   // required
//     // Optional, for speed: read straight from text. Without it the text path reads the
//     // value with json::Reader::read_value, calls from_value and adds the position.
//     static Result<SnapshotHandle> from_text(json::Reader& r) {
//       if (r.peek() == '"') { std::string s; FENRO_TRY_STATUS(r.read_string(s)); return ...; }
//       return record::from_text_via_value<SnapshotHandle>(r);
//     }
//   };
//
// Errors are made with the helpers below (invalid_type, invalid_value, ...), which word the found
// value as the system does ("integer `-1`", "string \"x\"", "sequence", ...). In from_text,
// make an error with r.error(...) or pass a value error through r.locate(...) so it carries the
// position.
//
// Alternatives without a tag ("data did not match any variant of untagged enum X"):
//
//   template <>
//   struct Codec<DocumentIdentifier> {
//     static Result<DocumentIdentifier> from_value(Json&& v) {
//       return untagged_from_value<DocumentIdentifier, std::string, DocumentUri>(
//           std::move(v), "DocumentIdentifier");   // forms tried in this order
//     }
//     static Json to_value(const DocumentIdentifier& d) { ... }
//   };
//
// Each alternative is read with its own Codec from a copy of the value and converted to the
// result type; the single forms' errors are dropped. untagged_from_text does the same for text.
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "fenro_core/error.h"
#include "fenro_core/json.h"
#include "fenro_core/rpc.h"
#include "fenro_core/small_string.h"

namespace fenro::record {

// ---- Error texts ----

// How a found value is worded: "null", "boolean `true`", "integer `-1`", "floating point `1.5`",
// "string \"a\\\"b\"", "sequence", "map".
std::string unexpected(const Json& found);
FenroError invalid_type(const Json& found, std::string_view expected);
FenroError invalid_value(const Json& found, std::string_view expected);
FenroError invalid_length(std::size_t length, std::string_view expected);
FenroError missing_field(std::string_view key);
FenroError duplicate_field(std::string_view key);
FenroError no_variant_matched(std::string_view enum_name);

// ---- Field declarations ----

enum class FieldKind : std::uint8_t { Required, Optional, OptionalWithDefault, Defaulted };

struct NoDefault {};

template <class R, class M, class D = NoDefault>
struct Field {
  using record_type = R;
  using member_type = M;
  std::string_view key;
  M R::*member;
  FieldKind kind;
  D default_value{};
  bool omit_empty = false;

  // The writer leaves the field out when its list or map is empty.
  constexpr Field omit_if_empty() const {
    Field f = *this;
    f.omit_empty = true;
    return f;
  }
  M make_default() const {
    if constexpr (std::is_same_v<D, NoDefault>) {
      return M{};
    } else if constexpr (std::is_invocable_v<const D&>) {
      return M(default_value());
    } else {
      return M(default_value);
    }
  }
};

template <class R, class M>
constexpr Field<R, M> required(std::string_view key, M R::*member) {
  return {key, member, FieldKind::Required};
}
template <class R, class U>
constexpr Field<R, std::optional<U>> optional(std::string_view key, std::optional<U> R::*member) {
  return {key, member, FieldKind::Optional};
}
template <class R, class U>
constexpr Field<R, std::optional<U>> optional_with_default(std::string_view key, std::optional<U> R::*member) {
  return {key, member, FieldKind::OptionalWithDefault};
}
template <class R, class M>
constexpr Field<R, M> defaulted(std::string_view key, M R::*member) {
  return {key, member, FieldKind::Defaulted};
}
template <class R, class M, class D>
constexpr Field<R, M, D> defaulted(std::string_view key, M R::*member, D default_value) {
  return {key, member, FieldKind::Defaulted, default_value};
}

template <class T>
concept Record = requires {
  { T::kName } -> std::convertible_to<std::string_view>;
  T::kFields;
};

// "struct <kName>", or the record's kExpecting.
template <Record T>
std::string expecting() {
  if constexpr (requires { T::kExpecting; }) {
    return std::string(T::kExpecting);
  } else {
    return "struct " + std::string(T::kName);
  }
}

// ---- The customization point ----

template <class T>
struct Codec;

namespace detail {
template <class T>
concept HasFromText = requires(json::Reader& r) {
  { Codec<T>::from_text(r) } -> std::same_as<Result<T>>;
};
}  // namespace detail

// The text path of a Codec without its own from_text: reads the value, then from_value.
template <class T>
Result<T> from_text_via_value(json::Reader& r) {
  FENRO_TRY(Json v, r.read_value());
  Result<T> out = Codec<T>::from_value(std::move(v));
  if (!out.ok()) return r.locate(std::move(out).error());
  return out;
}

// Reads one T at the reader's position.
template <class T>
Result<T> read_text(json::Reader& r) {
  if constexpr (detail::HasFromText<T>) {
    return Codec<T>::from_text(r);
  } else {
    return from_text_via_value<T>(r);
  }
}

// ---- Operations ----

template <class T>
Result<T> from_value(Json&& value) {
  return Codec<T>::from_value(std::move(value));
}
template <class T>
Result<T> from_value(const Json& value) {
  return Codec<T>::from_value(Json(value));
}

// Reads exactly one T from JSON text, optionally surrounded by whitespace.
template <class T>
Result<T> from_text(std::string_view text) {
  json::Reader r(text);
  FENRO_TRY(T out, read_text<T>(r));
  FENRO_TRY_STATUS(r.finish());
  return out;
}

template <class T>
Json to_value(const T& value) {
  return Codec<T>::to_value(value);
}

// Tries the alternatives in order on copies of `value`; the first that reads wins.
template <class T, class... Alts>
Result<T> untagged_from_value(Json&& value, std::string_view enum_name) {
  std::optional<T> out;
  auto attempt = [&]<class A>() {
    if (out) return;
    Result<A> r = Codec<A>::from_value(Json(value));
    if (r.ok()) out.emplace(T(std::move(r).value()));
  };
  (attempt.template operator()<Alts>(), ...);
  if (!out) return no_variant_matched(enum_name);
  return std::move(*out);
}
template <class T, class... Alts>
Result<T> untagged_from_text(json::Reader& r, std::string_view enum_name) {
  FENRO_TRY(Json v, r.read_value());
  Result<T> out = untagged_from_value<T, Alts...>(std::move(v), enum_name);
  if (!out.ok()) return r.locate(std::move(out).error());
  return out;
}

// ---- Codecs of plain types ----

template <>
struct Codec<std::string> {
  static constexpr std::string_view kExpecting = "a string";
  static Result<std::string> from_value(Json&& v) {
    if (!v.is_string()) return invalid_type(v, kExpecting);
    return std::move(v.get_ref<std::string&>());
  }
  static Result<std::string> from_text(json::Reader& r) {
    if (r.peek() != '"') return from_text_via_value<std::string>(r);
    std::string s;
    FENRO_TRY_STATUS(r.read_string(s));
    return s;
  }
  static Json to_value(const std::string& s) { return Json(s); }
};

template <>
struct Codec<SmallString> {
  static Result<SmallString> from_value(Json&& v) {
    if (!v.is_string()) return invalid_type(v, Codec<std::string>::kExpecting);
    return SmallString(v.get_ref<const std::string&>());
  }
  static Result<SmallString> from_text(json::Reader& r) {
    if (r.peek() != '"') return from_text_via_value<SmallString>(r);
    std::string s;
    FENRO_TRY_STATUS(r.read_string(s));
    return SmallString(s);
  }
  static Json to_value(const SmallString& s) { return Json(std::string(s.view())); }
};

template <>
struct Codec<bool> {
  static constexpr std::string_view kExpecting = "a boolean";
  static Result<bool> from_value(Json&& v) {
    if (!v.is_boolean()) return invalid_type(v, kExpecting);
    return v.get<bool>();
  }
  static Json to_value(bool b) { return Json(b); }
};

namespace detail {
template <class I>
constexpr std::string_view integer_name() {
  if constexpr (std::is_same_v<I, std::uint32_t>) return "u32";
  if constexpr (std::is_same_v<I, std::int32_t>) return "i32";
  if constexpr (std::is_same_v<I, std::uint64_t>) return "u64";
  if constexpr (std::is_same_v<I, std::int64_t>) return "i64";
}

template <class I>
struct IntegerCodec {
  static constexpr std::string_view kExpecting = integer_name<I>();
  static Result<I> from_value(Json&& v) {
    if (v.is_number_unsigned()) {
      auto u = v.get<std::uint64_t>();
      if (u > static_cast<std::uint64_t>(std::numeric_limits<I>::max())) return invalid_value(v, kExpecting);
      return static_cast<I>(u);
    }
    if (v.is_number_integer()) {
      auto i = v.get<std::int64_t>();
      if constexpr (std::is_unsigned_v<I>) {
        if (i < 0 || static_cast<std::uint64_t>(i) > std::numeric_limits<I>::max()) return invalid_value(v, kExpecting);
      } else {
        if (i < std::numeric_limits<I>::min() || i > std::numeric_limits<I>::max()) return invalid_value(v, kExpecting);
      }
      return static_cast<I>(i);
    }
    return invalid_type(v, kExpecting);
  }
  static Result<I> from_text(json::Reader& r) {
    if (std::optional<std::uint64_t> u = r.read_small_unsigned()) {
      if (*u > static_cast<std::uint64_t>(std::numeric_limits<I>::max())) {
        return r.locate(invalid_value(Json(static_cast<Json::number_unsigned_t>(*u)), kExpecting));
      }
      return static_cast<I>(*u);
    }
    return from_text_via_value<I>(r);
  }
  static Json to_value(I i) {
    if constexpr (std::is_unsigned_v<I>) {
      return Json(static_cast<Json::number_unsigned_t>(i));
    } else {
      return Json(static_cast<Json::number_integer_t>(i));
    }
  }
};
}  // namespace detail

template <>
struct Codec<std::uint32_t> : detail::IntegerCodec<std::uint32_t> {};
template <>
struct Codec<std::int32_t> : detail::IntegerCodec<std::int32_t> {};
template <>
struct Codec<std::uint64_t> : detail::IntegerCodec<std::uint64_t> {};
template <>
struct Codec<std::int64_t> : detail::IntegerCodec<std::int64_t> {};

template <>
struct Codec<double> {
  static constexpr std::string_view kExpecting = "f64";
  static Result<double> from_value(Json&& v) {
    if (!v.is_number()) return invalid_type(v, kExpecting);
    return v.get<double>();
  }
  static Json to_value(double d) { return Json(d); }
};

template <>
struct Codec<Json> {
  static Result<Json> from_value(Json&& v) { return std::move(v); }
  static Result<Json> from_text(json::Reader& r) { return r.read_value(); }
  static Json to_value(const Json& v) { return v; }
};

template <class T>
struct Codec<std::optional<T>> {
  static Result<std::optional<T>> from_value(Json&& v) {
    if (v.is_null()) return std::optional<T>();
    FENRO_TRY(T inner, Codec<T>::from_value(std::move(v)));
    return std::optional<T>(std::move(inner));
  }
  static Result<std::optional<T>> from_text(json::Reader& r) {
    if (r.peek() == 'n') {
      FENRO_TRY_STATUS(r.read_null());
      return std::optional<T>();
    }
    FENRO_TRY(T inner, read_text<T>(r));
    return std::optional<T>(std::move(inner));
  }
  static Json to_value(const std::optional<T>& v) { return v ? Codec<T>::to_value(*v) : Json(nullptr); }
};

template <class T>
struct Codec<std::vector<T>> {
  static constexpr std::string_view kExpecting = "a sequence";
  static Result<std::vector<T>> from_value(Json&& v) {
    if (!v.is_array()) return invalid_type(v, kExpecting);
    auto& arr = v.get_ref<Json::array_t&>();
    std::vector<T> out;
    out.reserve(arr.size());
    for (Json& e : arr) {
      FENRO_TRY(T item, Codec<T>::from_value(std::move(e)));
      out.push_back(std::move(item));
    }
    return out;
  }
  static Result<std::vector<T>> from_text(json::Reader& r) {
    if (r.peek() != '[') return from_text_via_value<std::vector<T>>(r);
    FENRO_TRY_STATUS(r.begin_array());
    std::vector<T> out;
    for (bool first = true;; first = false) {
      FENRO_TRY(bool more, r.next_element(first));
      if (!more) break;
      FENRO_TRY(T item, read_text<T>(r));
      out.push_back(std::move(item));
    }
    return out;
  }
  static Json to_value(const std::vector<T>& v) {
    Json out(Json::value_t::array);
    auto& arr = out.get_ref<Json::array_t&>();
    arr.reserve(v.size());
    for (const T& e : v) arr.push_back(Codec<T>::to_value(e));
    return out;
  }
};

template <class T>
struct Codec<std::map<std::string, T>> {
  static constexpr std::string_view kExpecting = "a map";
  using Map = std::map<std::string, T>;
  static Result<Map> from_value(Json&& v) {
    if (!v.is_object()) return invalid_type(v, kExpecting);
    Map out;
    for (auto& [k, e] : v.get_ref<Json::object_t&>()) {
      FENRO_TRY(T item, Codec<T>::from_value(std::move(e)));
      out.emplace_hint(out.end(), k, std::move(item));
    }
    return out;
  }
  static Result<Map> from_text(json::Reader& r) {
    if (r.peek() != '{') return from_text_via_value<Map>(r);
    FENRO_TRY_STATUS(r.begin_object());
    Map out;
    std::string key;
    for (bool first = true;; first = false) {
      FENRO_TRY(bool more, r.next_key(first, key));
      if (!more) break;
      FENRO_TRY(T item, read_text<T>(r));
      out.insert_or_assign(std::move(key), std::move(item));  // a repeated key keeps the last value
    }
    return out;
  }
  static Json to_value(const Map& m) {
    Json out(Json::value_t::object);
    auto& obj = out.get_ref<Json::object_t&>();
    for (const auto& [k, e] : m) obj.emplace_hint(obj.end(), k, Codec<T>::to_value(e));
    return out;
  }
};

// Maps keyed by a text-like type of its own (handles): MapKey<K> makes a K from a key text and
// gives a K's key text back. Read and written like a map keyed by std::string.
template <class K>
struct MapKey;

template <class K, class T>
  requires requires(std::string&& s, const K& k) {
    { MapKey<K>::from_key(std::move(s)) } -> std::same_as<K>;
    { MapKey<K>::key_text(k) } -> std::convertible_to<std::string>;
  }
struct Codec<std::map<K, T>> {
  using Map = std::map<K, T>;
  using Texts = Codec<std::map<std::string, T>>;
  static constexpr std::string_view kExpecting = Texts::kExpecting;
  static Result<Map> from_value(Json&& v) {
    FENRO_TRY(auto texts, Texts::from_value(std::move(v)));
    return convert(std::move(texts));
  }
  static Result<Map> from_text(json::Reader& r) {
    FENRO_TRY(auto texts, Texts::from_text(r));
    return convert(std::move(texts));
  }
  static Json to_value(const Map& m) {
    Json out(Json::value_t::object);
    auto& obj = out.get_ref<Json::object_t&>();
    for (const auto& [k, e] : m) obj.insert_or_assign(std::string(MapKey<K>::key_text(k)), Codec<T>::to_value(e));
    return out;
  }

 private:
  static Map convert(std::map<std::string, T>&& texts) {
    Map out;
    for (auto& [k, e] : texts) out.emplace_hint(out.end(), MapKey<K>::from_key(std::string(k)), std::move(e));
    return out;
  }
};

// ---- Records ----

namespace detail {

template <class T>
inline constexpr std::size_t kFieldCount = std::tuple_size_v<std::remove_cvref_t<decltype(T::kFields)>>;

template <class M>
bool is_empty_member(const M& m) {
  if constexpr (requires { m.empty(); }) {
    return m.empty();
  } else {
    return false;
  }
}

// Calls f(field, index_constant) for the field whose key is `key`; false when none is.
template <class T, class F>
bool with_field(std::string_view key, F&& f) {
  return [&]<std::size_t... I>(std::index_sequence<I...>) {
    return ((std::get<I>(T::kFields).key == key ? (f(std::get<I>(T::kFields), std::integral_constant<std::size_t, I>{}), true)
                                                : false) ||
            ...);
  }(std::make_index_sequence<kFieldCount<T>>{});
}

template <class T, class F>
void for_each_field(F&& f) {
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (f(std::get<I>(T::kFields), std::integral_constant<std::size_t, I>{}), ...);
  }(std::make_index_sequence<kFieldCount<T>>{});
}

// The fields after an object's last key: required ones must have been seen.
template <class T, class Seen>
Status settle(T& out, const Seen& seen) {
  Status status;
  for_each_field<T>([&](const auto& f, auto i) {
    if (!status.ok() || seen[i]) return;
    switch (f.kind) {
      case FieldKind::Required: status = missing_field(f.key); break;
      case FieldKind::Defaulted: out.*(f.member) = f.make_default(); break;
      default: out.*(f.member) = {}; break;
    }
  });
  return status;
}

// A field with no array element at position i: its default, or the length error.
template <class T, class F>
Status settle_missing_element(T& out, const F& f, std::size_t i) {
  switch (f.kind) {
    case FieldKind::Defaulted: out.*(f.member) = f.make_default(); return {};
    case FieldKind::OptionalWithDefault: out.*(f.member) = {}; return {};
    default:
      return invalid_length(i, expecting<T>() + " with " + std::to_string(kFieldCount<T>) + " elements");
  }
}

}  // namespace detail

template <Record T>
struct Codec<T> {
  static constexpr std::size_t N = detail::kFieldCount<T>;
  // Written field by field from kFields by to_value, so another writer may do the same.
  static constexpr bool kFromFields = true;

  static Result<T> from_value(Json&& v) {
    T out{};
    if (v.is_object()) {
      std::array<bool, N> seen{};
      Status status;
      for (auto& entry : v.get_ref<Json::object_t&>()) {
        // Named, not structured bindings: clang before 16 cannot capture those in the lambda.
        const std::string& key = entry.first;
        Json& value = entry.second;
        detail::with_field<T>(key, [&](const auto& f, auto i) {
          using M = typename std::remove_cvref_t<decltype(f)>::member_type;
          seen[i] = true;
          Result<M> r = Codec<M>::from_value(std::move(value));
          if (r.ok()) {
            out.*(f.member) = std::move(r).value();
          } else {
            status = std::move(r).error();
          }
        });
        if (!status.ok()) return std::move(status).error();
      }
      FENRO_TRY_STATUS(detail::settle(out, seen));
      return out;
    }
    if (v.is_array() && !object_only()) {
      auto& arr = v.get_ref<Json::array_t&>();
      Status status;
      detail::for_each_field<T>([&](const auto& f, auto i) {
        using M = typename std::remove_cvref_t<decltype(f)>::member_type;
        if (!status.ok()) return;
        if (i >= arr.size()) {
          status = detail::settle_missing_element(out, f, i);
          return;
        }
        Result<M> r = Codec<M>::from_value(std::move(arr[i]));
        if (r.ok()) {
          out.*(f.member) = std::move(r).value();
        } else {
          status = std::move(r).error();
        }
      });
      if (!status.ok()) return std::move(status).error();
      if (arr.size() > N) return invalid_length(arr.size(), "fewer elements in array");
      return out;
    }
    return invalid_type(v, expecting<T>());
  }

  static Result<T> from_text(json::Reader& r) {
    int c = r.peek();
    if (c == '{') return object_from_text(r);
    if (c == '[' && !object_only()) return array_from_text(r);
    return from_text_via_value<T>(r);
  }

  static Json to_value(const T& value) {
    Json out(Json::value_t::object);
    auto& obj = out.get_ref<Json::object_t&>();
    detail::for_each_field<T>([&](const auto& f, auto) {
      using M = typename std::remove_cvref_t<decltype(f)>::member_type;
      const M& m = value.*(f.member);
      if constexpr (requires { m.has_value(); }) {
        if ((f.kind == FieldKind::Optional || f.kind == FieldKind::OptionalWithDefault) && !m.has_value()) return;
      }
      if (f.omit_empty && detail::is_empty_member(m)) return;
      obj.insert_or_assign(std::string(f.key), Codec<M>::to_value(m));
    });
    return out;
  }

 private:
  static constexpr bool object_only() {
    if constexpr (requires { T::kObjectOnly; }) {
      return T::kObjectOnly;
    } else {
      return false;
    }
  }

  static Result<T> object_from_text(json::Reader& r) {
    T out{};
    std::array<bool, N> seen{};
    FENRO_TRY_STATUS(r.begin_object());
    std::string key;
    for (bool first = true;; first = false) {
      FENRO_TRY(bool more, r.next_key(first, key));
      if (!more) break;
      Status status;
      bool known = detail::with_field<T>(key, [&](const auto& f, auto i) {
        using M = typename std::remove_cvref_t<decltype(f)>::member_type;
        if (seen[i]) {
          status = r.error(duplicate_field(f.key).json_error().message);
          return;
        }
        seen[i] = true;
        Result<M> res = read_text<M>(r);
        if (res.ok()) {
          out.*(f.member) = std::move(res).value();
        } else {
          status = std::move(res).error();
        }
      });
      if (!known) status = r.skip_value();
      if (!status.ok()) return std::move(status).error();
    }
    Status settled = detail::settle(out, seen);
    if (!settled.ok()) return r.locate(std::move(settled).error());
    return out;
  }

  static Result<T> array_from_text(json::Reader& r) {
    T out{};
    FENRO_TRY_STATUS(r.begin_array());
    Status status;
    bool closed = false;
    detail::for_each_field<T>([&](const auto& f, auto i) {
      using M = typename std::remove_cvref_t<decltype(f)>::member_type;
      if (!status.ok()) return;
      if (!closed) {
        Result<bool> more = r.next_element(i == 0);
        if (!more.ok()) {
          status = std::move(more).error();
          return;
        }
        closed = !more.value();
      }
      if (closed) {
        Status s = detail::settle_missing_element(out, f, i);
        if (!s.ok()) status = r.locate(std::move(s).error());
        return;
      }
      Result<M> res = read_text<M>(r);
      if (res.ok()) {
        out.*(f.member) = std::move(res).value();
      } else {
        status = std::move(res).error();
      }
    });
    if (!status.ok()) return std::move(status).error();
    if (!closed) {
      FENRO_TRY(bool more, r.next_element(N == 0));
      if (more) return r.error_at_next("trailing characters");
    }
    return out;
  }
};

}  // namespace fenro::record
