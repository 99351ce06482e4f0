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
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <type_traits>
#include <utility>
#include <vector>

#include "fenro_client/api/handles.h"
#include "fenro_core/json.h"
#include "fenro_core/record.h"
#include "fenro_core/rpc.h"

// The engine's types, declared only: the writers need no Node.js (tests and benchmarks use them
// without one), and callers of to_js include fenro_node/napi.h.
namespace Napi {
class Env;
class Value;
}  // namespace Napi

namespace fenro_node::js_text {

// A list's values as a tape, for a builder in JavaScript that makes them faster than JSON.parse
// of their text can (large lists of records repeat a few shapes and scalars): `ops` says, value
// by value in the order of the text, what comes (the low three bits) and its argument; `nums`
// holds the numbers in that order; `table` is a JSON text of two arrays, the key lists of the
// objects' shapes and the distinct strings, which JSON.parse reads as it would read them in the
// whole text. A string that is the decimal text of a number below 10^15 (the handles that
// servers number) goes as that number, whose text the builder makes.
struct Tape {
  enum Op : std::uint32_t {
    String = 0,
    Number = 1,
    Object = 2,
    Array = 3,
    Null = 4,
    True = 5,
    False = 6,
    DecimalText = 7,
  };
  static constexpr unsigned kShift = 3;
  // Whether `s` goes as a DecimalText: 1 to 15 digits, no leading zero.
  static bool decimal_text(std::string_view s) noexcept {
    if (s.empty() || s.size() > 15 || (s[0] == '0' && s.size() > 1)) return false;
    for (char c : s) {
      if (c < '0' || c > '9') return false;
    }
    return true;
  }
  // Its number (`s` being a decimal text).
  static double decimal_value(std::string_view s) noexcept {
    std::uint64_t v = 0;
    for (char c : s) v = v * 10 + static_cast<std::uint64_t>(c - '0');
    return static_cast<double>(v);
  }
  std::vector<std::uint32_t> ops;
  std::vector<double> nums;
  std::string table;
  bool one_byte = true;  // the table is ASCII
};

struct JsResult {
  std::string text;                  // JSON text, unless `value` or `tape` holds the value
  bool one_byte = true;              // the text is ASCII: made as a one-byte string, undecoded
  std::optional<fenro::Json> value;  // a value for util::to_js instead of text
  std::optional<Tape> tape;          // the value as a tape instead of text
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
  std::string_view view() const noexcept { return out_; }
  void truncate(std::size_t n) { out_.resize(n); }

 private:
  std::string out_;
  bool failed_ = false;
  bool one_byte_ = true;
};

// The longest text handed over as one string; a longer one keeps the value.
inline constexpr std::size_t kMaxText = std::size_t{1} << 28;

// Writes a value as a Tape, through the calls that Writer takes (write() below drives both):
// brackets open and close containers, keys name the fields of the object being written. It
// fails where Writer fails, for the same values.
class TapeWriter {
 public:
  TapeWriter();
  void raw(char c);
  void null() { op(Tape::Null, 0); }
  void boolean(bool b) { op(b ? Tape::True : Tape::False, 0); }
  void unsigned_integer(std::uint64_t u) {
    // As Writer writes them: beyond the signed 64-bit range, a string of the digits.
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      digits(u);
    } else {
      number(static_cast<double>(u));
    }
  }
  void signed_integer(std::int64_t i) { number(static_cast<double>(i)); }
  void floating(double d);
  void string(std::string_view s);
  void key(std::string_view key);
  void plain_key(std::string_view key) { this->key(key); }
  void json(const fenro::Json& value);

  // Ends a record opened with raw('{'): its shape is the fields in `mask` of the record type
  // `tag`, whose key list `keys(writer, mask)` writes (once per tape).
  template <class Keys>
  void end_record(const void* tag, std::uint64_t mask, Keys keys) {
    Frame f = open_.back();
    open_.pop_back();
    // Records of a list mostly have the shape of the one before.
    if (tag != last_record_.tag || mask != last_record_.mask) {
      last_record_ = RecordShape{tag, mask};
      auto found = record_shapes_.find(last_record_);
      if (found != record_shapes_.end()) {
        last_record_id_ = found->second;
      } else {
        last_record_id_ = next_shape_++;
        record_shapes_.emplace(last_record_, last_record_id_);
        if (last_record_id_ > 0) shapes_.raw(',');
        keys(shapes_, mask);
      }
    }
    set_op(f.op, Tape::Object, last_record_id_);
  }

