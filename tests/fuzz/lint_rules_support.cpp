// The generator and the checks of the lint_rules target; see lint_rules_support.h and
// lint_rules_fuzz.cpp.
#include "lint_rules_support.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>

#include "fenro_core/json.h"
#include "fenro_core/lint/facts.h"
#include "fenro_core/lint/registry.h"
#include "fenro_core/lint/saturate.h"
#include "fenro_core/utf8.h"

namespace fenro::fuzz::lint_rules {

namespace {

using lint::LintDiagnostic;
using lint::LintFix;
using lint::LintNode;
using lint::NativeLintRule;
using lint::TextRange;

namespace fs = std::filesystem;

// A generated tree stays below this many nodes; the reader refuses one nested deeper than
// kMaxNodeDepth, which the generator reaches on purpose now and then.
constexpr std::size_t kMaxNodes = 500;
// At most this many steps change one tree, however long the input is. The loop in generate stops
// sooner when the input runs out.
constexpr std::size_t kMaxSteps = 48;
constexpr std::uint32_t kMaxU32 = std::numeric_limits<std::uint32_t>::max();

// ---- The vocabulary ----

struct Case {
  LintNode node;
  // Kept apart from the node as the fixture writes it. with_options puts it into the root's fields
  // when a copy of the case is handed out.
  std::optional<Json> options;
};

// A set iterates in order and without duplicates, so the vector has the same order on each run
// over the same fixtures. That matters because an input byte picks an entry by its index.
template <class T>
std::vector<T> sorted(const std::set<T>& s) {
  return {s.begin(), s.end()};
}

struct Vocabulary {
  std::map<std::string, std::vector<Case>> cases;  // by rule name
  // Points into the vectors held by `cases`. Moving the vocabulary keeps these pointers good, but
  // copying it, or adding a case after they are taken, would leave them pointing at the wrong or
  // at freed storage.
  std::vector<const Case*> all_cases;
  std::vector<LintNode> subtrees;                  // every node of every case
  std::vector<std::string> kinds, child_keys, list_keys, field_keys, fact_keys, option_keys;
  std::vector<std::string> names;                  // the names the rule sources spell
  std::vector<std::string> type_texts, property_names, texts;
  std::map<std::string, std::vector<Json>> values;  // by key: what the fixtures hold under it
  std::vector<Json> option_sets;
};

class Collector {
 public:
  explicit Collector(Vocabulary& v) : v_(v) {}

  // Walks the tree depth first and sorts what it meets into the sets, which reach the vocabulary
  // in finish(). The node itself is copied straight into `subtrees` after its children, so a
  // subtree of three levels is stored once whole and again for each node inside it.
  void node(const LintNode& n) {
    kinds_.insert(n.kind);
    for (const std::string& t : n.type_texts) type_texts_.insert(t);
    for (const std::string& p : n.property_names) property_names_.insert(p);
    if (n.text) texts_.insert(*n.text);
    for (const auto& [key, value] : n.fields) {
      if (key == "__ruleOptions") {
        // Options are split up by options() and skipped here, so that their members are filed as
        // option keys and not as the contents of a host fact.
        options(value);
        continue;
      }
      (key.starts_with("__") ? fact_keys_ : field_keys_).insert(key);
      // The `this->` is needed: the loop's own `value` hides the method of that name.
      this->value(key, value);
    }
    for (const auto& [key, child] : n.children) {
      child_keys_.insert(key);
      node(child);
    }
    for (const auto& [key, list] : n.child_lists) {
      list_keys_.insert(key);
      for (const LintNode& child : list) node(child);
    }
    v_.subtrees.push_back(n);
  }

  // Keeps the whole option set for rule_options to reuse, and files the members of its first
  // object by key. With [{"allow": ["a"]}], "allow" becomes an option key and ["a"] a value seen
  // under it. Options of another shape are kept whole without being taken apart.
  void options(const Json& o) {
    option_sets_.insert(o);
    if (o.is_array() && !o.empty() && o[0].is_object()) {
      for (const auto& [key, value] : o[0].items()) {
        option_keys_.insert(key);
        this->value(key, value);
      }
    }
  }

  // Sorts one literal by its spelling alone. "CallExpression" goes into the names and, for its
  // capital, into the kinds; "__x" goes into the names and the fact keys; " | " is no name, so it
  // goes into the texts if it has at most 40 bytes. Names are not limited in length.
  void source_literal(const std::string& s) {
    if (s.empty()) return;
    const bool name = std::all_of(s.begin(), s.end(), [](char c) {
      // std::isalnum is undefined for a negative value, which a plain char holding a UTF-8 byte
      // can be, hence the cast.
      return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$';
    });
    if (!name) {
      if (s.size() <= 40) texts_.insert(s);
      return;
    }
    names_.insert(s);
    if (s.starts_with("__")) fact_keys_.insert(s);
    if (std::isupper(static_cast<unsigned char>(s[0]))) kinds_.insert(s);
  }

  // Has to run after the last node, option set and literal was collected: apart from `subtrees`,
  // the vocabulary's lists are filled here, and what is collected later would not reach them.
  void finish() {
    v_.kinds = sorted(kinds_);
    v_.child_keys = sorted(child_keys_);
    v_.list_keys = sorted(list_keys_);
    v_.field_keys = sorted(field_keys_);
    v_.fact_keys = sorted(fact_keys_);
    v_.option_keys = sorted(option_keys_);
    v_.names = sorted(names_);
    v_.type_texts = sorted(type_texts_);
    v_.property_names = sorted(property_names_);
    v_.texts = sorted(texts_);
    v_.option_sets = sorted(option_sets_);
    for (auto& [key, set] : values_) v_.values[key] = sorted(set);
  }

