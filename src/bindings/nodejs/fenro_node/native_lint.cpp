#include "fenro_node/native_lint.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fenro_core/json.h"
#include "fenro_core/lint/node_tape.h"
#include "fenro_core/lint/registry.h"
#include "fenro_core/utf8.h"
#include "fenro_node/js_text.h"
#include "fenro_node/module_data.h"
#include "fenro_node/util.h"

namespace fenro_node::native_lint {

namespace {

using fenro::Json;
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
  const keysOf = Object.keys;
  const claimsArray = Array.isArray;
  const finite = Number.isFinite;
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
    const b = new a.constructor(new ArrayBuffer(length * a.BYTES_PER_ELEMENT));
    if (length > a.length) b.set(a);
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
  // Each typeof compared with its text where it is taken: the engine then tests the value's type
  // instead of making the text.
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
        const stop = value(e, depth + 1);
        if (stop !== 0) return stop;
        count++;
      }
      ops[at] = OBJECT + count * SHIFT;
      return 0;
    }
    if (typeof v === 'boolean') {
      put(v ? TRUE : FALSE);
      return 0;
    }
    if (typeof v === 'number' && finite(v)) {
      put(NUMBER);
      if (nn === nums.length) nums = state.nums = grown(nums, nums.length * 2);
      nums[nn++] = v;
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
  auto walk = std::make_unique<LintNodeWalk>();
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

// Reads the node by the walk; false when the conversion's route must read it. Throws the error
// of a value the conversion refuses, and the exception of a getter or trap that threw.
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

// Diagnostics are made into objects by a script, from ops that the engine writes into a typed
// array: per diagnostic its three texts, its range and its number of suggestions; per
// suggestion its two texts and number of fixes; per fix its range and text. A text is either a
// string the script keeps (the rule's name and the texts of its message table, the same for
// every report: (index << 1)) or the next piece of one string that carries the others ((length
// in UTF-16 code units << 1) | 1). The objects are literals with their keys in ascending order,
// the form JSON.parse gives the diagnostics' JSON text, and are made far faster than Node-API
// or JSON.parse can.
constexpr const char* kDiagnosticsBuilderSource = R"js((function () {
  'use strict';
  const texts = [];
  const build = (ops, count, pieces) => {
    let i = 0;
    let at = 0;
    const text = () => {
      const o = ops[i++];
      if ((o & 1) === 0) return texts[o >>> 1];
      const end = at + (o >>> 1);
      const s = pieces.slice(at, end);
      at = end;
      return s;
    };
    const out = [];
    while (i < count) {
      const ruleName = text();
      const messageId = text();
      const message = text();
      const start = ops[i++];
      const end = ops[i++];
      let n = ops[i++];
      if (n === 0) {
        out.push({ message, messageId, range: { end, start }, ruleName });
        continue;
      }
      const suggestions = [];
      for (; n > 0; n--) {
        const id = text();
        const said = text();
        const fixes = [];
        for (let f = ops[i++]; f > 0; f--) {
          const fixStart = ops[i++];
          const fixEnd = ops[i++];
          fixes.push({ range: { end: fixEnd, start: fixStart }, replacementText: text() });
        }
        suggestions.push({ fixes, message: said, messageId: id });
      }
      out.push({ message, messageId, range: { end, start }, ruleName, suggestions });
    }
    return out;
  };
  return [build, texts];
}))js";

// The builder of this environment, compiled on first use; null when that is not possible.
LintDiagnosticsBuilder* diagnostics_builder(Napi::Env env, ModuleData& data) {
  if (data.lint_diagnostics) return data.lint_diagnostics.get();
  if (data.lint_diagnostics_failed) return nullptr;
  napi_value factory = nullptr;
  napi_value pair = nullptr;
  napi_value build = nullptr;
  napi_value texts = nullptr;
  if (napi_run_script(env, Napi::String::New(env, kDiagnosticsBuilderSource), &factory) != napi_ok ||
      napi_call_function(env, factory, factory, 0, nullptr, &pair) != napi_ok ||
      napi_get_element(env, pair, 0, &build) != napi_ok || napi_get_element(env, pair, 1, &texts) != napi_ok) {
    napi_value ignored = nullptr;
    napi_get_and_clear_last_exception(env, &ignored);
    data.lint_diagnostics_failed = true;
    return nullptr;
  }
  auto b = std::make_unique<LintDiagnosticsBuilder>();
  b->build = Napi::Persistent(Napi::Function(env, build));
  b->texts = Napi::Persistent(Napi::Object(env, texts));
  data.lint_diagnostics = std::move(b);
  return data.lint_diagnostics.get();
}