  // The same as raw('[') then raw(']').
  void empty_array() { op(Tape::Array, 0); }

  bool failed() const noexcept { return failed_; }
  // The whole tape once the value is written.
  Tape take();

  // Where the next value's ops and numbers will go.
  struct Mark {
    std::size_t ops = 0;
    std::size_t nums = 0;
  };
  Mark mark() const noexcept { return {tape_.ops.size(), tape_.nums.size()}; }
  // Writes again the one value written between `from` and `to`: the same ops and numbers,
  // naming the same shapes and strings.
  void repeat(Mark from, Mark to);
  // Puts the string `s` in place of the op at `at`, the number `d` in place of the number at
  // `at` (in a value written again by repeat() that holds other scalars).
  void set_string(std::size_t at, std::string_view s);
  void set_number(std::size_t at, double d) { tape_.nums[at] = d; }

  // The values written since `from`, one after another, put in the order of `spans`, which
  // covers them all once.
  struct Span {  // left uninitialised where made by the hundred
    std::size_t ops_from, ops_to, nums_from, nums_to;
  };
  void reorder(Mark from, const Span* spans, std::size_t n);

 private:
  struct Frame {
    std::size_t op;         // its place in ops
    std::size_t keys_from;  // object: where its keys start in keys_
    std::uint32_t count;    // array: its elements so far
  };
  struct RecordShape {
    const void* tag;
    std::uint64_t mask;
    bool operator==(const RecordShape&) const = default;
  };
  struct RecordShapeHash {
    std::size_t operator()(const RecordShape& s) const noexcept {
      return std::hash<const void*>{}(s.tag) ^ (std::hash<std::uint64_t>{}(s.mask) * 0x9e3779b97f4a7c15ull);
    }
  };
  void op(Tape::Op kind, std::uint64_t arg) {
    if (!open_.empty()) ++open_.back().count;
    tape_.ops.push_back(0);
    set_op(tape_.ops.size() - 1, kind, arg);
  }
  void set_op(std::size_t at, Tape::Op kind, std::uint64_t arg) {
    tape_.ops[at] = static_cast<std::uint32_t>(kind) | static_cast<std::uint32_t>(arg) << Tape::kShift;
    if (arg >= (std::uint64_t{1} << (32 - Tape::kShift))) too_large(at);
  }
  // The argument of the op at `at` does not fit.
  void too_large(std::size_t at);
  void digits(std::uint64_t u);
  void number(double d) {
    op(Tape::Number, 0);
    tape_.nums.push_back(d);
  }

  Tape tape_;
  std::vector<Frame> open_;
  Writer keys_;     // the keys of the open objects, each object's as a JSON list without brackets
  Writer shapes_;   // the key lists of the shapes so far, as JSON lists separated by commas
  Writer strings_;  // the distinct strings so far, separated by commas
  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
  };
  using Ids = std::unordered_map<std::string, std::uint32_t, TextHash, std::equal_to<>>;
  Ids shape_ids_;
  // The distinct strings: an open-addressed table (at most half full) over their bytes, which
  // string_bytes_ keeps one after another. Lists of distinct records are mostly new strings, so
  // a miss costs no allocation of its own.
  struct StringSlot {
    std::uint64_t hash;
    std::size_t offset;
    std::size_t size;
    std::uint32_t id;  // kNoString: a free slot
  };
  static constexpr std::uint32_t kNoString = ~std::uint32_t{0};
  std::vector<StringSlot> string_slots_;
  std::string string_bytes_;
  std::uint32_t string_count_ = 0;
  void grow_strings();
  std::unordered_map<RecordShape, std::uint32_t, RecordShapeHash> record_shapes_;
  RecordShape last_record_{nullptr, 0};
  std::uint32_t last_record_id_ = 0;
  std::uint32_t next_shape_ = 0;
  bool failed_ = false;
  Tape scratch_;  // for reorder
};

