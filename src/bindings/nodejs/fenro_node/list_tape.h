#pragma once
// Lists of records read from reply text straight onto the tapes that js_text hands to
// JavaScript, without making the records.
//
//   std::optional<Tape> tape = js_text::list_tape<std::vector<std::optional<TypeResponse>>>(text);
//
// Each field of a record is read by the rule of its type (tape_rules below) and its ops go where
// its key falls in ascending order, so the tape is the one write() makes of the record that
// reading the text gives: the same keys, defaults for fields left out, absent optional fields
// left out, handles as texts, unsigned numbers beyond 2^63-1 as strings of their digits. A rule
// reads straight only the forms a server sends (objects of records, strings, small unsigned
// integers, null, arrays of those); anything else it reads as a value of its type, with that
// type's codec, and writes that value. A rule fails where the record reader fails (a repeated
// key, a missing field, a value of the wrong kind, bad syntax), and the list then goes back to
// being read whole, which gives the error with its place.
//
// The elements of one list mostly differ only in their scalars (a server writes each record's
// fields in one order): an element whose bytes are those of the element read before but for
// the scalars that the rules read straight is written as that element's tape with its own
// scalars put in (ElementTemplate).
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "fenro_client/api/handles.h"
#include "fenro_client/api/unread_reply.h"
#include "fenro_core/json.h"
#include "fenro_core/record.h"
#include "fenro_node/js_text.h"

namespace fenro_node::js_text {

namespace tape_rules {

using fenro::json::Reader;

// A scalar that a rule read straight from the text, with what it wrote: where it stands in the
// text, and the op or number it became.
struct Scalar {
  enum Kind : std::uint8_t {
    Text,        // a string, written as a string
    Digits,      // a small unsigned integer written as the string of its digits (a handle)
    Number,      // a small unsigned integer up to `max`, written as a number
    SkipNumber,  // the value of a key the record does not know: a small unsigned integer
    SkipText,    // the same: a string
  };
  static constexpr std::size_t kNone = ~std::size_t{0};
  Kind kind;
  std::uint64_t max;  // Number, Digits, SkipNumber: the largest value that reads as this one did
  std::size_t text_from, text_to;
  std::size_t op;   // Text, Digits: the index of its op
  std::size_t num;  // Number, and Text or Digits gone as a decimal text: the index of its number
};

// Where the rules write: the tape, and while an element is read as a template, its scalars.
struct Out {
  TapeWriter& tape;
  std::vector<Scalar>* scalars = nullptr;