 private:
  void value(const std::string& key, const Json& value) {
    // A key keeps its first 64 distinct values. Once it is full, later ones are dropped, so what
    // stays depends on the order in which the fixtures are read.
    if (values_[key].size() < 64) values_[key].insert(value);
    if (value.is_object()) {
      for (const auto& [k, member] : value.items()) this->value(k, member);
    } else if (value.is_array()) {
      // Objects inside an array are filed under the array's key too. For the key "a" and the value
      // [{"b": 1}], "a" gets both the array and {"b": 1}, and "b" gets 1. Other elements are not
      // filed by themselves.
      for (const Json& e : value) {
        if (e.is_object()) this->value(key, e);
      }
    }
  }

  Vocabulary& v_;
  std::set<std::string> kinds_, child_keys_, list_keys_, field_keys_, fact_keys_, option_keys_, names_, type_texts_,
      property_names_, texts_;
  std::map<std::string, std::set<Json>> values_;
  std::set<Json> option_sets_;
};

// A file that cannot be opened gives an empty text: load_vocabulary then passes over it as a
// fixture, and source_literals finds nothing in it.
std::string read_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

fs::path source_dir() {
  if (const char* dir = std::getenv("FENRO_LINT_SOURCE_DIR")) return dir;
  return FENRO_SOURCE_DIR;
}

// The double-quoted literals of a C++ source without escapes, raw strings or includes.
void source_literals(const std::string& text, Collector& c) {
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("#include")) continue;
    // Quotes are paired from left to right within one line, and the search goes on behind the
    // closing one. A quote without a partner ends the line's scan.
    for (std::size_t at = line.find('"'); at != std::string::npos;) {
      std::size_t end = line.find('"', at + 1);
      if (end == std::string::npos) break;
      std::string s = line.substr(at + 1, end - at - 1);
      if (s.find('\\') == std::string::npos) c.source_literal(s);
      at = line.find('"', end + 1);
    }
  }
}

// Fills the collector from three places: the fixtures, the quoted literals of the rule sources,
// and the listeners of the registered rules. Then come finish() and the pointers to the cases, in
// this order. A fixture or case that does not read is skipped, so one bad file does not stop the
// target.
Vocabulary load_vocabulary() {
  Vocabulary v;
  Collector c(v);
  const fs::path root = source_dir();
  std::vector<fs::path> fixtures;
  std::error_code ec;
  // With the error code passed in, a missing directory gives an empty iteration instead of an
  // exception.
  for (const auto& e : fs::directory_iterator(root / "tests" / "lint", ec)) {
    if (e.path().extension() == ".json") fixtures.push_back(e.path());
  }
  // The order of a directory listing is unspecified. Without the sort, the same input could pick
  // different cases and subtrees on two machines, and a find would not replay.
  std::sort(fixtures.begin(), fixtures.end());
  for (const fs::path& p : fixtures) {
    Result<Json> doc = json::parse(read_text(p));
    if (!doc.ok() || !doc->is_object()) continue;
    const std::string rule = doc->value("rule", "");
    for (const Json& k : doc->value("cases", Json::array())) {
      if (!k.is_object() || !k.contains("node")) continue;
      Result<LintNode> node = lint::read_lint_node(Json(k["node"]));
      if (!node.ok()) continue;
      Case one{std::move(node).value(), std::nullopt};
      if (k.contains("ruleOptions")) {
        one.options = k["ruleOptions"];
        c.options(*one.options);
      }
      // The collector has to read the node before the next line moves the case away.
      c.node(one.node);
      v.cases[rule].push_back(std::move(one));
    }
  }
  std::vector<fs::path> sources;
  for (const auto& e : fs::recursive_directory_iterator(root / "src" / "core" / "fenro_core" / "lint", ec)) {
    if (e.path().extension() == ".cpp" || e.path().extension() == ".h") sources.push_back(e.path());
  }
  std::sort(sources.begin(), sources.end());
  for (const fs::path& p : sources) source_literals(read_text(p), c);
  for (const auto& rule : lint::registry::default_type_aware_registry().rules()) {
    // Listeners go through the same sorting as source literals, so one that begins with a capital
    // also becomes a kind to generate.
    for (std::string_view l : rule->listeners()) c.source_literal(std::string(l));
  }
  c.finish();
  // The pointers are taken when the case lists no longer grow, since a push_back into them could
  // move the cases. The order is by rule name, then by file and position.
  for (auto& [rule, list] : v.cases) {
    for (const Case& k : list) v.all_cases.push_back(&k);
  }
  if (v.all_cases.empty()) {
    std::fprintf(stderr, "lint_rules: no rule fixtures under %s/tests/lint; nodes are built from scratch\n",
                 root.c_str());
  }
  return v;
}

const Vocabulary& vocabulary() {
  // Loaded on first use and kept for the whole process, so the files and the environment variable
  // are read once. Later changes to either have no effect on a running target.
  static const Vocabulary v = load_vocabulary();
  return v;
}

// ---- Drawing from the input ----

class Draw {
 public:
  // Holds a reference, so all draws made through one Draw, in whatever helper, advance the same
  // input.
  explicit Draw(Input& in) : in_(in) {}