namespace detail {

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct Unwrapped {
  using type = T;
};
template <class T>
struct Unwrapped<std::optional<T>> {
  using type = T;
};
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

// A distinct address per record type, which names its shapes on a tape.
template <class T>
inline constexpr char kRecordTag = 0;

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

template <class W, class T>
void write(W& w, const T& value);

// Whether a record's field is written: absent optional fields and, where the field says so,
// empty ones are left out.
template <std::size_t I, class T>
bool field_written(const T& value) {
  const auto& f = std::get<I>(T::kFields);
  using M = typename std::remove_cvref_t<decltype(f)>::member_type;
  const M& m = value.*(f.member);
  if constexpr (detail::IsOptional<M>::value) {
    if ((f.kind == fenro::record::FieldKind::Optional || f.kind == fenro::record::FieldKind::OptionalWithDefault) &&
        !m.has_value()) {
      return false;
    }
  }
  return !(f.omit_empty && fenro::record::detail::is_empty_member(m));
}

template <std::size_t I, class W, class T>
void write_field(W& w, const T& value, bool& first) {
  if (!field_written<I>(value)) return;
  const auto& f = std::get<I>(T::kFields);
  if (!first) w.raw(',');
  first = false;
  if constexpr (detail::plain_key(std::get<I>(T::kFields).key)) {
    w.plain_key(f.key);
  } else {
    w.key(f.key);
  }
  write(w, value.*(f.member));
}

// The key list of the shape of a record of type T whose fields written are those in `written`
// (bit K: the K-th key in ascending order).
template <class T>
void record_keys(Writer& keys, std::uint64_t written) {
  static constexpr auto order = detail::field_order<T>();
  bool first = true;
  [&]<std::size_t... K>(std::index_sequence<K...>) {
    ((written & (std::uint64_t{1} << K) ? (keys.raw(first ? '[' : ','), first = false, keys.string(std::get<order[K]>(T::kFields).key), 0) : 0), ...);
  }(std::make_index_sequence<order.size()>{});
  if (first) keys.raw('[');
  keys.raw(']');
}

template <class W, class T>
void write_record(W& w, const T& value) {
  static_assert(detail::unique_keys<T>(), "a record's keys are distinct");
  static constexpr auto order = detail::field_order<T>();
  if constexpr (std::is_same_v<W, TapeWriter> && order.size() <= 64) {
    // On a tape a record's shape is the set of its fields written, known by its type and a
    // mask; its keys are written out once per tape.
    w.raw('{');
    std::uint64_t mask = 0;
    [&]<std::size_t... K>(std::index_sequence<K...>) {
      ((field_written<order[K]>(value) ? (mask |= std::uint64_t{1} << K, write(w, value.*(std::get<order[K]>(T::kFields).member)), 0) : 0), ...);
    }(std::make_index_sequence<order.size()>{});
    w.end_record(&detail::kRecordTag<T>, mask, record_keys<T>);
  } else {
    w.raw('{');
    bool first = true;
    [&]<std::size_t... K>(std::index_sequence<K...>) {
      (write_field<order[K]>(w, value, first), ...);
    }(std::make_index_sequence<order.size()>{});
    w.raw('}');
  }
}

template <class W, class T>
void write(W& w, const T& value) {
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

// Whether lists go as tapes: every environment so far could compile the tape's builder.
bool tapes_enabled() noexcept;

// The result for JavaScript of any value with a record codec (records, lists, JSON values...).
// Here the value's route to JavaScript is chosen, one of three, which to_js then follows:
// - A tape, for a non-empty list while tapes are enabled (every environment so far compiled
//   the builder): the builder in JavaScript makes the list from its ops, numbers and table
//   faster than JSON.parse makes it from text. Unless the tape fails (where the text below
//   would, or where a count or an id outgrows its op) or its table is over kMaxText.
//   (of_reply, list_tape.h, reads a list of records that came over MessagePack straight from
//   the reply's text onto the tape, and otherwise comes here with the value it read.)
// - JSON text, for everything else: JSON.parse, as it was when the module loaded, makes it.
// - The JSON value itself, when no text can say what util::to_js would make of it (a float
//   that is not finite, a string that is not UTF-8) or the text is over kMaxText: util::to_js
//   makes it through Node-API, value by value.
template <class T>
JsResult of(const T& value) {
  if constexpr (detail::IsVector<T>::value) {
    if (tapes_enabled() && !value.empty()) {
      TapeWriter t;
      write(t, value);
      if (!t.failed()) {
        JsResult r;
        r.tape = t.take();
        if (r.tape->table.size() <= kMaxText) return r;
      }
    }
  }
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

// The JavaScript value of a result, by the route of() chose: the tape's builder, JSON.parse of
// its text, or util::to_js of its value.
Napi::Value to_js(Napi::Env env, JsResult&& result);

}  // namespace fenro_node::js_text
