#include "fenro_node/js_text.h"

// The writers of JSON texts and tapes: no Node.js here, so that tests and benchmarks can use
// them without an engine.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "fenro_core/utf8.h"

namespace fenro_node::js_text {

using fenro::Json;

void Writer::unsigned_integer(std::uint64_t u) {
  char buf[24];
  auto end = std::to_chars(buf, buf + sizeof buf, u).ptr;
  // JavaScript numbers stop at 2^53; util::to_js keeps unsigned values beyond the signed 64-bit
  // range exact as strings of their digits.
  bool as_string = u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  if (as_string) out_.push_back('"');
  out_.append(buf, end);
  if (as_string) out_.push_back('"');
}

void Writer::signed_integer(std::int64_t i) {
  char buf[24];
  out_.append(buf, std::to_chars(buf, buf + sizeof buf, i).ptr);
}

void Writer::floating(double d) {
  if (!std::isfinite(d)) {
    failed_ = true;
    out_ += "null";
    return;
  }
  // The shortest text that reads back as exactly this double, as JSON.parse reads it.
  char buf[32];
  out_.append(buf, std::to_chars(buf, buf + sizeof buf, d).ptr);
}

void Writer::string(std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  out_.push_back('"');
  std::size_t start = 0;
  bool wide = false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x80) {
      wide = true;
      continue;
    }
    if (c != '"' && c != '\\' && c >= 0x20) continue;
    out_.append(s.data() + start, i - start);
    start = i + 1;
    out_.push_back('\\');
    switch (c) {
      case '"': out_.push_back('"'); break;
      case '\\': out_.push_back('\\'); break;
      case '\n': out_.push_back('n'); break;
      case '\r': out_.push_back('r'); break;
      case '\t': out_.push_back('t'); break;
      default:
        out_ += "u00";
        out_.push_back(kHex[c >> 4]);
        out_.push_back(kHex[c & 15]);
        break;
    }
  }
  out_.append(s.data() + start, s.size() - start);
  out_.push_back('"');
  if (wide) {
    one_byte_ = false;
    // util::to_js makes the string with napi_create_string_utf8, which replaces ill-formed
    // sequences; JSON.parse cannot be told to do the same.
    if (!fenro::utf8::is_valid(s)) failed_ = true;
  }
}

namespace {

// A JSON value through the calls that both writers take.
template <class W>
void write_json(W& w, const Json& v) {
  switch (v.type()) {
    case Json::value_t::null: w.null(); break;
    case Json::value_t::boolean: w.boolean(v.get<bool>()); break;
    case Json::value_t::number_integer: w.signed_integer(v.get<std::int64_t>()); break;
    case Json::value_t::number_unsigned: w.unsigned_integer(v.get<std::uint64_t>()); break;
    case Json::value_t::number_float: w.floating(v.get<double>()); break;
    case Json::value_t::string: w.string(v.get_ref<const std::string&>()); break;
    case Json::value_t::array: {
      w.raw('[');
      bool first = true;
      for (const Json& e : v.get_ref<const Json::array_t&>()) {
        if (!first) w.raw(',');
        first = false;
        write_json(w, e);
      }
      w.raw(']');
      break;
    }
    case Json::value_t::object: {
      w.raw('{');
      bool first = true;
      for (const auto& [k, e] : v.get_ref<const Json::object_t&>()) {
        if (!first) w.raw(',');
        first = false;
        w.key(k);
        write_json(w, e);
      }
      w.raw('}');
      break;
    }
    default: w.null(); break;  // what util::to_js makes of the other kinds
  }
}

}  // namespace

void Writer::json(const Json& v) { write_json(*this, v); }

// ---- Tapes ----

TapeWriter::TapeWriter() {
  tape_.ops.reserve(64);
  open_.reserve(16);
  string_slots_.assign(64, StringSlot{0, 0, 0, kNoString});
}

void TapeWriter::too_large(std::size_t at) {
  failed_ = true;
  tape_.ops[at] &= 7u;
}

void TapeWriter::raw(char c) {
  switch (c) {
    case '{':
    case '[':
      op(c == '{' ? Tape::Object : Tape::Array, 0);
      open_.push_back(Frame{tape_.ops.size() - 1, keys_.size(), 0});
      break;
    case '}': {
      Frame f = open_.back();
      open_.pop_back();
      // The object's shape: its keys in the order written.
      std::string_view keys = keys_.view().substr(f.keys_from);
      auto found = shape_ids_.find(keys);
      std::uint32_t id;
      if (found != shape_ids_.end()) {
        id = found->second;
      } else {
        id = next_shape_++;
        shape_ids_.emplace(std::string(keys), id);
        if (id > 0) shapes_.raw(',');
        shapes_.raw('[');
        if (!keys.empty()) {
          std::string_view list = keys.substr(0, keys.size() - 1);  // without the last comma
          for (char k : list) shapes_.raw(k);
        }
        shapes_.raw(']');
      }
      keys_.truncate(f.keys_from);
      set_op(f.op, Tape::Object, id);
      break;
    }
    case ']': {
      Frame f = open_.back();
      open_.pop_back();
      set_op(f.op, Tape::Array, f.count);
      break;
    }
    default: break;  // the commas between elements
  }
}

void TapeWriter::key(std::string_view key) {
  keys_.string(key);
  keys_.raw(',');
}

