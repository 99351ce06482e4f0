#include "fenro_node/js_text.h"

#include <atomic>
#include <cstring>

#include "fenro_node/module_data.h"
#include "fenro_node/napi.h"
#include "fenro_node/util.h"

namespace fenro_node::js_text {

namespace {

// 0: no environment has compiled the builder yet; 1: all that tried could; 2: one could not
// (code generation from strings is off), so lists go as text from then on.
std::atomic<int> g_tapes{0};

// The builder of values from tapes, given the functions it uses as they were when the module
// loaded. Objects are copies of one template per shape (made with define semantics, like
// JSON.parse makes its objects, so a "__proto__" key or a setter on Object.prototype changes
// nothing) whose own properties are then set in order; arrays are literals, Array.from, or
// arrays of zeros made by JSON.parse (so their elements are own properties) filled in.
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
  // A long array is JSON.parse of as many zeros, whose elements are then its own (so no setter
  // on Array.prototype sees them being filled in), faster than Array.from calls back. Texts of
  // 2^k zeros are kept to be joined.
  const zeros = create(null);
  zeros[0] = '0';
  const zerosOf = (n) => {
    let text;
    for (let k = 0, m = n; m > 0; k++, m >>>= 1) {
      if (zeros[k] === undefined) zeros[k] = zeros[k - 1] + ',' + zeros[k - 1];
      if (m & 1) text = text === undefined ? zeros[k] : text + ',' + zeros[k];
    }
    return parse('[' + text + ']');
  };
  return function build(ops, nums, text) {
    const table = parse(text);
    const shapes = table[0];
    const strings = table[1];
    // The maker of each shape, in an array whose elements are its own (no setter sees them).
    const local = from({ length: shapes.length });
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
            default: {
              if (arg < 32) return from({ length: arg }, value);
              const a = zerosOf(arg);
              for (let i = 0; i < arg; i++) a[i] = value();
              return a;
            }
          }
        case 4: return null;
        case 5: return true;
        case 6: return false;
        default: return '' + nums[np++];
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
    // An environment that is ending (a Worker terminated while it loads the module) cannot run
    // even a trivial script; its failure says nothing of the others, which keep their tapes.
    napi_value zero = nullptr;
    bool runs = napi_run_script(env, Napi::String::New(env, "0"), &zero) == napi_ok;
    napi_get_and_clear_last_exception(env, &ignored);
    if (runs) g_tapes.store(2);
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
