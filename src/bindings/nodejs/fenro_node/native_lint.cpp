#include "fenro_node/native_lint.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fenro_core/json.h"
#include "fenro_core/lint/registry.h"
#include "fenro_node/module_data.h"
#include "fenro_node/util.h"

namespace fenro_node::native_lint {

namespace {

using fenro::Json;
using fenro::lint::LintNode;

// Reading a node property by property through Node-API costs about twice what the host pays to
// marshal the same value itself (JSON.parse(JSON.stringify(node))): listing an object's keys
// there is slow, and each call crosses into the engine. So the node is first handed to a small
// script, which checks that the value is one whose JSON text says exactly what the conversion of
// util.h would make of it, and then writes that text with the engine's own writer; the text is
// read back here with the JSON reader. The script answers null, and the value takes the
// conversion's route, whenever the text could differ: a value the conversion refuses (undefined
// array elements and holes, functions, symbols, bigints, NaN and infinities, nesting beyond the
// conversion's depth, which also stops cycles), an object that is not plain (another prototype,
// a toJSON method: the writer would call it), a whole number the conversion keeps as a float
// (beyond the unsigned and signed 32-bit ranges), and text with lone surrogates (the conversion
// replaces them). Getters run once for the check and once for the text.
constexpr const char* kNodeTextSource = R"js((function () {
  'use strict';
  const keysOf = Object.keys;
  const isArray = Array.isArray;
  const protoOf = Object.getPrototypeOf;
  const objectProto = Object.prototype;
  const isInteger = Number.isInteger;
  const isFinite = Number.isFinite;
  const wellFormed = typeof ''.isWellFormed === 'function' ? (s) => s.isWellFormed() : () => false;
  const stringify = JSON.stringify;
  const plain = (v, depth) => {
    switch (typeof v) {
      case 'string': return wellFormed(v);
      case 'boolean': return true;
      case 'number':
        if (!isFinite(v)) return false;
        return !isInteger(v) || (v >= -2147483648 && v <= 4294967295);
      case 'object': break;
      default: return false;
    }
    if (v === null) return true;
    if (depth >= 128 || typeof v.toJSON === 'function') return false;
    if (isArray(v)) {
      for (let i = 0; i < v.length; i++) {
        const e = v[i];
        if (e === undefined || !plain(e, depth + 1)) return false;
      }
      return true;
    }
    const proto = protoOf(v);
    if (proto !== objectProto && proto !== null) return false;
    const keys = keysOf(v);
    for (let i = 0; i < keys.length; i++) {
      const e = v[keys[i]];
      if (e !== undefined && !(wellFormed(keys[i]) && plain(e, depth + 1))) return false;
    }
    return true;
  };
  return function nodeText(node) {
    return plain(node, 0) ? stringify(node) : null;
  };
})())js";
static_assert(fenro::json::kMaxDepth == 128, "the node text script stops at the conversion's depth limit");

// Reads a node from the text the script wrote, straight into the LintNode (no JSON value tree
// on the way except for the values of `fields`). The text is the JSON form of a value the
// conversion accepts, so anything this reader does not expect is handed to the conversion's
// route instead (which words the error, if there is one): it answers false.
class TextNodeReader {
 public:
  explicit TextNodeReader(std::string_view text) : r_(text) {}

  bool read(LintNode& out) { return node(out, 0) && r_.finish().ok(); }

 private:
  enum Field { Kind, Range, Text, TypeTexts, PropertyNames, Fields, Children, ChildLists, Unknown };

  static Field field_of(std::string_view k) noexcept {
    switch (k.size()) {
      case 4: return k == "kind" ? Kind : k == "text" ? Text : Unknown;
      case 5: return k == "range" ? Range : Unknown;
      case 6: return k == "fields" ? Fields : Unknown;
      case 8: return k == "children" ? Children : Unknown;
      case 9: return k == "typeTexts" ? TypeTexts : Unknown;
      case 10: return k == "childLists" ? ChildLists : Unknown;
      case 13: return k == "propertyNames" ? PropertyNames : Unknown;
      default: return Unknown;
    }
  }

  // Calls f(key) for every key of the object at the reader, with the reader at its value.
  template <class F>
  bool object(F&& f) {
    if (r_.peek() != '{' || !r_.begin_object().ok()) return false;
    for (bool first = true;; first = false) {
      fenro::Result<bool> more = r_.next_key(first, key_);
      if (!more.ok()) return false;
      if (!*more) return true;
      if (!f(std::string_view(key_))) return false;
    }
  }

  // Calls f(index) for every element of the array at the reader, with the reader at it.
  template <class F>
  bool array(F&& f) {
    if (r_.peek() != '[' || !r_.begin_array().ok()) return false;
    for (std::size_t i = 0;; ++i) {
      fenro::Result<bool> more = r_.next_element(i == 0);
      if (!more.ok()) return false;
      if (!*more) return true;
      if (!f(i)) return false;
    }
  }

  bool string(std::string& out) { return r_.peek() == '"' && r_.read_string(out).ok(); }

  bool offset(std::uint32_t& out) {
    fenro::Result<Json> v = r_.read_value();
    if (!v.ok() || !v->is_number_unsigned() || v->get<std::uint64_t>() > 0xFFFFFFFFu) return false;
    out = static_cast<std::uint32_t>(v->get<std::uint64_t>());
    return true;
  }