class DiagnosticsOps {
 public:
  DiagnosticsOps(Napi::Env env, LintDiagnosticsBuilder& b, const fenro::lint::NativeLintRule& rule) noexcept
      : env_(env), b_(b), rule_(rule) {}

  // Writes the diagnostics' ops; false when a text is no well-formed UTF-8 (the text route then
  // gives it the conversion's replacement characters) or a JavaScript call failed.
  bool write(const std::vector<fenro::lint::LintDiagnostic>& diagnostics) {
    for (const fenro::lint::LintDiagnostic& d : diagnostics) {
      const std::string_view* table_id = id_in_table(d.message_id);
      if (!text(d.rule_name, rule_.name()) || !text(d.message_id, table_id ? *table_id : std::string_view()) ||
          !text(d.message, table_id ? fenro::lint::context::resolve_message(rule_.messages(), *table_id)
                                    : std::string_view())) {
        return false;
      }
      ops_.push_back(d.range.start);
      ops_.push_back(d.range.end);
      ops_.push_back(static_cast<std::uint32_t>(d.suggestions.size()));
      for (const fenro::lint::LintSuggestion& s : d.suggestions) {
        const std::string_view* suggestion_id = id_in_table(s.message_id);
        if (!text(s.message_id, suggestion_id ? *suggestion_id : std::string_view()) ||
            !text(s.message, suggestion_id ? fenro::lint::context::resolve_message(rule_.messages(), *suggestion_id)
                                           : std::string_view())) {
          return false;
        }
        ops_.push_back(static_cast<std::uint32_t>(s.fixes.size()));
        for (const fenro::lint::LintFix& f : s.fixes) {
          ops_.push_back(f.range.start);
          ops_.push_back(f.range.end);
          if (!text(f.replacement_text, std::string_view())) return false;
        }
      }
    }
    return true;
  }

  // The diagnostics as JavaScript objects.
  // The ops go into the builder's typed array, which is replaced only by a larger one.
  Napi::Value build() {
    const std::size_t count = ops_.size();
    if (b_.ops.IsEmpty() || b_.ops_data.size() < count) {
      napi_value buffer = nullptr;
      napi_value array = nullptr;
      void* data = nullptr;
      const std::size_t capacity = std::max<std::size_t>(count, 1024);
      NAPI_THROW_IF_FAILED(env_, napi_create_arraybuffer(env_, capacity * sizeof(std::uint32_t), &data, &buffer),
                           Napi::Value());
      NAPI_THROW_IF_FAILED(env_, napi_create_typedarray(env_, napi_uint32_array, capacity, buffer, 0, &array),
                           Napi::Value());
      b_.ops = Napi::Persistent(Napi::Object(env_, array));
      b_.ops_data = std::span<std::uint32_t>(static_cast<std::uint32_t*>(data), capacity);
    }
    std::copy(ops_.begin(), ops_.end(), b_.ops_data.begin());
    napi_value pieces = nullptr;
    napi_status status = ascii_ ? napi_create_string_latin1(env_, pieces_.data(), pieces_.size(), &pieces)
                                : napi_create_string_utf8(env_, pieces_.data(), pieces_.size(), &pieces);
    NAPI_THROW_IF_FAILED(env_, status, Napi::Value());
    return b_.build.Call({b_.ops.Value(), Napi::Number::New(env_, static_cast<double>(count)), Napi::Value(env_, pieces)});
  }

 private:
  // The entry of the rule's message table with this id, whose texts are the ones kept.
  const std::string_view* id_in_table(std::string_view id) const noexcept {
    for (const fenro::lint::MessageEntry& m : rule_.messages()) {
      if (m.id == id) return &m.id;
    }
    return nullptr;
  }

