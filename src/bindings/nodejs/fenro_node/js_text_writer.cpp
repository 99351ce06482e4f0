#include "fenro_node/js_text.h"

// The writers of JSON texts and tapes: no Node.js here, so that tests and benchmarks can use
// them without an engine.
#include <algorithm>
#include <charconv>
#include <cmath>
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
}

void TapeWriter::op(Tape::Op kind, std::uint64_t arg) {
  if (!open_.empty()) ++open_.back().count;
  if (arg >= (std::uint64_t{1} << (32 - Tape::kShift))) {
    failed_ = true;
    arg = 0;
  }
  tape_.ops.push_back(static_cast<std::uint32_t>(kind) | static_cast<std::uint32_t>(arg) << Tape::kShift);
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
      set_shape(f, id);
      break;
    }
    case ']': {
      Frame f = open_.back();
      open_.pop_back();
      if (f.count >= (1u << (32 - Tape::kShift))) failed_ = true;
      tape_.ops[f.op] = Tape::Array | f.count << Tape::kShift;
      break;
    }
    default: break;  // the commas between elements
  }
}

void TapeWriter::set_shape(const Frame& f, std::uint32_t id) {
  if (id >= (1u << (32 - Tape::kShift))) failed_ = true;
  tape_.ops[f.op] = Tape::Object | id << Tape::kShift;
}

void TapeWriter::key(std::string_view key) {
  keys_.string(key);
  keys_.raw(',');
}

void TapeWriter::unsigned_integer(std::uint64_t u) {
  // As Writer writes them: beyond the signed 64-bit range, a string of the digits.
  if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    char buf[24];
    string(std::string_view(buf, static_cast<std::size_t>(std::to_chars(buf, buf + sizeof buf, u).ptr - buf)));
    return;
  }
  number(static_cast<double>(u));
}

void TapeWriter::floating(double d) {
  if (!std::isfinite(d)) failed_ = true;
  number(d);
}

void TapeWriter::string(std::string_view s) {
  auto found = string_ids_.find(s);
  if (found != string_ids_.end()) {
    op(Tape::String, found->second);
    return;
  }
  auto id = static_cast<std::uint32_t>(string_ids_.size());
  string_ids_.emplace(std::string(s), id);
  if (id > 0) strings_.raw(',');
  strings_.string(s);
  op(Tape::String, id);
}

void TapeWriter::json(const Json& v) { write_json(*this, v); }

void TapeWriter::repeat(Mark from, Mark to) {
  if (!open_.empty()) ++open_.back().count;
  // Copied by index: the vectors may move as they grow.
  std::size_t ops = tape_.ops.size();
  tape_.ops.resize(ops + (to.ops - from.ops));
  std::copy_n(tape_.ops.begin() + static_cast<std::ptrdiff_t>(from.ops), to.ops - from.ops,
              tape_.ops.begin() + static_cast<std::ptrdiff_t>(ops));
  std::size_t nums = tape_.nums.size();
  tape_.nums.resize(nums + (to.nums - from.nums));
  std::copy_n(tape_.nums.begin() + static_cast<std::ptrdiff_t>(from.nums), to.nums - from.nums,
              tape_.nums.begin() + static_cast<std::ptrdiff_t>(nums));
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
