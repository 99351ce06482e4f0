#include "fenro_node/native_lint_walk.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "fenro_core/json.h"
#include "fenro_core/lint/node_tape.h"
#include "fenro_node/module_data.h"
#include "fenro_node/util.h"

namespace fenro_node {

// The script that reads lint nodes, the typed arrays it writes its tapes into (their data, in
// place) and the buffer of a tape's text.
struct LintNodeWalk {
  Napi::FunctionReference read;
  Napi::ObjectReference state;
  // ops written, numbers written, times the arrays were replaced, code units of the text
  std::span<std::uint32_t> meta;
  std::span<std::uint32_t> ops;
  std::span<double> nums;
  std::uint32_t arrays = 0;  // meta[2] when `ops` and `nums` were looked up
  std::unique_ptr<char[]> text;
  std::size_t text_capacity = 0;
};

namespace native_lint {

namespace {

using fenro::lint::LintNode;

// Reading a node property by property through Node-API costs about twice what the host pays to
// marshal the same value itself (JSON.parse(JSON.stringify(node))): listing an object's keys
// there is slow, and each call crosses into the engine. So the node is read once by a small
// script, which walks it as the conversion of util.h does (own enumerable string keys in their
// order, properties whose value is undefined left out, array elements by index) and writes what
// it finds as a tape (fenro_core/lint/node_tape.h): ops and numbers into typed arrays that the
// engine reads in place, the strings one after another into one string, which crosses over in
// one piece. Every getter runs once, and the node is whatever that one reading found.
//
// The walk stops where the value is not one the tape can stand for: a value the conversion
// refuses (left in `state.refused`; the conversion words the error from it), an undefined array
// element or a hole (found at the first one, whatever the array's length claims), and what only
// the conversion reads the way it must: a proxy, which Array.isArray looks through but the
// engine reads as the object it is, and nesting at the conversion's depth limit, where it tells
// a cycle from depth. A throwing getter or proxy trap ends the walk with its exception.
//
// `meta` holds the counts of the last tape (ops, numbers, code units of the text) and the
// number of times the typed arrays were replaced, so that the engine looks them up again only
// then.
constexpr const char* kNodeWalkSource = R"js((function (isArray, maxDepth, tapeKeys) {
  'use strict';
  // Taken when the script is made, so that JavaScript code that replaces them later changes
  // nothing here.
  const keysOf = Object.keys;
  const claimsArray = Array.isArray;
  const finite = Number.isFinite;
  const copy = Function.prototype.call.bind(Object.getPrototypeOf(Uint32Array.prototype).set);
  const STRING = 0, NUMBER = 1, OBJECT = 2, ARRAY = 3, NULL = 4, TRUE = 5, FALSE = 6, KEY = 7, SHIFT = 8;
  const REFUSED = 1, HOLE = 2, CONVERSION = 3;
  const OPS = 4096, NUMS = 1024, KEPT = 1 << 16;
  // The keys of the node's form, as the engine lists them, each written as one op.
  const KEYS = ['kind', 'range', 'text', 'typeTexts', 'propertyNames', 'fields', 'children', 'childLists', 'start', 'end'];
  const sameKeys = tapeKeys.length === KEYS.length && KEYS.every((k, i) => k === tapeKeys[i]);
  const keyOp = !sameKeys ? () => -1 : (k) => {
    switch (k.length) {
      case 3: return k === 'end' ? KEY + 9 * SHIFT : -1;
      case 4: return k === 'kind' ? KEY : k === 'text' ? KEY + 2 * SHIFT : -1;
      case 5: return k === 'range' ? KEY + SHIFT : k === 'start' ? KEY + 8 * SHIFT : -1;
      case 6: return k === 'fields' ? KEY + 5 * SHIFT : -1;
      case 8: return k === 'children' ? KEY + 6 * SHIFT : -1;
      case 9: return k === 'typeTexts' ? KEY + 3 * SHIFT : -1;
      case 10: return k === 'childLists' ? KEY + 7 * SHIFT : -1;
      case 13: return k === 'propertyNames' ? KEY + 4 * SHIFT : -1;
      default: return -1;
    }
  };
  const state = {
    ops: new Uint32Array(new ArrayBuffer(OPS * 4)),
    nums: new Float64Array(new ArrayBuffer(NUMS * 8)),
    meta: new Uint32Array(new ArrayBuffer(16)),
    refused: undefined,
  };
  const meta = state.meta;
  let ops = state.ops;
  let nums = state.nums;
  let no = 0;
  let nn = 0;
  let text = '';
  const grown = (a, length) => {
    const b = a === ops ? new Uint32Array(new ArrayBuffer(length * 4)) : new Float64Array(new ArrayBuffer(length * 8));
    if (length > a.length) copy(b, a);
    meta[2]++;
    return b;
  };
  const put = (op) => {
    if (no === ops.length) ops = state.ops = grown(ops, ops.length * 2);
    ops[no++] = op;
  };
  let units = 0;
  const string = (s) => {
    put(s.length * SHIFT);
    units += s.length;
    text += s;
  };
  const number = (v) => {
    put(NUMBER);
    if (nn === nums.length) nums = state.nums = grown(nums, nums.length * 2);
    nums[nn++] = v;
  };
  // Each typeof compared with its text where it is taken: the engine then tests the value's type
  // instead of making the text. Strings, booleans and null, the most of what a node holds, are
  // written in the loops over elements and entries; everything else goes through value.
  const value = (v, depth) => {
    if (typeof v === 'string') {
      string(v);
      return 0;
    }
    if (typeof v === 'object') {
      if (v === null) {
        put(NULL);
        return 0;
      }
      if (depth >= maxDepth) return CONVERSION;
      if (claimsArray(v)) {
        if (!isArray(v)) return CONVERSION;
        const n = v.length;
        put(ARRAY);
        put(n);
        for (let i = 0; i < n; i++) {
          const e = v[i];
          if (typeof e === 'string') {
            string(e);
            continue;
          }
          if (e === undefined) return HOLE;
          const stop = value(e, depth + 1);
          if (stop !== 0) return stop;
        }
        return 0;
      }
      const keys = keysOf(v);
      if (keys.length >= 1 << 29) return CONVERSION;
      const at = no;
      put(OBJECT);
      let count = 0;
      for (let i = 0; i < keys.length; i++) {
        const k = keys[i];
        const e = v[k];
        if (e === undefined) continue;
        const op = keyOp(k);
        if (op < 0) string(k);
        else put(op);
        count++;
        if (typeof e === 'string') {
          string(e);
        } else if (typeof e === 'boolean') {
          put(e ? TRUE : FALSE);
        } else if (e === null) {
          put(NULL);
        } else {
          const stop = value(e, depth + 1);
          if (stop !== 0) return stop;
        }
      }
      ops[at] = OBJECT + count * SHIFT;
      return 0;
    }
    if (typeof v === 'boolean') {
      put(v ? TRUE : FALSE);
      return 0;
    }
    if (typeof v === 'number' && finite(v)) {
      number(v);
      return 0;
    }
    state.refused = v;
    return REFUSED;
  };
  // A getter that runs a rule itself while this walk is in progress finds the tape in use, and
  // its node takes the conversion's route.
  let busy = false;
  const read = (node) => {
    if (busy) return CONVERSION;
    // A tape that grew for one large node is not kept for the next.
    if (ops.length > KEPT) ops = state.ops = grown(ops, OPS);
    if (nums.length > KEPT) nums = state.nums = grown(nums, NUMS);
    no = 0;
    nn = 0;
    units = 0;
    text = '';
    busy = true;
    let stop;
    try {
      stop = value(node, 0);
    } finally {
      busy = false;
    }
    meta[0] = no;
    meta[1] = nn;
    meta[3] = units;
    const t = text;
    text = '';
    return stop === 0 ? t : stop;
  };
  return [read, state];
}))js";
static_assert(fenro::lint::NodeTape::kShift == 3 && fenro::lint::NodeTape::Key == 7,
              "the walk writes ops as the tape's reader reads them");