  bool empty() const noexcept { return in_.empty(); }
  std::uint8_t byte() noexcept { return in_.byte(); }
  bool coin() noexcept { return byte() & 1; }
  // 0 .. n-1 (0 for n <= 1).
  std::size_t below(std::size_t n) noexcept {
    // No byte is used up when there is nothing to choose. A list that grows from one entry to two
    // therefore shifts the meaning of the bytes that follow in an existing input.
    if (n <= 1) return 0;
    if (n <= 256) return byte() % n;
    // A larger n takes two bytes, the low one first, or three above 65536. For n = 300, the bytes
    // 0x10 and 0x02 make 528, and 528 % 300 gives 228.
    std::size_t v = byte();
    v |= static_cast<std::size_t>(byte()) << 8;
    if (n > 65536) v |= static_cast<std::size_t>(byte()) << 16;
    return v % n;
  }
  template <class T>
  const T* pick(const std::vector<T>& list) noexcept {
    // Null for an empty list, which pick_or turns into its fallback. Otherwise the pointer leads
    // into the list itself and is good as long as the list is unchanged.
    return list.empty() ? nullptr : &list[below(list.size())];
  }
  std::string pick_or(const std::vector<std::string>& list, std::string fallback) {
    const std::string* s = pick(list);
    return s ? *s : std::move(fallback);
  }

 private:
  Input& in_;
};

// ---- Values ----

const std::string kHuge(100000, 'a');

// Texts that trip splitting, trimming and decoding.
const std::vector<std::string> kOddTexts = {
    "", " ", "\t\n", "|", "&", "| |", "&&||", "<", ">", "(", ")", "[", "]", "[]", "{", "}", "<>", "\"", "'", "`",
    "=>", "Promise", "Promise<", "Promise<>", "PromiseLike<void>", "Promise<void> | undefined", "any", "unknown",
    "never", "void", "undefined", "null", "1n", "-1", "0", "NaN", "number | bigint", "`${number}`", "\"a|b\"",
    "'a&b'", "typeof x", "keyof T", "T extends U ? X : Y", "new () => void", "() => Promise<void>", "Function",
    "{}", "{ then(): void }", "readonly string[]", "Array<any>", "ReadonlyArray<Promise<void>>", "[Promise<void>]",
    "(Promise<void>)[]", "Error", " Error ", "TypeError", "Err", "this", "object", "string & {}", "any[]",
    "Promise\xC2\xA0<void>", "\xE2\x80\xA8", "\xEF\xBB\xBF" "any", "\xC3\xA9", "\xF0\x9F\x98\x80", "\xCC\x81",
    "Pro\xE2\x80\x8Bmise", "\xEF\xBF\xBD", "__proto__", "constructor", "then", "name", "message", "toString"};

// Mostly values at the edges of number types: around the limits of 32 and 64 bits, negative,
// fractional, and 9007199254740993, which a double cannot hold exactly. Some whole numbers appear
// both as integers and as floating point (2u and 2.0), since JSON values keep that difference.
const std::vector<Json> kNumbers = {
    Json(0u), Json(1u), Json(2u), Json(3u), Json(7u), Json(-1), Json(-2147483648LL), Json(2147483647u),
    Json(4294967295u), Json(4294967296u), Json(4294967297u), Json(9007199254740993u),
    Json(std::numeric_limits<std::uint64_t>::max()), Json(std::numeric_limits<std::int64_t>::min()), Json(5.5),
    Json(-0.5), Json(0.0), Json(-0.0), Json(1e300), Json(-1e300), Json(4294967295.5), Json(4294967296.0),
    Json(1e-300), Json(2.0)};

std::string odd_text(Draw& d) {
  const Vocabulary& v = vocabulary();
  switch (d.byte() % 8) {
    case 0: return kOddTexts[d.below(kOddTexts.size())];
    case 1: return d.pick_or(v.names, "x");
    case 2: return d.pick_or(v.texts, "x");
    case 3: return d.pick_or(v.type_texts, "any");
    case 4: return d.pick_or(v.property_names, "then");
    case 5: return d.coin() ? kHuge : std::string(1 + d.below(300), static_cast<char>('A' + d.below(26)));
    default: return d.pick_or(v.names, "");
  }
}

// A type text: a fixture's, a combination, a union of many parts, or one nested past every
// recursion bound.
std::string type_text(Draw& d) {
  const Vocabulary& v = vocabulary();
  // The core that the cases below wrap, join and repeat: half the time a text from the fixtures,
  // otherwise one of the odd ones, so that broken texts turn up inside well-formed ones too.
  auto base = [&]() { return d.coin() ? d.pick_or(v.type_texts, "Promise<void>") : kOddTexts[d.below(kOddTexts.size())]; };
  switch (d.byte() % 10) {
    case 0:
    case 1:
    case 2: return base();
    case 3: {
      static const char* const wrappers[][2] = {{"Promise<", ">"}, {"(", ")"}, {"", "[]"}, {"readonly ", "[]"},
                                                {"Array<", ">"}, {"() => ", ""}, {"{ then(): ", " }"}, {"[", "]"},
                                                {"PromiseLike<", ">"}, {"", " | undefined"}, {"", " & {}"}};
      const auto& w = wrappers[d.below(std::size(wrappers))];
      return w[0] + base() + w[1];
    }
    case 4: {
      const char* sep = d.coin() ? " | " : " & ";
      return base() + sep + base();
    }
    case 5: {
      static const char* const opens[][2] = {{"Promise<", ">"}, {"(", ")"}, {"[", "]"}, {"{ a: ", " }"},
                                             {"Array<", ">"}, {"", "[]"}, {"(", ")[]"}, {"<", ">"}};
      static const std::size_t depths[] = {513, 514, 600, 1100, 4000};
      const auto& o = opens[d.below(std::size(opens))];
      const std::size_t n = depths[d.below(std::size(depths))];
      // One time in four the closing half is left out, so the text ends inside its nesting.
      // Closed, 513 levels of parentheses around "any" make 513 + 3 + 513 = 1029 bytes.
      const bool closed = d.byte() % 4 != 0;
      std::string open, close;
      for (std::size_t i = 0; i < n; ++i) open += o[0];
      if (closed) {
        for (std::size_t i = 0; i < n; ++i) close += o[1];
      }
      return open + base() + close;
    }
    case 6: {
      const char* sep = d.coin() ? " | " : " & ";
      std::string part = base(), out;
      // Many parts, but no more than about a megabyte of text.
      const std::size_t n = std::min<std::size_t>(2 + d.below(2000), 1 + 1000000 / (part.size() + 3));
      for (std::size_t i = 0; i < n; ++i) out += (i ? sep : "") + part;
      return out;
    }
    case 7: return d.pick_or(v.names, "Promise");
    default: return odd_text(d);
  }
}