  // `value`, kept by the script when it is the static text `kept`, else as a piece.
  bool text(const std::string& value, std::string_view kept) {
    if (!kept.empty() && value == kept) {
      auto [it, inserted] = b_.kept.try_emplace(kept.data(), LintDiagnosticsBuilder::Kept{kept.size(), 0});
      if (inserted) {
        napi_value s = nullptr;
        const auto index = static_cast<std::uint32_t>(b_.kept.size() - 1);
        if (napi_create_string_utf8(env_, kept.data(), kept.size(), &s) != napi_ok ||
            napi_set_element(env_, b_.texts.Value(), index, s) != napi_ok) {
          b_.kept.erase(it);
          return false;
        }
        it->second.index = index;
      }
      if (it->second.size == kept.size()) {
        ops_.push_back(it->second.index << 1);
        return true;
      }
    }
    std::size_t units = 0;
    bool ascii = true;
    for (std::size_t i = 0; i < value.size();) {
      const auto c = static_cast<unsigned char>(value[i]);
      if (c < 0x80) {
        ++i;
        ++units;
        continue;
      }
      const fenro::utf8::Char ch = fenro::utf8::decode(std::string_view(value).substr(i));
      if (!ch.valid) return false;
      ascii = false;
      units += fenro::utf8::utf16_length(ch.code_point);
      i += ch.length;
    }
    if (units > (std::numeric_limits<std::uint32_t>::max() >> 1)) return false;
    ascii_ = ascii_ && ascii;
    pieces_ += value;
    ops_.push_back(static_cast<std::uint32_t>(units << 1) | 1u);
    return true;
  }

  Napi::Env env_;
  LintDiagnosticsBuilder& b_;
  const fenro::lint::NativeLintRule& rule_;
  std::vector<std::uint32_t> ops_;
  std::string pieces_;
  bool ascii_ = true;
};

// The diagnostics as JavaScript values: by the builder, or as JSON text for JSON.parse where it
// cannot take them.
Napi::Value diagnostics_to_js(Napi::Env env, const fenro::lint::NativeLintRule& rule,
                              const std::vector<fenro::lint::LintDiagnostic>& diagnostics) {
  if (LintDiagnosticsBuilder* b = diagnostics_builder(env, ModuleData::of(env))) {
    DiagnosticsOps ops(env, *b, rule);
    if (ops.write(diagnostics)) return ops.build();
  }
  return js_text::to_js(env, js_text::of(diagnostics));
}

}  // namespace

LintNode read_lint_node(Napi::Env env, Napi::Value value) {
  LintNode node;
  if (!value.IsEmpty() && read_by_walk(env, value, node)) return node;
  return util::unwrap(env, fenro::lint::read_lint_node(util::to_json(env, value)));
}

Napi::Value run_native_lint_rule(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  std::string name;
  {
    // Rule names fit the buffer; a text that may not have (Node-API stops before a character
    // that does not fit whole) is asked for its length first.
    napi_value arg = info[0];
    char buf[64];
    std::size_t len = 0;
    napi_status s = napi_get_value_string_utf8(env, arg, buf, sizeof buf, &len);
    if (s != napi_ok) throw util::status_error(env, s, "the rule name must be a string");
    if (len + 4 < sizeof buf) {
      name.assign(buf, len);
    } else {
      napi_get_value_string_utf8(env, arg, nullptr, 0, &len);
      name.resize(len);
      napi_get_value_string_utf8(env, arg, name.data(), len + 1, &len);
    }
  }
  LintNode node = read_lint_node(env, info[1]);
  const fenro::lint::NativeLintRule* rule = fenro::lint::registry::default_type_aware_registry().find(name);
  if (!rule) throw util::generic_failure(env, "unknown native lint rule: " + name);
  std::vector<fenro::lint::LintDiagnostic> diagnostics = util::unwrap(env, fenro::lint::registry::run_rule(*rule, node));
  if (diagnostics.empty()) return Napi::Array::New(env);
  return diagnostics_to_js(env, *rule, diagnostics);
}

Napi::Value native_lint_rule_metas(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  std::vector<fenro::lint::RuleMeta> metas;
  for (const auto& rule : fenro::lint::registry::default_type_aware_registry().rules()) metas.push_back(rule->meta());
  return util::to_value(env, metas);
}

}  // namespace fenro_node::native_lint