  void scalar(Scalar::Kind kind, std::uint64_t max, std::size_t from, std::size_t to, std::size_t op,
              std::size_t num) {
    if (scalars != nullptr) scalars->push_back(Scalar{kind, max, from, to, op, num});
  }
  // The string `s` read straight between `from` and `to`, noted as a scalar of `kind`.
  void string(Scalar::Kind kind, std::string_view s, std::size_t from, std::size_t to) {
    TapeWriter::Mark at = tape.mark();
    tape.string(s);
    // A decimal text went as a number.
    scalar(kind, std::numeric_limits<std::uint64_t>::max(), from, to, at.ops,
           tape.mark().nums != at.nums ? at.nums : Scalar::kNone);
  }
};

// Reads one T at the reader's position onto the tape; false exactly where reading T from the
// text fails (the tape and the reader are then left half way).
template <class T>
struct Rule;

template <class T>
bool read(Reader& r, Out& out) {
  return Rule<T>::read(r, out);
}

// Any type, as its codec reads it and write() writes it.
template <class T>
bool read_as_value(Reader& r, Out& out) {
  auto value = fenro::record::read_text<T>(r);
  if (!value.ok()) return false;
  write(out.tape, value.value());
  return true;
}

template <class T>
struct Rule {
  static bool read(Reader& r, Out& out) { return read_as_value<T>(r, out); }
};

// A string at the reader (which has peeked its quote), decoded only where it holds escapes.
inline bool read_string(Reader& r, Out& out) {
  std::size_t from = r.offset();
  std::string scratch;
  auto s = r.read_string_view(scratch);
  if (!s.ok()) return false;
  out.string(Scalar::Text, s.value(), from, r.offset());
  return true;
}

inline bool read_null(Reader& r, Out& out) {
  if (!r.read_null().ok()) return false;
  out.tape.null();
  return true;
}

// A small unsigned integer at the reader up to `max`, written as unsigned_integer() writes it;
// none when the text holds no such integer here (it may still hold another number).
inline std::optional<bool> read_unsigned(Reader& r, Out& out, std::uint64_t max) {
  constexpr auto kAsNumber = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  std::size_t from = r.offset();
  std::optional<std::uint64_t> u = r.read_small_unsigned();
  if (!u) return std::nullopt;
  if (*u > max) return false;
  if (*u <= kAsNumber) {
    out.scalar(Scalar::Number, max < kAsNumber ? max : kAsNumber, from, r.offset(), Scalar::kNone, out.tape.mark().nums);
  }
  out.tape.unsigned_integer(*u);
  return true;
}

template <>
struct Rule<std::string> {
  static bool read(Reader& r, Out& out) {
    return r.peek() == '"' ? read_string(r, out) : read_as_value<std::string>(r, out);
  }
};
template <>
struct Rule<fenro::SmallString> {
  static bool read(Reader& r, Out& out) {
    return r.peek() == '"' ? read_string(r, out) : read_as_value<fenro::SmallString>(r, out);
  }
};

// A handle is written as its text; a numeric one read from a small integer has the digits of
// the integer's text (which has no sign and no leading zero) as its text.
template <class Tag>
struct Rule<fenro::handles::Handle<Tag>> {
  using H = fenro::handles::Handle<Tag>;
  static bool read(Reader& r, Out& out) {
    int c = r.peek();
    if (c == '"') return read_string(r, out);
    if constexpr (Tag::kNumeric) {
      std::size_t from = r.offset();
      if (c >= '0' && c <= '9' && r.read_small_unsigned()) {
        out.string(Scalar::Digits, r.text().substr(from, r.offset() - from), from, r.offset());
        return true;
      }
    }
    return read_as_value<H>(r, out);
  }
};

// Integers: signed ones too are written as numbers, and a small unsigned integer reads as the
// same value for them.
template <class I>
struct IntegerRule {
  static bool read(Reader& r, Out& out) {
    r.peek();
    if (std::optional<bool> read = read_unsigned(r, out, static_cast<std::uint64_t>(std::numeric_limits<I>::max()))) {
      return *read;
    }
    return read_as_value<I>(r, out);
  }
};
template <>
struct Rule<std::uint32_t> : IntegerRule<std::uint32_t> {};
template <>
struct Rule<std::int32_t> : IntegerRule<std::int32_t> {};
template <>
struct Rule<std::uint64_t> : IntegerRule<std::uint64_t> {};
template <>
struct Rule<std::int64_t> : IntegerRule<std::int64_t> {};

// Any JSON: the scalars a server sends straight; the rest (objects, whose keys a value keeps
// sorted and once, arrays, other numbers) as the value it reads as.
template <>
struct Rule<fenro::Json> {
  static bool read(Reader& r, Out& out) {
    int c = r.peek();
    if (c == '"') return read_string(r, out);
    if (c == 'n') return read_null(r, out);
    if (c >= '0' && c <= '9') {
      if (std::optional<bool> read = read_unsigned(r, out, std::numeric_limits<std::uint64_t>::max())) return *read;
    }
    return read_as_value<fenro::Json>(r, out);
  }
};

template <class U>
struct Rule<std::optional<U>> {
  static bool read(Reader& r, Out& out) { return r.peek() == 'n' ? read_null(r, out) : Rule<U>::read(r, out); }
};

template <class U>
struct Rule<std::vector<U>> {
  static bool read(Reader& r, Out& out) {
    if (r.peek() != '[') return read_as_value<std::vector<U>>(r, out);
    if (!r.begin_array().ok()) return false;
    out.tape.raw('[');
    for (bool first = true;; first = false) {
      auto more = r.next_element(first);
      if (!more.ok()) return false;
      if (!more.value()) break;
      if (!Rule<U>::read(r, out)) return false;
    }
    out.tape.raw(']');
    return true;
  }
};

namespace detail {

// A record's keys in an open-addressed table: a key read from the text is found in a probe or
// two, with no key built.
template <class T>
struct KeyIndex {
  static constexpr std::size_t N = js_text::detail::kFieldCount<T>;
  static constexpr std::size_t kSlots = std::bit_ceil(N * 4 < 8 ? std::size_t{8} : N * 4);