Json number(Draw& d) {
  switch (d.byte() % 4) {
    case 0: return kNumbers[d.below(kNumbers.size())];
    case 1: return Json(static_cast<std::uint64_t>(d.byte()));
    case 2: return Json(-static_cast<std::int64_t>(d.byte()));
    default: {
      std::uint32_t v = d.byte() | (static_cast<std::uint32_t>(d.byte()) << 8) | (static_cast<std::uint32_t>(d.byte()) << 24);
      return Json(static_cast<std::uint64_t>(v));
    }
  }
}

std::uint32_t offset_near(Draw& d, TextRange around) {
  // The range may be inverted, so its ends are put in order first; otherwise `hi - lo` below would
  // wrap around.
  const std::uint32_t lo = std::min(around.start, around.end), hi = std::max(around.start, around.end);
  switch (d.byte() % 6) {
    // The 1 makes `hi` itself reachable and is added in std::size_t, where a span of the full 32
    // bits does not wrap to 0. For [10, 20] this picks one of the 11 offsets from 10 to 20, and
    // the next four cases give 10, 20, 21 and 9.
    case 0: return lo + static_cast<std::uint32_t>(d.below(static_cast<std::size_t>(hi - lo) + 1));
    case 1: return lo;
    case 2: return hi;
    case 3: return lint::saturating_add(hi, 1);
    case 4: return lint::saturating_sub(lo, 1);
    default: {
      static const std::uint32_t extremes[] = {0, 1, 4, 5, kMaxU32, kMaxU32 - 1, 0x80000000u, 65535, 65536};
      return extremes[d.below(std::size(extremes))];
    }
  }
}

TextRange range_near(Draw& d, TextRange around) {
  std::uint32_t a = offset_near(d, around), b = offset_near(d, around);
  if (d.byte() % 8 != 0 && a > b) std::swap(a, b);  // now and then inverted
  return {a, b};
}

Json range_json(TextRange r, bool as_pair) {
  if (as_pair) return Json::array({r.start, r.end});
  return Json{{"start", r.start}, {"end", r.end}};
}

Json any_value(Draw& d, TextRange around, int depth);

// A value seen under `key` in some fixture, or any value.
Json value_for(Draw& d, const std::string& key, TextRange around, int depth) {
  const Vocabulary& v = vocabulary();
  auto it = v.values.find(key);
  // A key that no fixture uses goes straight to any_value without using up a byte. For a known
  // key, about two draws in three take a value that the fixtures hold under it.
  if (it != v.values.end() && !it->second.empty() && d.byte() % 3 != 0) return *d.pick(it->second);
  return any_value(d, around, depth);
}

std::string key(Draw& d) {
  const Vocabulary& v = vocabulary();
  switch (d.byte() % 4) {
    case 0: return d.pick_or(v.fact_keys, "__x");
    case 1: return d.pick_or(v.field_keys, "name");
    case 2: return d.pick_or(v.option_keys, "allow");
    default: return d.pick_or(v.names, "kind");
  }
}

Json any_value(Draw& d, TextRange around, int depth) {
  // Beyond depth 3 just the first six cases are left, and none of them recurses, which ends the
  // nesting. With at most 4 entries per container, one call from depth 0 builds at most 4 * 4 * 4
  // * 4 = 256 values on the deepest level.
  const int kinds = depth > 3 ? 6 : 10;
  switch (d.byte() % kinds) {
    case 0: return Json();
    case 1: return Json(d.coin());
    case 2: return number(d);
    case 3: return Json(odd_text(d));
    case 4: return range_json(range_near(d, around), d.coin());
    case 5: return Json(static_cast<std::uint64_t>(offset_near(d, around)));
    case 6: {
      Json a = Json::array();
      for (std::size_t n = d.below(5); n > 0; --n) a.push_back(any_value(d, around, depth + 1));
      return a;
    }
    case 7: {
      Json o = Json::object();
      for (std::size_t n = d.below(5); n > 0; --n) {
        std::string k = key(d);
        o[k] = value_for(d, k, around, depth + 1);
      }
      return o;
    }
    case 8: {
      Json a = Json::array();
      for (std::size_t n = d.below(6); n > 0; --n) a.push_back(type_text(d));
      return a;
    }
    default: {
      Json a = Json::array();
      for (std::size_t n = d.below(4); n > 0; --n) a.push_back(range_json(range_near(d, around), true));
      return a;
    }
  }
}

