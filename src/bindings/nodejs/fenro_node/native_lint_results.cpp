#include "fenro_node/native_lint_results.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "fenro_core/utf8.h"
#include "fenro_node/js_text.h"
#include "fenro_node/module_data.h"

namespace fenro_node {

// The script that makes diagnostics into objects, and the texts it keeps (the rules' names and
// message texts), by the address of the engine's static text.
struct LintDiagnosticsBuilder {
  struct Kept {
    std::size_t size;
    std::uint32_t index;  // in `texts`
  };
  Napi::FunctionReference build;
  Napi::ObjectReference texts;
  std::unordered_map<const char*, Kept> kept;
  Napi::ObjectReference ops;  // the typed array of a result's ops, and its data
  std::span<std::uint32_t> ops_data;
};

namespace native_lint {

namespace {

// Diagnostics are made into objects by a script, from ops that the engine writes into a typed
// array: per diagnostic its three texts, its range and its number of suggestions; per
// suggestion its two texts and number of fixes; per fix its range and text. A text is either a
// string the script keeps (the rule's name and the texts of its message table, the same for
// every report: (index << 1)) or the next piece of one string that carries the others ((length
// in UTF-16 code units << 1) | 1). The objects are literals with their keys in ascending order,
// the form JSON.parse gives the diagnostics' JSON text, and are made far faster than Node-API
// or JSON.parse can. The script calls no method that JavaScript code could replace later.
constexpr const char* kDiagnosticsBuilderSource = R"js((function () {
  'use strict';
  const slice = Function.prototype.call.bind(String.prototype.slice);
  const texts = [];
  const build = (ops, count, pieces) => {
    let i = 0;
    let at = 0;
    const text = () => {
      const o = ops[i++];
      if ((o & 1) === 0) return texts[o >>> 1];
      const end = at + (o >>> 1);
      const s = slice(pieces, at, end);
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
        out[out.length] = { message, messageId, range: { end, start }, ruleName };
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
          fixes[fixes.length] = { range: { end: fixEnd, start: fixStart }, replacementText: text() };
        }
        suggestions[suggestions.length] = { fixes, message: said, messageId: id };
      }
      out[out.length] = { message, messageId, range: { end, start }, ruleName, suggestions };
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
  auto b = std::make_shared<LintDiagnosticsBuilder>();
  b->build = Napi::Persistent(Napi::Function(env, build));
  b->texts = Napi::Persistent(Napi::Object(env, texts));
  data.lint_diagnostics = std::move(b);
  return data.lint_diagnostics.get();
}

class DiagnosticsOps {
  static constexpr std::size_t kKeptOps = std::size_t{1} << 16;

 public:
  DiagnosticsOps(Napi::Env env, LintDiagnosticsBuilder& b, const fenro::lint::NativeLintRule& rule) noexcept
      : env_(env), b_(b), rule_(rule) {}

  // Writes the diagnostics' ops; false when a text is no well-formed UTF-8 (the text route then
  // gives it the conversion's replacement characters) or a JavaScript call failed.
  bool write(const std::vector<fenro::lint::LintDiagnostic>& diagnostics) {
    for (const fenro::lint::LintDiagnostic& d : diagnostics) {
      const fenro::lint::MessageEntry* entry = in_table(d.message_id);
      if (!text(d.rule_name, rule_.name()) || !text(d.message_id, entry ? entry->id : std::string_view()) ||
          !text(d.message, entry ? entry->text : std::string_view())) {
        return false;
      }
      ops_.push_back(d.range.start);
      ops_.push_back(d.range.end);
      ops_.push_back(static_cast<std::uint32_t>(d.suggestions.size()));
      for (const fenro::lint::LintSuggestion& s : d.suggestions) {
        const fenro::lint::MessageEntry* entry = in_table(s.message_id);
        if (!text(s.message_id, entry ? entry->id : std::string_view()) ||
            !text(s.message, entry ? entry->text : std::string_view())) {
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
    Napi::Value out = b_.build.Call({b_.ops.Value(), Napi::Number::New(env_, static_cast<double>(count)),
                                     Napi::Value(env_, pieces)});
    // An array grown for one large result is not kept for the next.
    if (b_.ops_data.size() > kKeptOps) {
      b_.ops.Reset();
      b_.ops_data = {};
    }
    return out;
  }

 private:
  // The entry of the rule's message table with this id (the first, as resolve_message finds
  // it), whose texts are the ones kept.
  const fenro::lint::MessageEntry* in_table(std::string_view id) const noexcept {
    for (const fenro::lint::MessageEntry& m : rule_.messages()) {
      if (m.id == id) return &m;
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

}  // namespace

Napi::Value diagnostics_to_js(Napi::Env env, const fenro::lint::NativeLintRule& rule,
                              const std::vector<fenro::lint::LintDiagnostic>& diagnostics) {
  if (LintDiagnosticsBuilder* b = diagnostics_builder(env, ModuleData::of(env))) {
    DiagnosticsOps ops(env, *b, rule);
    if (ops.write(diagnostics)) return ops.build();
  }
  return js_text::to_js(env, js_text::of(diagnostics));
}

}  // namespace native_lint
}  // namespace fenro_node