  static constexpr std::size_t hash(std::string_view k) {
    std::size_t h = k.size();
    if (!k.empty()) {
      h = h * 31 + static_cast<unsigned char>(k.front());
      h = h * 31 + static_cast<unsigned char>(k[k.size() / 2]);
      h = h * 31 + static_cast<unsigned char>(k.back());
    }
    return h & (kSlots - 1);
  }
  static constexpr std::array<std::string_view, N> kKeys = [] {
    std::array<std::string_view, N> keys{};
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      ((keys[I] = std::get<I>(T::kFields).key), ...);
    }(std::make_index_sequence<N>{});
    return keys;
  }();
  // Field index + 1 per slot; 0 for an empty slot.
  static constexpr std::array<std::uint8_t, kSlots> kSlotsTable = [] {
    std::array<std::uint8_t, kSlots> slots{};
    for (std::size_t i = 0; i < N; ++i) {
      std::size_t h = hash(kKeys[i]);
      while (slots[h] != 0) h = (h + 1) & (kSlots - 1);
      slots[h] = static_cast<std::uint8_t>(i + 1);
    }
    return slots;
  }();

  // The field whose key is `key`, or -1.
  static int find(std::string_view key) noexcept {
    for (std::size_t h = hash(key); kSlotsTable[h] != 0; h = (h + 1) & (kSlots - 1)) {
      std::size_t i = kSlotsTable[h] - 1u;
      if (kKeys[i] == key) return static_cast<int>(i);
    }
    return -1;
  }
};

// Field I of T at the reader: false where the record reader would refuse it. `written` says
// whether the field is written, as field_written() says for the value read.
template <class T, std::size_t I>
bool read_field(Reader& r, Out& out, bool& written) {
  static constexpr auto& f = std::get<I>(T::kFields);
  using M = typename std::remove_cvref_t<decltype(f)>::member_type;
  using fenro::record::FieldKind;
  if constexpr (f.kind == FieldKind::Optional || f.kind == FieldKind::OptionalWithDefault) {
    // Null reads as absent, which is left out.
    if (r.peek() == 'n') {
      written = false;
      return r.read_null().ok();
    }
    written = true;
    return Rule<typename js_text::detail::Unwrapped<M>::type>::read(r, out);
  } else if constexpr (f.omit_empty) {
    auto value = fenro::record::read_text<M>(r);
    if (!value.ok()) return false;
    written = !fenro::record::detail::is_empty_member(value.value());
    if (written) write(out.tape, value.value());
    return true;
  } else {
    written = true;
    return Rule<M>::read(r, out);
  }
}

// Field I of T, defaulted, when the object has no key for it: its default.
template <class T, std::size_t I>
void settle_field(TapeWriter& t, bool& written) {
  static constexpr auto& f = std::get<I>(T::kFields);
  auto value = f.make_default();
  written = !(f.omit_empty && fenro::record::detail::is_empty_member(value));
  if (!written) return;
  if constexpr (js_text::detail::IsVector<decltype(value)>::value) {
    if (value.empty()) {
      t.empty_array();
      return;
    }
  }
  write(t, value);
}

template <class T, std::size_t... I>
constexpr auto field_readers(std::index_sequence<I...>) {
  return std::array<bool (*)(Reader&, Out&, bool&), sizeof...(I)>{&read_field<T, I>...};
}
template <class T, std::size_t... I>
constexpr auto field_settlers(std::index_sequence<I...>) {
  return std::array<void (*)(TapeWriter&, bool&), sizeof...(I)>{&settle_field<T, I>...};
}

// The fields of a kind, as bits by declaration index.
template <class T>
constexpr std::uint64_t fields_of_kind(fenro::record::FieldKind kind) {
  std::uint64_t bits = 0;
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    ((bits |= std::get<I>(T::kFields).kind == kind ? std::uint64_t{1} << I : 0), ...);
  }(std::make_index_sequence<js_text::detail::kFieldCount<T>>{});
  return bits;
}

// Each field's place among the keys in ascending order, by declaration index.
template <class T>
constexpr auto key_places() {
  constexpr auto order = js_text::detail::field_order<T>();
  std::array<std::uint8_t, order.size()> places{};
  for (std::size_t k = 0; k < order.size(); ++k) places[order[k]] = static_cast<std::uint8_t>(k);
  return places;
}

// Where reorder(start, spans, n) has put the op (or, with `nums`, the number) that was at `x`.
inline std::size_t moved(std::size_t x, bool nums, TapeWriter::Mark start, const TapeWriter::Span* spans,
                         std::size_t n) {
  std::size_t at = nums ? start.nums : start.ops;
  for (std::size_t i = 0; i < n; ++i) {
    std::size_t from = nums ? spans[i].nums_from : spans[i].ops_from;
    std::size_t to = nums ? spans[i].nums_to : spans[i].ops_to;
    if (x >= from && x < to) return at + (x - from);
    at += to - from;
  }
  return x;
}

// The value of a key the record does not know: skipped, a scalar noted as one.
inline bool skip_unknown(Reader& r, Out& out) {
  int c = r.peek();
  std::size_t from = r.offset();
  if (c >= '0' && c <= '9' && r.read_small_unsigned()) {
    out.scalar(Scalar::SkipNumber, std::numeric_limits<std::uint64_t>::max(), from, r.offset(), Scalar::kNone,
               Scalar::kNone);
    return true;
  }
  if (c == '"') {
    std::string scratch;
    if (!r.read_string_view(scratch).ok()) return false;
    out.scalar(Scalar::SkipText, 0, from, r.offset(), Scalar::kNone, Scalar::kNone);
    return true;
  }
  return r.skip_value().ok();
}

}  // namespace detail

