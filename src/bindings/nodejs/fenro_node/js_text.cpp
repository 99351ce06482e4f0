#include "fenro_node/js_text.h"

#include <atomic>
#include <charconv>
#include <cstring>
#include <cmath>
#include <limits>

#include "fenro_core/utf8.h"
#include "fenro_node/module_data.h"
#include "fenro_node/util.h"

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

namespace {

// 0: no environment has compiled the builder yet; 1: all that tried could; 2: one could not
// (code generation from strings is off), so lists go as text from then on.
std::atomic<int> g_tapes{0};

// The builder of values from tapes, given the functions it uses as they were when the module
// loaded. Objects are copies of one template per shape (made with define semantics, like
// JSON.parse makes its objects, so a "__proto__" key or a setter on Object.prototype changes
// nothing) whose own properties are then set in order; arrays are literals or Array.from.
constexpr const char* kTapeBuilderSource = R"JS((function (from, fromEntries, create, parse, quote, MakeFunction) {
  'use strict';
  // An object of one shape is made by a literal of its keys, compiled once per shape (up to a
  // bound; past it, by a copy of a template). Literals and templates define their properties,
  // as JSON.parse does, so a "__proto__" key or a setter on Object.prototype changes nothing.
  const makers = create(null);
  let compiled = 0;
  let compiling = true;
  const makerOf = (keys) => {
    const id = quote(keys);
    let m = makers[id];
    if (m !== undefined) return m;
    if (compiling && compiled < 4096 && keys.length <= 256) {
      let body = '';
      for (let i = 0; i < keys.length; i++) {
        const k = keys[i];
        body += (i ? ',' : '') + (k === '__proto__' ? '["__proto__"]' : quote(k)) + ':v()';
      }
      try {
        m = new MakeFunction('v', 'return {' + body + '};');
        compiled++;
      } catch {
        compiling = false;  // code generation from strings is off
      }
    }
    if (m === undefined) {
      const t = fromEntries(from(keys, (k) => [k, null]));
      m = (v) => {
        const o = { ...t };
        for (let i = 0; i < keys.length; i++) o[keys[i]] = v();
        return o;
      };
    }
    makers[id] = m;
    return m;
  };
  return function build(ops, nums, text) {
    const table = parse(text);
    const shapes = table[0];
    const strings = table[1];
    const local = create(null);
    let ip = 0;
    let np = 0;
    const value = () => {
      const op = ops[ip++];
      const arg = op >>> 3;
      switch (op & 7) {
        case 0: return strings[arg];
        case 1: return nums[np++];
        case 2: {
          let m = local[arg];
          if (m === undefined) m = local[arg] = makerOf(shapes[arg]);
          return m(value);
        }
        case 3:
          switch (arg) {
            case 0: return [];
            case 1: return [value()];
            case 2: return [value(), value()];
            case 3: return [value(), value(), value()];
            default: return from({ length: arg }, value);
          }
        case 4: return null;
        case 5: return true;
        default: return false;
      }
    };
    return value();
  };
}))JS";

void compile_tape_builder(Napi::Env env, Napi::Function parse) {
  napi_value outer = nullptr;
  napi_value builder = nullptr;
  bool ok = napi_run_script(env, Napi::String::New(env, kTapeBuilderSource), &outer) == napi_ok;
  if (ok) {
    Napi::Object global = env.Global();
    Napi::Object array = global.Get("Array").As<Napi::Object>();
    Napi::Object object = global.Get("Object").As<Napi::Object>();
    Napi::Object json = global.Get("JSON").As<Napi::Object>();
    napi_value args[] = {array.Get("from"), object.Get("fromEntries"), object.Get("create"), parse, json.Get("stringify"),
                         global.Get("Function")};
    ok = napi_call_function(env, global, outer, 6, args, &builder) == napi_ok;
  }
  if (!ok) {
    napi_value ignored = nullptr;
    napi_get_and_clear_last_exception(env, &ignored);
    g_tapes.store(2);
    return;
  }
  ModuleData::of(env).tape_builder = Napi::Persistent(Napi::Function(env, builder));
  int unknown = 0;
  g_tapes.compare_exchange_strong(unknown, 1);
}

Napi::Value parse_text(Napi::Env env, std::string&& text, bool one_byte) {
  napi_value string = nullptr;
  napi_status status = one_byte ? napi_create_string_latin1(env, text.data(), text.size(), &string)
                                : napi_create_string_utf8(env, text.data(), text.size(), &string);
  NAPI_THROW_IF_FAILED(env, status, Napi::Value());
  std::string().swap(text);
  return ModuleData::of(env).json_parse.Call({Napi::Value(env, string)});
}

template <class T>
napi_value typed_array(Napi::Env env, const std::vector<T>& items, napi_typedarray_type type) {
  void* data = nullptr;
  napi_value buffer = nullptr;
  napi_value array = nullptr;
  NAPI_THROW_IF_FAILED(env, napi_create_arraybuffer(env, items.size() * sizeof(T), &data, &buffer), nullptr);
  if (!items.empty()) std::memcpy(data, items.data(), items.size() * sizeof(T));
  NAPI_THROW_IF_FAILED(env, napi_create_typedarray(env, type, items.size(), buffer, 0, &array), nullptr);
  return array;
}

Napi::Value tape_to_js(Napi::Env env, Tape&& tape) {
  ModuleData& data = ModuleData::of(env);
  // Tapes are made only while every environment has its builder, and an environment that
  // cannot compile it says so when the module loads, before it can start a call.
  if (data.tape_builder.IsEmpty()) NAPI_THROW(Napi::Error::New(env, "no builder for a result tape"), Napi::Value());
  napi_value ops = typed_array(env, tape.ops, napi_uint32_array);
  napi_value nums = typed_array(env, tape.nums, napi_float64_array);
  napi_value table = nullptr;
  napi_status status = tape.one_byte ? napi_create_string_latin1(env, tape.table.data(), tape.table.size(), &table)
                                     : napi_create_string_utf8(env, tape.table.data(), tape.table.size(), &table);
  NAPI_THROW_IF_FAILED(env, status, Napi::Value());
  return data.tape_builder.Call({Napi::Value(env, ops), Napi::Value(env, nums), Napi::Value(env, table)});
}

}  // namespace

bool tapes_enabled() noexcept { return g_tapes.load(std::memory_order_relaxed) == 1; }

void capture_parse(Napi::Env env) {
  Napi::Object json = env.Global().Get("JSON").As<Napi::Object>();
  Napi::Function parse = json.Get("parse").As<Napi::Function>();
  ModuleData::of(env).json_parse = Napi::Persistent(parse);
  compile_tape_builder(env, parse);
}

Napi::Value to_js(Napi::Env env, JsResult&& result) {
  if (result.value) return util::to_js(env, *result.value);
  if (result.tape) return tape_to_js(env, std::move(*result.tape));
  return parse_text(env, std::move(result.text), result.one_byte);
}

}  // namespace fenro_node::js_text