// Changes one place inside `v`: a member or element replaced, added, dropped or changed in turn.
void mutate_value(Draw& d, Json& v, TextRange around, int depth) {
  // Three times in four a filled container is changed from inside, and one case in four there goes
  // a level deeper. An empty container, a plain value, a value at depth 6 or the fourth draw falls
  // through to the end, where the value is replaced as a whole.
  if (depth < 6 && v.is_object() && !v.empty() && d.byte() % 4 != 0) {
    auto it = std::next(v.begin(), static_cast<std::ptrdiff_t>(d.below(v.size())));
    switch (d.byte() % 4) {
      case 0: mutate_value(d, *it, around, depth + 1); return;
      case 1: *it = value_for(d, it.key(), around, depth + 1); return;
      case 2: v.erase(it); return;
      default: {
        std::string k = key(d);
        // The drawn key may already be present, in which case its value is replaced and no member
        // is added.
        v[k] = value_for(d, k, around, depth + 1);
        return;
      }
    }
  }
  if (depth < 6 && v.is_array() && !v.empty() && d.byte() % 4 != 0) {
    const std::size_t i = d.below(v.size());
    switch (d.byte() % 4) {
      case 0: mutate_value(d, v[i], around, depth + 1); return;
      case 1: v.erase(v.begin() + static_cast<std::ptrdiff_t>(i)); return;
      // The element is copied first, because inserting into the array can move or reallocate the
      // element it would be read from.
      case 2: v.insert(v.begin() + static_cast<std::ptrdiff_t>(i), Json(v[i])); return;
      default: v.push_back(any_value(d, around, depth + 1)); return;
    }
  }
  v = any_value(d, around, depth);
}

Json rule_options(Draw& d, TextRange around) {
  const Vocabulary& v = vocabulary();
  switch (d.byte() % 6) {
    case 0:
    case 1: {
      // Without any option set in the fixtures, the start is [{}], an array holding one empty
      // object. The set is copied, so the change on the next line does not reach the vocabulary.
      Json o = v.option_sets.empty() ? Json::array({Json::object()}) : *d.pick(v.option_sets);
      if (d.coin()) mutate_value(d, o, around, 0);
      return o;
    }
    case 2:
    case 3: {
      Json o = Json::object();
      for (std::size_t n = 1 + d.below(4); n > 0; --n) {
        std::string k = d.coin() ? d.pick_or(v.option_keys, "allow") : d.pick_or(v.names, "allow");
        o[k] = value_for(d, k, around, 1);
      }
      // The object goes into a one-element array, the shape that Collector::options takes apart in
      // the fixtures. One time in four a second element follows.
      Json a = Json::array({o});
      if (d.byte() % 4 == 0) a.push_back(any_value(d, around, 1));
      return a;
    }
    case 4: return Json::array({Json(odd_text(d))});
    default: return any_value(d, around, 0);
  }
}

// ---- The tree ----

struct Slot {
  // Points into the tree that slots() walked. Adding or removing entries in the vector that holds
  // the node, or in one further up, makes the pointer invalid.
  LintNode* node;
  std::size_t depth;
};

std::vector<Slot> slots(LintNode& root) {
  // Uses its own stack instead of recursion. The root comes out first with depth 0, so the list is
  // not empty, and the same tree gives the same order, which lets an input byte name a node by
  // index.
  std::vector<Slot> out, stack{{&root, 0}};
  while (!stack.empty()) {
    Slot s = stack.back();
    stack.pop_back();
    out.push_back(s);
    for (auto& [k, list] : s.node->child_lists) {
      for (LintNode& c : list) stack.push_back({&c, s.depth + 1});
    }
    for (auto& [k, c] : s.node->children) stack.push_back({&c, s.depth + 1});
  }
  return out;
}

template <class V>
V& slot_for(std::vector<std::pair<std::string, V>>& entries, const std::string& key) {
  // Entries are kept sorted by key and without duplicates, as the reader leaves them. Most
  // generated trees reach the rule without passing through the reader, so the order has to be kept
  // here. The reference is good until the next insertion into `entries`.
  auto it = std::lower_bound(entries.begin(), entries.end(), key, [](const auto& e, const std::string& k) { return e.first < k; });
  if (it == entries.end() || it->first != key) it = entries.insert(it, {key, V{}});
  return it->second;
}

LintNode leaf(std::string kind, TextRange range) {
  LintNode n;
  n.kind = std::move(kind);
  n.range = range;
  return n;
}

std::string kind_for(Draw& d, const NativeLintRule& rule) {
  const Vocabulary& v = vocabulary();
  // About a third of the draws take a kind from the rule's own listeners, so that generated nodes
  // often are of a kind the rule is registered for.
  if (d.byte() % 3 == 0 && !rule.listeners().empty()) {
    return std::string(rule.listeners()[d.below(rule.listeners().size())]);
  }
  return d.pick_or(v.kinds, "Identifier");
}

// A node to put somewhere: one of the fixtures', one of the tree's own, or a new leaf.
LintNode graft(Draw& d, const NativeLintRule& rule, const std::vector<Slot>& tree, TextRange around) {
  // Returns a copy in each case. The tree's own node may be the root or an ancestor of the place
  // it goes to, and a copy keeps that from making a node contain itself.
  const Vocabulary& v = vocabulary();
  switch (d.byte() % 3) {
    case 0:
      if (!v.subtrees.empty()) return *d.pick(v.subtrees);
      [[fallthrough]];
    case 1: return *tree[d.below(tree.size())].node;
    default: return leaf(kind_for(d, rule), range_near(d, around));
  }
}

// Gives every node a range inside its parent's, children one after another, as a host would.
void lay_out(LintNode& n, std::uint32_t start, std::uint32_t width) {
  n.range = {start, lint::saturating_add(start, width)};
  std::vector<LintNode*> kids;
  for (auto& [k, c] : n.children) kids.push_back(&c);
  for (auto& [k, list] : n.child_lists) {
    for (LintNode& c : list) kids.push_back(&c);
  }
  if (kids.empty()) return;
  // The width is divided by one more than the number of children, which leaves room behind the
  // last. With start 0, width 100 and three children, `each` is 25 and the children get [0, 24],
  // [25, 49] and [50, 74].
  const std::uint32_t each = std::max<std::uint32_t>(1, width / static_cast<std::uint32_t>(kids.size() + 1));
  std::uint32_t at = start;
  for (LintNode* c : kids) {
    lay_out(*c, at, each > 1 ? each - 1 : 1);
    at = lint::saturating_add(at, each);
  }
}