void TapeWriter::digits(std::uint64_t u) {
  char buf[24];
  string(std::string_view(buf, static_cast<std::size_t>(std::to_chars(buf, buf + sizeof buf, u).ptr - buf)));
}

void TapeWriter::floating(double d) {
  if (!std::isfinite(d)) failed_ = true;
  number(d);
}

namespace {

// A hash of a string's bytes, eight at a time; the table compares the bytes on every match.
std::uint64_t text_hash(std::string_view s) noexcept {
  constexpr std::uint64_t k = 0x9e3779b97f4a7c15ull;
  std::uint64_t h = s.size() * k;
  const char* p = s.data();
  std::size_t n = s.size();
  for (; n >= 8; p += 8, n -= 8) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    h = (h ^ w) * k;
    h ^= h >> 29;
  }
  if (n > 0) {
    std::uint64_t w = 0;
    std::memcpy(&w, p, n);
    h = (h ^ w) * k;
  }
  h ^= h >> 32;
  return h * k;
}

}  // namespace

void TapeWriter::string(std::string_view s) {
  if (Tape::decimal_text(s)) {
    op(Tape::DecimalText, 0);
    tape_.nums.push_back(Tape::decimal_value(s));
    return;
  }
  tape_.ops.push_back(0);
  set_string(tape_.ops.size() - 1, s);
  if (!open_.empty()) ++open_.back().count;
}

void TapeWriter::set_string(std::size_t at, std::string_view s) {
  std::uint64_t h = text_hash(s);
  std::size_t mask = string_slots_.size() - 1;
  for (std::size_t i = h & mask;; i = (i + 1) & mask) {
    StringSlot& slot = string_slots_[i];
    if (slot.id == kNoString) {
      std::uint32_t id = string_count_++;
      slot = StringSlot{h, string_bytes_.size(), s.size(), id};
      string_bytes_.append(s);
      if (id > 0) strings_.raw(',');
      strings_.string(s);
      set_op(at, Tape::String, id);
      if (std::size_t{string_count_} * 2 > string_slots_.size()) grow_strings();
      return;
    }
    if (slot.hash == h && slot.size == s.size() &&
        std::memcmp(string_bytes_.data() + slot.offset, s.data(), s.size()) == 0) {
      set_op(at, Tape::String, slot.id);
      return;
    }
  }
}

void TapeWriter::grow_strings() {
  std::vector<StringSlot> old(string_slots_.size() * 2, StringSlot{0, 0, 0, kNoString});
  old.swap(string_slots_);
  std::size_t mask = string_slots_.size() - 1;
  for (const StringSlot& slot : old) {
    if (slot.id == kNoString) continue;
    std::size_t i = slot.hash & mask;
    while (string_slots_[i].id != kNoString) i = (i + 1) & mask;
    string_slots_[i] = slot;
  }
}

void TapeWriter::json(const Json& v) { write_json(*this, v); }

namespace {

// Appends the elements between `from` and `to` of `v` to it (copied by index: the vector may
// move as it grows).
template <class T>
void append_own(std::vector<T>& v, std::size_t from, std::size_t to) {
  std::size_t at = v.size();
  v.resize(at + (to - from));
  T* data = v.data();
  for (std::size_t k = from; k < to; ++k) data[at++] = data[k];
}

}  // namespace

void TapeWriter::repeat(Mark from, Mark to) {
  if (!open_.empty()) ++open_.back().count;
  append_own(tape_.ops, from.ops, to.ops);
  append_own(tape_.nums, from.nums, to.nums);
}

namespace {

// A copy of the elements of `v` from `from` on: in `here` when they fit (a record's fields are
// mostly a few ops and numbers), otherwise in `scratch`.
template <class T, std::size_t N>
const T* copied_aside(const std::vector<T>& v, std::size_t from, T (&here)[N], std::vector<T>& scratch) {
  const T* first = v.data() + from;
  std::size_t n = v.size() - from;
  if (n <= N) return std::copy_n(first, n, here) - n;
  scratch.assign(first, first + n);
  return scratch.data();
}

}  // namespace

void TapeWriter::reorder(Mark from, const Span* spans, std::size_t n) {
  std::uint32_t ops_here[64];
  double nums_here[32];
  const std::uint32_t* ops = copied_aside(tape_.ops, from.ops, ops_here, scratch_.ops);
  const double* nums = copied_aside(tape_.nums, from.nums, nums_here, scratch_.nums);
  std::uint32_t* op_out = tape_.ops.data() + from.ops;
  double* num_out = tape_.nums.data() + from.nums;
  for (std::size_t i = 0; i < n; ++i) {
    const Span& s = spans[i];
    for (std::size_t k = s.ops_from; k < s.ops_to; ++k) *op_out++ = ops[k - from.ops];
    for (std::size_t k = s.nums_from; k < s.nums_to; ++k) *num_out++ = nums[k - from.nums];
  }
}

Tape TapeWriter::take() {
  if (keys_.failed() || shapes_.failed() || strings_.failed()) failed_ = true;
  Tape t = std::move(tape_);
  // The shapes of JSON objects copy their keys from keys_ byte by byte: whether those were
  // ASCII is known there.
  t.one_byte = keys_.one_byte() && shapes_.one_byte() && strings_.one_byte();
  t.table.reserve(shapes_.size() + strings_.size() + 6);
  t.table += "[[";
  t.table += shapes_.view();
  t.table += "],[";
  t.table += strings_.view();
  t.table += "]]";
  return t;
}

}  // namespace fenro_node::js_text