// A record in the object form: its fields in the order of the text, then put in the order of
// their keys. The array form, and records of more fields than a shape's mask holds, as values.
template <class T>
  requires fenro::record::Record<T>
struct Rule<T> {
  static constexpr std::size_t N = js_text::detail::kFieldCount<T>;
  static bool read(Reader& r, Out& out) {
    if constexpr (N > 64) {
      return read_as_value<T>(r, out);
    } else {
      if (r.peek() != '{') return read_as_value<T>(r, out);
      static constexpr auto readers = detail::field_readers<T>(std::make_index_sequence<N>{});
      static constexpr auto settlers = detail::field_settlers<T>(std::make_index_sequence<N>{});
      static constexpr auto places = detail::key_places<T>();
      static constexpr std::uint64_t required = detail::fields_of_kind<T>(fenro::record::FieldKind::Required);
      static constexpr std::uint64_t defaulted = detail::fields_of_kind<T>(fenro::record::FieldKind::Defaulted);
      TapeWriter& t = out.tape;
      if (!r.begin_object().ok()) return false;
      t.raw('{');
      const TapeWriter::Mark start = t.mark();
      const std::size_t scalars_from = out.scalars != nullptr ? out.scalars->size() : 0;
      // The fields written, by their places in key order (which name the shape), and where
      // each one's ops and numbers went.
      std::uint64_t mask = 0;
      TapeWriter::Span spans[N];
      auto wrote = [&](std::size_t i, TapeWriter::Mark from) {
        TapeWriter::Mark to = t.mark();
        mask |= std::uint64_t{1} << places[i];
        spans[places[i]] = {from.ops, to.ops, from.nums, to.nums};
      };
      std::uint64_t seen = 0;
      std::string scratch;
      std::string_view key;
      for (bool first = true;; first = false) {
        auto more = r.next_key(first, scratch, key);
        if (!more.ok()) return false;
        if (!more.value()) break;
        int i = detail::KeyIndex<T>::find(key);
        if (i < 0) {
          if (!detail::skip_unknown(r, out)) return false;
          continue;
        }
        std::uint64_t bit = std::uint64_t{1} << i;
        if (seen & bit) return false;  // "duplicate field"
        seen |= bit;
        TapeWriter::Mark from = t.mark();
        bool written = false;
        if (!readers[static_cast<std::size_t>(i)](r, out, written)) return false;
        if (written) wrote(static_cast<std::size_t>(i), from);
      }
      if (required & ~seen) return false;  // "missing field"
      for (std::uint64_t left = defaulted & ~seen; left != 0; left &= left - 1) {
        auto i = static_cast<std::size_t>(std::countr_zero(left));
        TapeWriter::Mark from = t.mark();
        bool written = false;
        settlers[i](t, written);
        if (written) wrote(i, from);
      }
      // Fields in key order; most lists send them in another.
      TapeWriter::Span in_order[N];
      std::size_t n = 0;
      bool in_place = true;
      for (std::uint64_t left = mask; left != 0; left &= left - 1) {
        in_order[n] = spans[std::countr_zero(left)];
        if (in_order[n].ops_from != (n == 0 ? start.ops : in_order[n - 1].ops_to)) in_place = false;
        ++n;
      }
      if (!in_place) {
        t.reorder(start, in_order, n);
        if (out.scalars != nullptr) {
          for (std::size_t k = scalars_from; k < out.scalars->size(); ++k) {
            Scalar& s = (*out.scalars)[k];
            if (s.op != Scalar::kNone) s.op = detail::moved(s.op, false, start, in_order, n);
            if (s.num != Scalar::kNone) s.num = detail::moved(s.num, true, start, in_order, n);
          }
        }
      }
      t.end_record(&js_text::detail::kRecordTag<T>, mask, record_keys<T>);
      return true;
    }
  }
};

}  // namespace tape_rules