void step(Draw& d, const NativeLintRule& rule, LintNode& root) {
  const Vocabulary& v = vocabulary();
  // The slots are collected anew for each step, since the step before may have moved or removed
  // the nodes they pointed to. One byte of the program then picks the change, which is made at the
  // node chosen here or, for options and layout, at the root.
  std::vector<Slot> tree = slots(root);
  Slot at = tree[d.below(tree.size())];
  LintNode& n = *at.node;
  const bool room = tree.size() < kMaxNodes;
  switch (d.byte() % 18) {
    case 0: n.kind = kind_for(d, rule); return;
    case 1: n.range = range_near(d, root.range); return;
    case 2:
      if (!n.children.empty()) {
        n.children.erase(n.children.begin() + static_cast<std::ptrdiff_t>(d.below(n.children.size())));
      }
      return;
    case 3: {
      if (n.child_lists.empty()) return;
      const auto i = static_cast<std::ptrdiff_t>(d.below(n.child_lists.size()));
      auto& list = n.child_lists[static_cast<std::size_t>(i)].second;
      // An empty list is dropped together with its key. Otherwise a single element usually goes,
      // and removing the last one leaves an empty list under the key, a shape that rules can meet
      // as well.
      if (list.empty() || d.byte() % 4 == 0) {
        n.child_lists.erase(n.child_lists.begin() + i);
      } else {
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(d.below(list.size())));
      }
      return;
    }
    case 4: {
      if (!room) return;
      std::string k = d.byte() % 4 ? d.pick_or(v.child_keys, "expression") : d.pick_or(v.names, "argument");
      // Drawn before slot_for, which may insert into `n.children` and so move nodes that `tree`
      // still points to. The same order is kept for the lists below.
      LintNode c = graft(d, rule, tree, n.range);
      slot_for(n.children, k) = std::move(c);
      return;
    }
    case 5: {
      if (!room) return;
      std::string k = d.byte() % 4 ? d.pick_or(v.list_keys, "arguments") : d.pick_or(v.names, "body");
      LintNode c = graft(d, rule, tree, n.range);
      auto& list = slot_for(n.child_lists, k);
      if (!list.empty() && d.coin()) {
        // Duplicates, up to many: rules that walk lists meet long ones.
        LintNode copy = list[d.below(list.size())];
        // The source is held outside the list, because push_back may reallocate the elements.
        for (std::size_t i = 1 + d.below(64); i > 0 && list.size() < kMaxNodes; --i) list.push_back(copy);
      } else {
        list.insert(list.begin() + static_cast<std::ptrdiff_t>(d.below(list.size() + 1)), std::move(c));
      }
      return;
    }
    case 6:
    case 7: {
      std::string k = d.coin() ? d.pick_or(v.fact_keys, "__x") : key(d);
      n.fields[k] = value_for(d, k, n.range, 0);
      return;
    }
    case 8:
      if (!n.fields.empty()) n.fields.erase(std::next(n.fields.begin(), static_cast<std::ptrdiff_t>(d.below(n.fields.size()))));
      return;
    case 9:
      if (!n.fields.empty()) {
        auto it = std::next(n.fields.begin(), static_cast<std::ptrdiff_t>(d.below(n.fields.size())));
        mutate_value(d, it->second, n.range, 0);
      }
      return;
    case 10:
      switch (d.byte() % 4) {
        case 0: n.type_texts.clear(); return;
        case 1:
          // With no type text to replace, this goes on to the default and adds one.
          if (!n.type_texts.empty()) {
            n.type_texts[d.below(n.type_texts.size())] = type_text(d);
            return;
          }
          [[fallthrough]];
        default: n.type_texts.push_back(type_text(d)); return;
      }
    case 11:
      switch (d.byte() % 3) {
        case 0: n.property_names.clear(); return;
        default: n.property_names.push_back(d.coin() ? d.pick_or(v.property_names, "then") : odd_text(d)); return;
      }
    case 12:
      if (d.byte() % 3 == 0) {
        n.text.reset();
      } else {
        n.text = d.coin() ? odd_text(d) : type_text(d);
      }
      return;
    case 13: {
      // Nesting: the node wrapped in a chain of nodes, to past the bridge depth of every rule
      // and now and then past what the reader accepts.
      static const std::size_t levels[] = {1, 2, 3, 4, 5, 6, 7, 10, 30, 60};
      std::size_t want = d.byte() % 32 == 0 ? lint::kMaxNodeDepth + 1 : levels[d.below(std::size(levels))];
      const std::size_t used = at.depth + height(n);
      // Cuts the chain so that the deepest node ends at most one level past the limit, enough for
      // the tree to be refused. A node at depth 2 with height 3 has used 5 levels, so
      // kMaxNodeDepth + 1 becomes kMaxNodeDepth - 4. If the limit is already passed, nothing is
      // added.
      if (want + used > lint::kMaxNodeDepth + 1) want = used > lint::kMaxNodeDepth ? 0 : lint::kMaxNodeDepth + 1 - used;
      if (want == 0 || !room) return;
      const std::string kind = d.coin() ? n.kind : kind_for(d, rule);
      const bool in_list = d.byte() % 4 == 0;
      const std::string k = in_list ? d.pick_or(v.list_keys, "arguments") : d.pick_or(v.child_keys, "expression");
      // Leaves `n` hollow until the finished chain is moved back into it after the loop. Its place
      // in the parent stays the same, so the parent's keys need no change.
      LintNode inner = std::move(n);
      for (std::size_t i = 0; i < want; ++i) {
        LintNode outer = leaf(kind, inner.range);
        if (in_list) {
          slot_for(outer.child_lists, k).push_back(std::move(inner));
        } else {
          slot_for(outer.children, k) = std::move(inner);
        }
        inner = std::move(outer);
      }
      n = std::move(inner);
      return;
    }
    case 14:
      // Either way the options end up at the root, whichever node was picked.
      if (at.depth == 0) {
        n.fields["__ruleOptions"] = rule_options(d, n.range);
      } else {
        root.fields["__ruleOptions"] = rule_options(d, root.range);
      }
      return;
    case 15: {
      // Another node of the tree, or of the fixtures, in this one's place.
      LintNode other = graft(d, rule, tree, n.range);
      // A replacement that would pass the depth limit is dropped, so that trees the reader refuses
      // stay rare. `other` is a copy, so it may come from inside the very node it replaces.
      if (at.depth + height(other) <= lint::kMaxNodeDepth) n = std::move(other);
      return;
    }
    case 16: lay_out(root, offset_near(d, root.range), 1 + static_cast<std::uint32_t>(d.below(4096))); return;
    default: {
      // A range or offset fact about this node, inside it or just outside.
      std::string k = d.pick_or(v.fact_keys, "__range");
      switch (d.byte() % 3) {
        case 0: n.fields[k] = range_json(range_near(d, n.range), d.coin()); return;
        case 1: n.fields[k] = Json(static_cast<std::uint64_t>(offset_near(d, n.range))); return;
        default: {
          Json a = Json::array();
          for (std::size_t i = 1 + d.below(4); i > 0; --i) a.push_back(range_json(range_near(d, n.range), d.coin()));
          n.fields[k] = std::move(a);
          return;
        }
      }
    }
  }
}