enum WalkStop { Refused = 1, Hole = 2, Conversion = 3 };

// napi_is_array: true for arrays, false for a proxy, which the conversion reads as an object.
napi_value is_array_callback(napi_env env, napi_callback_info info) {
  std::size_t argc = 1;
  napi_value arg = nullptr;
  bool is = false;
  napi_value out = nullptr;
  if (napi_get_cb_info(env, info, &argc, &arg, nullptr, nullptr) == napi_ok && argc == 1) napi_is_array(env, arg, &is);
  napi_get_boolean(env, is, &out);
  return out;
}

// The data of the typed array under `key` of the walk's state.
template <class T>
bool typed_array(napi_env env, napi_value state, const char* key, std::span<T>& out) {
  napi_value array = nullptr;
  napi_typedarray_type type;
  std::size_t length = 0;
  void* data = nullptr;
  if (napi_get_named_property(env, state, key, &array) != napi_ok ||
      napi_get_typedarray_info(env, array, &type, &length, &data, nullptr, nullptr) != napi_ok) {
    return false;
  }
  out = std::span<T>(static_cast<T*>(data), length);
  return true;
}

// The walk of this environment, compiled on first use; null when that is not possible (code
// generation from strings is off, for one), and every node takes the conversion's route.
LintNodeWalk* node_walk(Napi::Env env, ModuleData& data) {
  if (data.lint_node_walk) return data.lint_node_walk.get();
  if (data.lint_node_walk_failed) return nullptr;
  auto walk = std::make_shared<LintNodeWalk>();
  napi_value factory = nullptr;
  napi_value args[3] = {};
  napi_value pair = nullptr;
  napi_value read = nullptr;
  napi_value state = nullptr;
  bool ok = napi_run_script(env, Napi::String::New(env, kNodeWalkSource), &factory) == napi_ok &&
            napi_create_function(env, "isArray", NAPI_AUTO_LENGTH, is_array_callback, nullptr, &args[0]) == napi_ok &&
            napi_create_uint32(env, static_cast<std::uint32_t>(fenro::json::kMaxDepth), &args[1]) == napi_ok &&
            napi_create_array(env, &args[2]) == napi_ok;
  for (std::uint32_t i = 0; ok && i < std::size(fenro::lint::kTapeKeys); ++i) {
    napi_value key = nullptr;
    std::string_view k = fenro::lint::kTapeKeys[i];
    ok = napi_create_string_utf8(env, k.data(), k.size(), &key) == napi_ok && napi_set_element(env, args[2], i, key) == napi_ok;
  }
  ok = ok && napi_call_function(env, factory, factory, 3, args, &pair) == napi_ok &&
       napi_get_element(env, pair, 0, &read) == napi_ok && napi_get_element(env, pair, 1, &state) == napi_ok &&
       typed_array(env, state, "meta", walk->meta) && walk->meta.size() >= 4;
  if (!ok) {
    napi_value ignored = nullptr;
    napi_get_and_clear_last_exception(env, &ignored);
    data.lint_node_walk_failed = true;
    return nullptr;
  }
  walk->read = Napi::Persistent(Napi::Function(env, read));
  walk->state = Napi::Persistent(Napi::Object(env, state));
  walk->arrays = walk->meta[2] + 1;  // looked up on the first reading
  data.lint_node_walk = std::move(walk);
  return data.lint_node_walk.get();
}

