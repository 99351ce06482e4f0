#include "fenro_node/native_lint.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fenro_core/json.h"
#include "fenro_core/lint/registry.h"
#include "fenro_core/record.h"
#include "fenro_node/util.h"

namespace fenro_node::native_lint {

namespace {

using fenro::Json;
using fenro::lint::LintNode;
using fenro::lint::TextRange;

// Reads a node straight from the JavaScript value, without building a JSON value tree first: the
// hot path of every lint call. It follows the JSON conversion (util.h) and the node reader
// (fenro_core/lint/types.h) rule for rule, but only for input that reads without error: at the
// first thing that would fail, or that it does not handle itself, it gives up (returns false)
// and the caller takes the JSON route, which then produces the exact error.
class DirectReader {
 public:
  explicit DirectReader(napi_env env) : env_(env) {}

  bool read(napi_value v, LintNode& out) {
    napi_valuetype t;
    return ok(napi_typeof(env_, v, &t)) && node(v, t, out, 0);
  }

 private:
  enum Field { Kind, Range, Text, TypeTexts, PropertyNames, Fields, Children, ChildLists, Unknown };

  static bool ok(napi_status s) noexcept { return s == napi_ok; }

  // Counts one container level as the JSON conversion does.
  struct Level {
    explicit Level(DirectReader& r) : r_(r), entered_(r.open_ < fenro::json::kMaxDepth) { r_.open_ += entered_; }
    ~Level() { r_.open_ -= entered_; }
    Level(const Level&) = delete;
    Level& operator=(const Level&) = delete;
    DirectReader& r_;
    bool entered_;
  };

  // Calls f(key, value, type) for the own enumerable string-keyed properties whose value is not
  // undefined, as the conversion sees an object; false when a call fails or f does.
  template <class F>
  bool for_each_property(napi_value obj, F&& f) {
    napi_value keys = nullptr;
    std::uint32_t n = 0;
    if (!ok(napi_get_all_property_names(env_, obj, napi_key_own_only,
                                        static_cast<napi_key_filter>(napi_key_enumerable | napi_key_skip_symbols),
                                        napi_key_numbers_to_strings, &keys)) ||
        !ok(napi_get_array_length(env_, keys, &n))) {
      return false;
    }
    for (std::uint32_t i = 0; i < n; ++i) {
      napi_value key = nullptr;
      napi_value value = nullptr;
      napi_valuetype t;
      if (!ok(napi_get_element(env_, keys, i, &key)) || !ok(napi_get_property(env_, obj, key, &value)) ||
          !ok(napi_typeof(env_, value, &t))) {
        return false;
      }
      if (t == napi_undefined) continue;
      if (!f(key, value, t)) return false;
    }
    return true;
  }

  bool string(napi_value v, std::string& out) {
    char buf[256];
    std::size_t len = 0;
    if (!ok(napi_get_value_string_utf8(env_, v, buf, sizeof buf, &len))) return false;
    if (len + 1 < sizeof buf) {
      out.assign(buf, len);
      return true;
    }
    if (!ok(napi_get_value_string_utf8(env_, v, nullptr, 0, &len))) return false;
    out.resize(len);
    if (!ok(napi_get_value_string_utf8(env_, v, out.data(), len + 1, &len))) return false;
    out.resize(len);
    return true;
  }