  bool range(fenro::lint::TextRange& out) {
    if (r_.peek() == '[') {
      std::size_t n = 0;
      bool read = array([&](std::size_t i) {
        ++n;
        return i < 2 && offset(i == 0 ? out.start : out.end);
      });
      return read && n == 2;
    }
    bool start = false;
    bool end = false;
    bool read = object([&](std::string_view k) {
      if (k == "start") return start = true, offset(out.start);
      if (k == "end") return end = true, offset(out.end);
      return r_.skip_value().ok();
    });
    return read && start && end;
  }

  bool texts(std::vector<std::string>& out) {
    return array([&](std::size_t) { return string(out.emplace_back()); });
  }

  template <class V>
  static void sort_by_key(V& entries) {
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  }

  bool field(Field f, LintNode& out, std::size_t depth) {
    switch (f) {
      case Kind: return string(out.kind);
      case Range: return range(out.range);
      case Text:
        if (r_.peek() == 'n') {
          out.text.reset();
          return r_.read_null().ok();
        }
        return string(out.text.emplace());
      case TypeTexts: return texts(out.type_texts);
      case PropertyNames: return texts(out.property_names);
      case Fields:
        return object([&](std::string_view k) {
          fenro::Result<Json> v = r_.read_value();
          if (!v.ok()) return false;
          out.fields.insert_or_assign(std::string(k), std::move(v).value());
          return true;
        });
      case Children: {
        bool read = object([&](std::string_view k) {
          auto& entry = out.children.emplace_back(std::string(k), LintNode{});
          return node(entry.second, depth + 1);
        });
        sort_by_key(out.children);
        return read;
      }
      case ChildLists: {
        bool read = object([&](std::string_view k) {
          auto& entry = out.child_lists.emplace_back(std::string(k), std::vector<LintNode>{});
          return array([&](std::size_t) { return node(entry.second.emplace_back(), depth + 1); });
        });
        sort_by_key(out.child_lists);
        return read;
      }
      case Unknown: return r_.skip_value().ok();
    }
    return false;
  }

  bool node(LintNode& out, std::size_t depth) {
    if (depth > fenro::lint::kMaxNodeDepth) return false;
    if (r_.peek() == '[') {
      std::size_t n = 0;
      bool read = array([&](std::size_t i) {
        ++n;
        return i < 8 && field(static_cast<Field>(i), out, depth);
      });
      return read && n >= 2;
    }
    bool kind = false;
    bool range = false;
    bool read = object([&](std::string_view k) {
      Field f = field_of(k);
      kind |= f == Kind;
      range |= f == Range;
      return field(f, out, depth);
    });
    return read && kind && range;
  }

  fenro::json::Reader r_;
  std::string key_;
};

// The node text function of this environment, compiled on first use; null if that fails.
napi_value node_text_function(Napi::Env env) {
  ModuleData& data = ModuleData::of(env);
  if (data.lint_node_text.IsEmpty()) {
    napi_value result = nullptr;
    if (napi_run_script(env, Napi::String::New(env, kNodeTextSource), &result) != napi_ok) return nullptr;
    data.lint_node_text = Napi::Persistent(Napi::Function(env, result));
  }
  return data.lint_node_text.Value();
}

// The node's JSON text, when the script vouches for it.
bool node_text(Napi::Env env, napi_value value, std::string& out) {
  napi_value fn = node_text_function(env);
  napi_value text = nullptr;
  napi_valuetype type;
  std::size_t len = 0;
  if (!fn || napi_call_function(env, value, fn, 1, &value, &text) != napi_ok ||
      napi_typeof(env, text, &type) != napi_ok || type != napi_string ||
      napi_get_value_string_utf8(env, text, nullptr, 0, &len) != napi_ok) {
    return false;
  }
  out.resize(len);
  return napi_get_value_string_utf8(env, text, out.data(), len + 1, &len) == napi_ok;
}

}  // namespace

LintNode read_lint_node(Napi::Env env, Napi::Value value) {
  if (!value.IsEmpty()) {
    std::string text;
    LintNode node;
    if (node_text(env, value, text) && TextNodeReader(text).read(node)) return node;
  }
  // The conversion's route, which words every error (a getter that threw is still pending: the
  // conversion rethrows it).
  return util::unwrap(env, fenro::lint::read_lint_node(util::to_json(env, value)));
}

Napi::Value run_native_lint_rule(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  std::string name;
  {
    napi_value arg = info[0];
    std::size_t len = 0;
    napi_status s = napi_get_value_string_utf8(env, arg, nullptr, 0, &len);
    if (s != napi_ok) throw util::status_error(env, s, "the rule name must be a string");
    name.resize(len);
    napi_get_value_string_utf8(env, arg, name.data(), len + 1, &len);
  }
  LintNode node = read_lint_node(env, info[1]);
  const fenro::lint::NativeLintRule* rule = fenro::lint::registry::default_type_aware_registry().find(name);
  if (!rule) throw util::generic_failure(env, "unknown native lint rule: " + name);
  std::vector<fenro::lint::LintDiagnostic> diagnostics = util::unwrap(env, fenro::lint::registry::run_rule(*rule, node));
  if (diagnostics.empty()) return Napi::Array::New(env);
  return util::to_value(env, diagnostics);
}

Napi::Value native_lint_rule_metas(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  std::vector<fenro::lint::RuleMeta> metas;
  for (const auto& rule : fenro::lint::registry::default_type_aware_registry().rules()) metas.push_back(rule->meta());
  return util::to_value(env, metas);
}

}  // namespace fenro_node::native_lint