// The tape's ops and numbers, where the walk left them.
bool tape_parts(napi_env env, LintNodeWalk& walk, fenro::lint::NodeTape& tape) {
  if (walk.arrays != walk.meta[2]) {
    napi_value state = walk.state.Value();
    if (!typed_array(env, state, "ops", walk.ops) || !typed_array(env, state, "nums", walk.nums)) return false;
    walk.arrays = walk.meta[2];
  }
  const std::uint32_t ops = walk.meta[0];
  const std::uint32_t nums = walk.meta[1];
  if (ops > walk.ops.size() || nums > walk.nums.size()) return false;
  tape.ops = walk.ops.first(ops);
  tape.nums = walk.nums.first(nums);
  return true;
}

// The text the walk wrote, as UTF-8 (a lone surrogate as U+FFFD, as the conversion has it), of
// the length in code units that the walk counted.
bool tape_text(napi_env env, napi_value text, LintNodeWalk& walk, fenro::lint::NodeTape& tape) {
  const std::size_t units = walk.meta[3];
  std::size_t bytes = 0;
  const std::size_t capacity = units * 3 + 1;
  if (walk.text_capacity < capacity) {
    walk.text.reset(new char[capacity]);
    walk.text_capacity = capacity;
  }
  // (Were the count wrong, the text would not read to its end, and the tape would not read.)
  if (napi_get_value_string_utf8(env, text, walk.text.get(), capacity, &bytes) != napi_ok) return false;
  tape.text = std::string_view(walk.text.get(), bytes);
  // Every other character takes more bytes in UTF-8 than code units in UTF-16.
  tape.ascii = bytes == units;
  return true;
}

}  // namespace

bool read_by_walk(Napi::Env env, napi_value value, LintNode& out) {
  ModuleData& data = ModuleData::of(env);
  LintNodeWalk* walk = node_walk(env, data);
  if (!walk) return false;
  napi_value result = nullptr;
  napi_value state = walk->state.Value();
  napi_status status = napi_call_function(env, state, walk->read.Value(), 1, &value, &result);
  if (status == napi_pending_exception) throw Napi::Error::New(env);
  napi_valuetype type;
  if (status != napi_ok || napi_typeof(env, result, &type) != napi_ok) return false;
  if (type == napi_number) {
    std::int32_t stop = 0;
    napi_get_value_int32(env, result, &stop);
    napi_value refused = nullptr;
    if (stop == Refused && napi_get_named_property(env, state, "refused", &refused) == napi_ok) {
      napi_value undefined = nullptr;
      napi_get_undefined(env, &undefined);
      napi_set_named_property(env, state, "refused", undefined);
      util::to_json(env, Napi::Value(env, refused));  // throws the conversion's error for it
    } else if (stop == Hole && napi_create_array_with_length(env, 1, &refused) == napi_ok) {
      util::to_json(env, Napi::Value(env, refused));  // the same for an array of one hole
    }
    return false;
  }
  fenro::lint::NodeTape tape;
  if (type != napi_string || !tape_text(env, result, *walk, tape) || !tape_parts(env, *walk, tape)) return false;
  bool read = fenro::lint::read_plain_lint_node(tape, out);
  if (!read) {
    if (std::optional<fenro::Json> v = fenro::lint::tape_value(tape)) {
      fenro::Result<LintNode> node = fenro::lint::read_lint_node(std::move(*v));
      if (!node.ok()) throw util::into_napi_error(env, node.error());
      out = std::move(node).value();
      read = true;
    }
  }
  // The text of one large node is not kept for the next.
  if (walk->text_capacity > (std::size_t{1} << 20)) {
    walk->text.reset();
    walk->text_capacity = 0;
  }
  return read;
}

}  // namespace native_lint
}  // namespace fenro_node