LintNode with_options(const Case& k) {
  LintNode n = k.node;
  // The options given beside the node in the fixture win over any that the node's own fields
  // carry.
  if (k.options) n.fields.insert_or_assign("__ruleOptions", *k.options);
  return n;
}

// The JSON value a host sends for `n`: object form, array form, or both at alternating depths.
Json node_json_at(const LintNode& n, int form, std::size_t depth) {
  // Form 2 starts with an object at depth 0 and uses arrays at the odd depths. The range is
  // written in the form of its node: [3, 9] in an array, {"start": 3, "end": 9} in an object.
  const bool as_array = form == 1 || (form == 2 && depth % 2 == 1);
  Json range = range_json(n.range, as_array);
  Json children = Json::object();
  for (const auto& [k, c] : n.children) children[k] = node_json_at(c, form, depth + 1);
  Json lists = Json::object();
  for (const auto& [k, list] : n.child_lists) {
    Json a = Json::array();
    for (const LintNode& c : list) a.push_back(node_json_at(c, form, depth + 1));
    lists[k] = std::move(a);
  }
  Json text = n.text ? Json(*n.text) : Json();
  Json fields(n.fields);
  if (as_array) {
    // In the array form the position gives the meaning, so empty parts are written too. The object
    // form below leaves out empty lists and maps, but writes a missing text as null.
    return Json::array({n.kind, std::move(range), std::move(text), n.type_texts, n.property_names, std::move(fields),
                        std::move(children), std::move(lists)});
  }
  Json o = {{"kind", n.kind}, {"range", std::move(range)}, {"text", std::move(text)}};
  if (!n.type_texts.empty()) o["typeTexts"] = n.type_texts;
  if (!n.property_names.empty()) o["propertyNames"] = n.property_names;
  if (!n.fields.empty()) o["fields"] = std::move(fields);
  if (!n.children.empty()) o["children"] = std::move(children);
  if (!n.child_lists.empty()) o["childLists"] = std::move(lists);
  return o;
}

}  // namespace

Json node_json(const LintNode& node, int form) { return node_json_at(node, form, 0); }

// Counts levels below the node: a leaf has 0, a node with just leaves below it 1. Added to a
// node's own depth, it gives the depth of the deepest node under it, which the limit is compared
// with.
std::size_t height(const LintNode& n) {
  std::size_t h = 0;
  for (const auto& [k, c] : n.children) h = std::max(h, 1 + height(c));
  for (const auto& [k, list] : n.child_lists) {
    for (const LintNode& c : list) h = std::max(h, 1 + height(c));
  }
  return h;
}

// Takes the input by value, so the caller's position does not move and a second call with the same
// rule and input builds the same tree. The failure report and the replay of one input over many
// rules depend on this.
Generated generate(const NativeLintRule& rule, Input program) {
  const Vocabulary& v = vocabulary();
  Draw d(program);
  LintNode root;
  const std::uint8_t from = d.byte();
  auto own = v.cases.find(std::string(rule.name()));
  // The first byte picks both the source and the case: below 192 one of the rule's own cases,
  // below 240 one of any rule, otherwise a single leaf. With three own cases, 7 picks the second
  // (7 % 3 = 1). A rule without fixtures uses the shared cases for the whole range below 240.
  if (own != v.cases.end() && !own->second.empty() && from < 192) {
    root = with_options(own->second[from % own->second.size()]);
  } else if (!v.all_cases.empty() && from < 240) {
    root = with_options(*v.all_cases[from % v.all_cases.size()]);
  } else {
    root = leaf(kind_for(d, rule), {0, 100});
  }
  for (std::size_t i = 0; i < kMaxSteps && !d.empty(); ++i) step(d, rule, root);
  // The last draw is the form: 0 to 2 send the tree through JSON and the reader, and 3 to 7 hand
  // it to the rule as it is.
  return {std::move(root), d.byte() % 8};
}