  // A key short enough to be one of the node's, or Unknown.
  Field field_of(napi_value key) {
    char buf[16];
    std::size_t len = 0;
    if (!ok(napi_get_value_string_utf8(env_, key, buf, sizeof buf, &len)) || len + 1 >= sizeof buf) return Unknown;
    std::string_view k(buf, len);
    switch (len) {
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

  bool is_array(napi_value v, bool& out) { return ok(napi_is_array(env_, v, &out)); }

  // ---- Any value, as the conversion makes it ----

  bool number(napi_value v, Json& out) {
    double d = 0;
    if (!ok(napi_get_value_double(env_, v, &d)) || !std::isfinite(d)) return false;
    if (d == std::trunc(d)) {
      if (d >= 0 && d <= 4294967295.0) {
        out = static_cast<Json::number_unsigned_t>(d);
        return true;
      }
      if (d >= -2147483648.0 && d <= -1) {
        out = static_cast<Json::number_integer_t>(d);
        return true;
      }
    }
    out = d;
    return true;
  }

  bool json(napi_value v, napi_valuetype t, Json& out) {
    switch (t) {
      case napi_null: out = nullptr; return true;
      case napi_boolean: {
        bool b = false;
        if (!ok(napi_get_value_bool(env_, v, &b))) return false;
        out = b;
        return true;
      }
      case napi_number: return number(v, out);
      case napi_string: {
        out = Json(Json::value_t::string);
        return string(v, out.get_ref<std::string&>());
      }
      case napi_object: break;
      default: return false;
    }
    Level level(*this);
    bool arr = false;
    if (!level.entered_ || !is_array(v, arr)) return false;
    if (arr) {
      std::uint32_t n = 0;
      if (!ok(napi_get_array_length(env_, v, &n))) return false;
      out = Json(Json::value_t::array);
      auto& a = out.get_ref<Json::array_t&>();
      a.resize(n);
      for (std::uint32_t i = 0; i < n; ++i) {
        napi_value e = nullptr;
        napi_valuetype et;
        if (!ok(napi_get_element(env_, v, i, &e)) || !ok(napi_typeof(env_, e, &et)) || !json(e, et, a[i])) return false;
      }
      return true;
    }
    out = Json(Json::value_t::object);
    auto& map = out.get_ref<Json::object_t&>();
    return for_each_property(v, [&](napi_value key, napi_value value, napi_valuetype vt) {
      std::string k;
      Json converted;
      if (!string(key, k) || !json(value, vt, converted)) return false;
      map.insert_or_assign(std::move(k), std::move(converted));
      return true;
    });
  }

  // ---- The node's fields ----

  bool offset(napi_value v, napi_valuetype t, std::uint32_t& out) {
    Json n;
    if (t != napi_number || !number(v, n) || !n.is_number_unsigned()) return false;
    out = static_cast<std::uint32_t>(n.get<std::uint64_t>());
    return true;
  }

  bool range(napi_value v, napi_valuetype t, TextRange& out) {
    if (t != napi_object) return false;
    Level level(*this);
    bool arr = false;
    if (!level.entered_ || !is_array(v, arr)) return false;
    if (arr) {
      std::uint32_t n = 0;
      if (!ok(napi_get_array_length(env_, v, &n)) || n != 2) return false;
      for (std::uint32_t i = 0; i < 2; ++i) {
        napi_value e = nullptr;
        napi_valuetype et;
        if (!ok(napi_get_element(env_, v, i, &e)) || !ok(napi_typeof(env_, e, &et)) ||
            !offset(e, et, i == 0 ? out.start : out.end)) {
          return false;
        }
      }
      return true;
    }
    bool seen_start = false;
    bool seen_end = false;
    bool read = for_each_property(v, [&](napi_value key, napi_value value, napi_valuetype vt) {
      char buf[8];
      std::size_t len = 0;
      if (!ok(napi_get_value_string_utf8(env_, key, buf, sizeof buf, &len))) return false;
      std::string_view k(buf, len);
      if (len + 1 < sizeof buf && k == "start") return seen_start = true, offset(value, vt, out.start);
      if (len + 1 < sizeof buf && k == "end") return seen_end = true, offset(value, vt, out.end);
      Json ignored;
      return json(value, vt, ignored);
    });
    return read && seen_start && seen_end;
  }

  bool texts(napi_value v, napi_valuetype t, std::vector<std::string>& out) {
    if (t != napi_object) return false;
    Level level(*this);
    bool arr = false;
    std::uint32_t n = 0;
    if (!level.entered_ || !is_array(v, arr) || !arr || !ok(napi_get_array_length(env_, v, &n))) return false;
    out.resize(n);
    for (std::uint32_t i = 0; i < n; ++i) {
      napi_value e = nullptr;
      napi_valuetype et;
      if (!ok(napi_get_element(env_, v, i, &e)) || !ok(napi_typeof(env_, e, &et)) || et != napi_string ||
          !string(e, out[i])) {
        return false;
      }
    }
    return true;
  }

  // An object that is not an array, its properties handed to f.
  template <class F>
  bool map(napi_value v, napi_valuetype t, F&& f) {
    if (t != napi_object) return false;
    Level level(*this);
    bool arr = false;
    if (!level.entered_ || !is_array(v, arr) || arr) return false;
    return for_each_property(v, f);
  }

  bool field(Field f, napi_value v, napi_valuetype t, LintNode& out, std::size_t depth) {
    switch (f) {
      case Kind: return t == napi_string && string(v, out.kind);
      case Range: return range(v, t, out.range);
      case Text:
        if (t == napi_null) {
          out.text.reset();
          return true;
        }
        return t == napi_string && string(v, out.text.emplace());
      case TypeTexts: return texts(v, t, out.type_texts);
      case PropertyNames: return texts(v, t, out.property_names);
      case Fields:
        return map(v, t, [&](napi_value key, napi_value value, napi_valuetype vt) {
          std::string k;
          Json converted;
          if (!string(key, k) || !json(value, vt, converted)) return false;
          out.fields.insert_or_assign(std::move(k), std::move(converted));
          return true;
        });
      case Children: {
        bool read = map(v, t, [&](napi_value key, napi_value value, napi_valuetype vt) {
          auto& entry = out.children.emplace_back();
          return string(key, entry.first) && node(value, vt, entry.second, depth + 1);
        });
        sort_by_key(out.children);
        return read;
      }
      case ChildLists: {
        bool read = map(v, t, [&](napi_value key, napi_value value, napi_valuetype vt) {
          auto& entry = out.child_lists.emplace_back();
          if (!string(key, entry.first) || vt != napi_object) return false;
          Level level(*this);
          bool arr = false;
          std::uint32_t n = 0;
          if (!level.entered_ || !is_array(value, arr) || !arr || !ok(napi_get_array_length(env_, value, &n))) {
            return false;
          }
          entry.second.resize(n);
          for (std::uint32_t i = 0; i < n; ++i) {
            napi_value e = nullptr;
            napi_valuetype et;
            if (!ok(napi_get_element(env_, value, i, &e)) || !ok(napi_typeof(env_, e, &et)) ||
                !node(e, et, entry.second[i], depth + 1)) {
              return false;
            }
          }
          return true;
        });
        sort_by_key(out.child_lists);
        return read;
      }
      case Unknown: {
        Json ignored;
        return json(v, t, ignored);
      }
    }
    return false;
  }

  template <class V>
  static void sort_by_key(V& entries) {
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  }

  bool node(napi_value v, napi_valuetype t, LintNode& out, std::size_t depth) {
    if (t != napi_object || depth > fenro::lint::kMaxNodeDepth) return false;
    Level level(*this);
    bool arr = false;
    if (!level.entered_ || !is_array(v, arr)) return false;
    if (arr) {
      std::uint32_t n = 0;
      if (!ok(napi_get_array_length(env_, v, &n)) || n < 2 || n > 8) return false;
      for (std::uint32_t i = 0; i < n; ++i) {
        napi_value e = nullptr;
        napi_valuetype et;
        if (!ok(napi_get_element(env_, v, i, &e)) || !ok(napi_typeof(env_, e, &et)) ||
            !field(static_cast<Field>(i), e, et, out, depth)) {
          return false;
        }
      }
      return true;
    }
    bool seen_kind = false;
    bool seen_range = false;
    bool read = for_each_property(v, [&](napi_value key, napi_value value, napi_valuetype vt) {
      Field f = field_of(key);
      seen_kind |= f == Kind;
      seen_range |= f == Range;
      return field(f, value, vt, out, depth);
    });
    return read && seen_kind && seen_range;
  }

  napi_env env_;
  std::size_t open_ = 0;  // containers open, outermost first
};

}  // namespace

LintNode read_lint_node(Napi::Env env, Napi::Value value) {
  {
    LintNode node;
    if (!value.IsEmpty() && DirectReader(env).read(value, node)) return node;
  }
  // The JSON route, which words every error. A getter that threw is still pending: the
  // conversion rethrows it.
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