// The element of a list read last by the rules, as the pattern of the next ones: its text, its
// tape, and the scalars read straight from it. Another element with its bytes but for those
// scalars reads the same way (the same keys in the same order, the same nulls, lists of the
// same lengths, the same values read whole), so its tape is this one's with its own scalars.
class ElementTemplate {
 public:
  // Takes the element just read between `text_from` and `text_to` onto the tape between `from`
  // and `to`, with its scalars.
  void take(std::size_t text_from, std::size_t text_to, TapeWriter::Mark from, TapeWriter::Mark to,
            std::vector<tape_rules::Scalar>& scalars) {
    text_from_ = text_from;
    text_to_ = text_to;
    from_ = from;
    to_ = to;
    scalars_.swap(scalars);
    scalars.clear();
    if (texts_.size() < scalars_.size()) texts_.resize(scalars_.size());
    values_.resize(scalars_.size());
    valid_ = true;
  }

  // Writes the element at `at` of `text` (the list's text) when it is like the template; the
  // end of the element, or none (nothing written).
  std::optional<std::size_t> write_like(std::string_view text, std::size_t at, TapeWriter& t) {
    if (!valid_) return std::nullopt;
    using tape_rules::Scalar;
    fenro::json::Reader r(text);
    std::size_t pos = at;
    std::size_t pattern = text_from_;
    auto same_bytes = [&](std::size_t until) {
      std::size_t n = until - pattern;
      if (text.size() - pos < n || std::memcmp(text.data() + pos, text.data() + pattern, n) != 0) return false;
      pos += n;
      return true;
    };
    for (std::size_t i = 0; i < scalars_.size(); ++i) {
      const Scalar& s = scalars_[i];
      if (!same_bytes(s.text_from)) return std::nullopt;
      pattern = s.text_to;
      r.advance_to(pos);
      int c = r.peek();
      std::size_t from = r.offset();
      if (s.kind == Scalar::Text || s.kind == Scalar::SkipText) {
        if (c != '"') return std::nullopt;
        auto v = r.read_string_view(texts_[i]);
        if (!v.ok()) return std::nullopt;
        values_[i].text = v.value();
      } else {
        if (c < '0' || c > '9') return std::nullopt;
        std::optional<std::uint64_t> u = r.read_small_unsigned();
        if (!u || *u > s.max) return std::nullopt;
        values_[i].number = *u;
        values_[i].text = text.substr(from, r.offset() - from);
      }
      // A string goes as a decimal text or not, as this one did: the tape holds a number for it
      // or none.
      if ((s.kind == Scalar::Text || s.kind == Scalar::Digits) &&
          Tape::decimal_text(values_[i].text) != (s.num != Scalar::kNone)) {
        return std::nullopt;
      }
      pos = r.offset();
    }
    if (!same_bytes(text_to_)) return std::nullopt;
    TapeWriter::Mark base = t.mark();
    t.repeat(from_, to_);
    for (std::size_t i = 0; i < scalars_.size(); ++i) {
      const Scalar& s = scalars_[i];
      if (s.kind == Scalar::Number) {
        t.set_number(base.nums + (s.num - from_.nums), static_cast<double>(values_[i].number));
      } else if (s.kind == Scalar::Text || s.kind == Scalar::Digits) {
        if (s.num != Scalar::kNone) {
          t.set_number(base.nums + (s.num - from_.nums), Tape::decimal_value(values_[i].text));
        } else {
          t.set_string(base.ops + (s.op - from_.ops), values_[i].text);
        }
      }
    }
    return pos;
  }

 private:
  struct Value {
    std::string_view text;
    std::uint64_t number = 0;
  };
  bool valid_ = false;
  std::size_t text_from_ = 0;
  std::size_t text_to_ = 0;
  TapeWriter::Mark from_, to_;
  std::vector<tape_rules::Scalar> scalars_;
  std::vector<std::string> texts_;  // the strings of the element being matched that hold escapes
  std::vector<Value> values_;
};