std::vector<LintNode> fixture_nodes() {
  std::vector<LintNode> out;
  // Gives out copies, so that running a rule on them cannot change the shared vocabulary.
  for (const Case* k : vocabulary().all_cases) out.push_back(with_options(*k));
  return out;
}

// Has to be built before the rule runs, so that it records what the host gave and not what a run
// may have left in the node.
Given::Given(const LintNode& root) { node(root); }

bool Given::inside(TextRange r, bool allow_given_inverted) const noexcept {
  // An inverted range passes just when the caller allows it and the host gave exactly this pair.
  // The test below is against the span from the lowest to the highest offset given, so a range in
  // a gap between two nodes counts as inside. With no offset given, nothing does.
  if (r.start > r.end && !(allow_given_inverted && inverted_.count({r.start, r.end}))) return false;
  return any_ && std::min(r.start, r.end) >= lo_ && std::max(r.start, r.end) <= hi_;
}

namespace {

std::string range_text(std::uint32_t start, std::uint32_t end) {
  // The longest text, "[4294967295, 4294967295]", has 24 characters and a closing NUL, so it fits.
  char out[32];
  std::snprintf(out, sizeof out, "[%u, %u]", start, end);
  return out;
}

}  // namespace

std::string Given::describe() const { return range_text(lo_, hi_); }

void Given::add(std::uint32_t v) noexcept {
  any_ = true;
  lo_ = std::min(lo_, v);
  hi_ = std::max(hi_, v);
}

void Given::add(TextRange r) {
  add(r.start);
  add(r.end);
  // Both ends have widened the span already. The pair is also remembered as it came, for inside()
  // to recognise.
  if (r.start > r.end) inverted_.insert({r.start, r.end});
}

void Given::node(const LintNode& n) {
  add(n.range);
  for (const auto& [k, v] : n.fields) {
    // Options are left out: a number in them is a setting, and counting it as an offset would
    // widen the span and hide a range that is really outside.
    if (k.starts_with("__") && k != "__ruleOptions") value(v, 0);
  }
  for (const auto& [k, c] : n.children) node(c);
  for (const auto& [k, list] : n.child_lists) {
    for (const LintNode& c : list) node(c);
  }
}

void Given::value(const Json& v, int depth) {
  // Stops the recursion on deeply nested facts; offsets below that depth do not widen the span.
  if (depth > 64) return;
  if (auto o = lint::facts::offset(v)) add(*o);
  if (auto r = lint::facts::range_object(v)) add(*r);
  if (auto r = lint::facts::range_pair(v)) add(*r);
  if (v.is_object() || v.is_array()) {
    for (const Json& e : v) value(e, depth + 1);
  }
}

// Returns the first broken rule as a text for the report, or nothing if the diagnostics hold.
// `given` has to come from the same node that the rule ran on.
std::optional<std::string> problem_of(const NativeLintRule& rule, const Given& given,
                                      const std::vector<LintDiagnostic>& diagnostics) {
  auto ids_have = [&](std::string_view id) {
    for (const auto& m : rule.messages()) {
      if (m.id == id) return true;
    }
    return false;
  };
  auto text = [](TextRange r) { return range_text(r.start, r.end); };
  for (const LintDiagnostic& diag : diagnostics) {
    if (diag.rule_name != rule.name()) return "a diagnostic names another rule";
    if (!ids_have(diag.message_id)) return "message id " + diag.message_id + " is not one of the rule's";
    if (!utf8::is_valid(diag.message)) return "a message is not UTF-8";
    // A host range that came in inverted may come back as it was; nothing else may be inverted.
    // The empty range at 0 is the beginning of the file, where whole-file findings go.
    if (diag.range != TextRange{0, 0} && !given.inside(diag.range, true)) return "diagnostic range " + text(diag.range) + " inverted or outside " + given.describe();
    if (!rule.has_suggestions() && !diag.suggestions.empty()) return "suggestions from a rule without them";
    for (const auto& s : diag.suggestions) {
      if (!utf8::is_valid(s.message)) return "a suggestion message is not UTF-8";
      // Sorted as a copy, so that a failure report still shows the fixes in the order the rule
      // gave them.
      std::vector<LintFix> fixes = s.fixes;
      for (const LintFix& f : fixes) {
        // Stricter than for a diagnostic: an inverted range is refused even if the host gave it,
        // and 0..0 has no exception.
        if (!given.inside(f.range, false)) return "fix range " + text(f.range) + " inverted or outside " + given.describe();
        if (!utf8::is_valid(f.replacement_text)) return "a replacement is not UTF-8";
      }
      // Applied together (in the order of their ranges, insertions at one offset in their own
      // order), each fix must end before the next begins.
      std::stable_sort(fixes.begin(), fixes.end(), [](const LintFix& a, const LintFix& b) {
        // At equal starts the shorter range comes first, which puts an insertion at 5 before a
        // replacement of [5, 9].
        return a.range.start != b.range.start ? a.range.start < b.range.start : a.range.end < b.range.end;
      });
      for (std::size_t i = 1; i < fixes.size(); ++i) {
        // Comparing neighbours is enough, because the fixes are sorted and none is inverted.
        // Ranges may touch: [5, 5] and [5, 9] pass, while [3, 6] and [5, 9] overlap because 6 > 5.
        if (fixes[i - 1].range.end > fixes[i].range.start) {
          return "fixes " + text(fixes[i - 1].range) + " and " + text(fixes[i].range) + " of " + s.message_id + " overlap";
        }
      }
    }
  }
  return std::nullopt;
}

}  // namespace fenro::fuzz::lint_rules