// A list of records read from the reply text straight onto a tape, each distinct element text
// read once: an element with the bytes of one read before (at once when it repeats the one
// before it, as the elements of a batch at neighbouring positions often do) writes that
// element's ops again. The bytes are the key: a value that reads from them once reads the
// same wherever they stand, and reads no byte beyond them. Other elements are written like
// the last one read by the rules where they can be, otherwise read by the rules. None when
// the text is not a non-empty list that reads as V, or its tape fails: the caller then reads
// it as V, which gives the error or the other forms.
template <class V>
std::optional<Tape> list_tape(std::string_view text) {
  using E = typename V::value_type;
  // An optional element that is there reads as its value does (and writes the same).
  using Present = typename detail::Unwrapped<E>::type;
  fenro::json::Reader r(text);
  if (r.peek() != '[' || !r.begin_array().ok()) return std::nullopt;
  TapeWriter t;
  t.raw('[');
  tape_rules::Out out{t};
  struct Read {
    TapeWriter::Mark from, to;
  };
  std::unordered_map<std::string_view, Read> seen;
  std::string_view last;
  Read last_read{};
  ElementTemplate like;
  std::vector<tape_rules::Scalar> scalars;
  // Far repeats are looked up while they pay: a list whose elements hardly ever repeat stops
  // looking after a while (the element before is still compared, which costs next to nothing).
  bool look_up = true;
  std::size_t far_repeats = 0;
  for (bool first = true;; first = false) {
    auto more = r.next_element(first);
    if (!more.ok()) return std::nullopt;
    if (!more.value()) break;
    std::size_t from = r.offset();
    int c = r.peek();
    if (c == '{' || c == '[') {
      if (!last.empty() && text.size() - from >= last.size() &&
          std::memcmp(text.data() + from, last.data(), last.size()) == 0) {
        t.repeat(last_read.from, last_read.to);
        r.advance_to(from + last.size());
        continue;
      }
      std::optional<std::size_t> end;
      if (look_up) {
        end = fenro::json::container_end(text, from);
        if (!end) return std::nullopt;
        auto found = seen.find(text.substr(from, *end - from));
        if (found != seen.end()) {
          t.repeat(found->second.from, found->second.to);
          r.advance_to(*end);
          last = found->first;
          last_read = found->second;
          ++far_repeats;
          continue;
        }
      }
      Read read{t.mark(), {}};
      if (std::optional<std::size_t> like_end = like.write_like(text, from, t)) {
        if (end && *like_end != *end) return std::nullopt;
        r.advance_to(*like_end);
      } else {
        out.scalars = &scalars;
        scalars.clear();
        bool ok = tape_rules::read<Present>(r, out);
        out.scalars = nullptr;
        if (!ok || (end && r.offset() != *end)) return std::nullopt;
        if (c == '{') like.take(from, r.offset(), read.from, t.mark(), scalars);
      }
      read.to = t.mark();
      last = text.substr(from, r.offset() - from);
      last_read = read;
      if (look_up) {
        seen.emplace(last, read);
        if (seen.size() >= 256 && far_repeats * 16 < seen.size()) {
          look_up = false;
          seen = {};
        }
      }
    } else {
      if (!tape_rules::read_as_value<E>(r, out)) return std::nullopt;
    }
  }
  bool empty = t.mark().ops == 1;  // the list's own op alone
  if (empty || !r.finish().ok()) return std::nullopt;
  t.raw(']');
  if (t.failed()) return std::nullopt;
  return t.take();
}

// The result for JavaScript of a reply kept unread, read as V: a list of records over
// MessagePack straight from its text onto a tape; anything else as of() of the value read,
// which chooses its route (js_text.h).
template <class V>
fenro::Result<JsResult> of_reply(fenro::UnreadReply<V>&& reply) {
  if constexpr (detail::IsVector<V>::value) {
    auto text = reply.text();
    if (text && tapes_enabled()) {
      if (auto tape = list_tape<V>(*text); tape && tape->table.size() <= kMaxText) {
        JsResult r;
        r.tape = std::move(*tape);
        return r;
      }
    }
  }
  FENRO_TRY(V value, std::move(reply).read());
  return of(value);
}

}  // namespace fenro_node::js_text
