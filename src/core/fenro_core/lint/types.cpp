/*
 * Turns the host's JSON into LintNode trees, gives rules typed lookups on them and writes the
 * bridge requirements back as JSON. Reading recurses through NodeReader, which moves strings and
 * `fields` out of the input and appends children in key order. The lookups depend on that order,
 * since they search children and child lists by bisection. Destruction empties the JSON kept in
 * `fields` before the library's own destructor reaches it.
 */
#include "fenro_core/lint/types.h"

#include <algorithm>

#include "fenro_core/json.h"

namespace fenro::lint {

namespace {

constexpr std::string_view kNodeExpecting = "struct LintNode";
// Must equal the number of Field enumerators, because read_array casts indices below it to Field.
constexpr std::size_t kNodeFieldCount = 8;

// Binary search, so `entries` must be sorted by key; an unsorted list would make present keys look
// missing. The result points into `entries` and is null when the key is absent.
template <class V>
auto find_sorted(V& entries, std::string_view key) noexcept {
  auto it = std::lower_bound(entries.begin(), entries.end(), key,
                             [](const auto& e, std::string_view k) { return std::string_view(e.first) < k; });
  return it != entries.end() && it->first == key ? &*it : nullptr;
}

// The node reader. Error texts and their order follow the record rules (record.h): object keys
// are handled in ascending order and the first failing value wins; then the required keys are
// checked in field order. An array is read element by element, then its length is checked.
class NodeReader {
 public:
  // The depth is tested before anything is read, which bounds the recursion: the visited node is
  // depth 0, a node at depth 100 is still read and one at 101 is refused. Reading consumes `v`,
  // even when it fails later.
  Status read(Json& v, LintNode& out, std::size_t depth) {
    if (depth > kMaxNodeDepth) return node_too_deep();
    if (v.is_object()) return read_object(v.get_ref<Json::object_t&>(), out, depth);
    if (v.is_array()) return read_array(v.get_ref<Json::array_t&>(), out, depth);
    return record::invalid_type(v, kNodeExpecting);
  }

 private:
  // The order is the element order of the array form, so moving an enumerator changes which
  // element fills which member.
  enum Field : std::size_t { Kind, Range, Text, TypeTexts, PropertyNames, Fields, Children, ChildLists };

  // Required keys are checked only after the loop, so a malformed "text" is reported even when
  // "kind" is missing too. Unknown keys are skipped without looking at their values.
  Status read_object(Json::object_t& obj, LintNode& out, std::size_t depth) {
    bool seen_kind = false;
    bool seen_range = false;
    for (auto& [key, value] : obj) {
      Field f;
      if (!field_of(key, f)) continue;
      if (f == Kind) seen_kind = true;
      if (f == Range) seen_range = true;
      FENRO_TRY_STATUS(read_field(f, value, out, depth));
    }
    if (!seen_kind) return record::missing_field("kind");
    if (!seen_range) return record::missing_field("range");
    return {};
  }

  // Elements are read before the length is judged: with nine elements, a bad one among the first
  // eight gives its own error, and only if all eight are good is the length 9 reported. Two
  // elements, kind and range, are enough; the other members then keep their defaults.
  Status read_array(Json::array_t& arr, LintNode& out, std::size_t depth) {
    const std::size_t n = std::min(arr.size(), kNodeFieldCount);
    for (std::size_t i = 0; i < n; ++i) FENRO_TRY_STATUS(read_field(static_cast<Field>(i), arr[i], out, depth));
    if (n < 2) return record::invalid_length(n, "struct LintNode with 8 elements");
    if (arr.size() > kNodeFieldCount) return record::invalid_length(arr.size(), "fewer elements in array");
    return {};
  }

  // Switches on the key's length first, so a key is compared with at most two names. A new field
  // needs a case for its length here as well as an enumerator; otherwise its key is ignored as
  // unknown.
  static bool field_of(std::string_view key, Field& f) noexcept {
    switch (key.size()) {
      case 4:
        if (key == "kind") return f = Kind, true;
        if (key == "text") return f = Text, true;
        return false;
      case 5: return key == "range" ? (f = Range, true) : false;
      case 6: return key == "fields" ? (f = Fields, true) : false;
      case 8: return key == "children" ? (f = Children, true) : false;
      case 9: return key == "typeTexts" ? (f = TypeTexts, true) : false;
      case 10: return key == "childLists" ? (f = ChildLists, true) : false;
      case 13: return key == "propertyNames" ? (f = PropertyNames, true) : false;
      default: return false;
    }
  }

  static Status read_string(Json& v, std::string& out) {
    if (!v.is_string()) return record::invalid_type(v, "a string");
    out = std::move(v.get_ref<std::string&>());
    return {};
  }

  static Status read_texts(Json& v, std::vector<std::string>& out) {
    if (!v.is_array()) return record::invalid_type(v, "a sequence");
    auto& arr = v.get_ref<Json::array_t&>();
    out.reserve(arr.size());
    for (Json& e : arr) FENRO_TRY_STATUS(read_string(e, out.emplace_back()));
    return {};
  }

  Status read_field(Field f, Json& v, LintNode& out, std::size_t depth) {
    switch (f) {
      case Kind: return read_string(v, out.kind);
      case Range: {
        FENRO_TRY(out.range, record::from_value<TextRange>(std::move(v)));
        return {};
      }
      case Text:
        // Null means no text, the same as leaving the key out. An empty string is different: it
        // gives a present text of length 0.
        if (v.is_null()) {
          out.text.reset();
          return {};
        }
        return read_string(v, out.text.emplace());
      case TypeTexts: return read_texts(v, out.type_texts);
      case PropertyNames: return read_texts(v, out.property_names);
      case Fields:
        if (!v.is_object()) return record::invalid_type(v, "a map");
        // Taken over whole, without looking at the values; the field_* accessors check types when
        // a rule asks.
        out.fields = std::move(v.get_ref<Json::object_t&>());
        return {};
      case Children: {
        if (!v.is_object()) return record::invalid_type(v, "a map");
        auto& obj = v.get_ref<Json::object_t&>();
        out.children.reserve(obj.size());
        for (auto& [key, child] : obj) {
          // The map yields its keys in ascending order without duplicates, so appending keeps
          // `children` sorted as find_sorted needs.
          auto& entry = out.children.emplace_back(key, LintNode{});
          FENRO_TRY_STATUS(read(child, entry.second, depth + 1));
        }
        return {};
      }
      case ChildLists: {
        if (!v.is_object()) return record::invalid_type(v, "a map");
        auto& obj = v.get_ref<Json::object_t&>();
        out.child_lists.reserve(obj.size());
        for (auto& [key, list] : obj) {
          if (!list.is_array()) return record::invalid_type(list, "a sequence");
          auto& arr = list.get_ref<Json::array_t&>();
          auto& entry = out.child_lists.emplace_back(key, std::vector<LintNode>{});
          // Sized up front so that each element is read in place. The list itself adds no level:
          // its elements sit at depth + 1, just like named children.
          entry.second.resize(arr.size());
          for (std::size_t i = 0; i < arr.size(); ++i) FENRO_TRY_STATUS(read(arr[i], entry.second[i], depth + 1));
        }
        return {};
      }
    }
    return {};
  }
};

}  // namespace

FenroError node_too_deep() {
  return FenroError::json("lint node is nested deeper than " + std::to_string(kMaxNodeDepth) + " levels");
}

// On failure the partly filled node is dropped and only the error is returned, but `value` may
// already have lost strings and maps to it.
Result<LintNode> read_lint_node(Json&& value) {
  LintNode out;
  FENRO_TRY_STATUS(NodeReader().read(value, out, 0));
  return out;
}

LintNode::LintNode() = default;
LintNode::LintNode(const LintNode&) = default;
LintNode::LintNode(LintNode&&) noexcept = default;
LintNode& LintNode::operator=(const LintNode&) = default;
LintNode& LintNode::operator=(LintNode&&) noexcept = default;
namespace {

// nlohmann's destructor moves the elements of a non-empty container into a stack it allocates
// first (so that no value nests deep enough to exhaust the call stack), which costs an
// allocation for each of the small objects and lists that host facts are made of. Emptied from
// the innermost out, every container goes without one; levels below this depth are left to the
// destructor.
constexpr std::size_t kEmptiedDepth = 32;

// Children are emptied before their container is cleared, so clear() meets only scalars and empty
// containers, except below the depth limit. That limit also bounds this recursion, because values
// in `fields` are not covered by kMaxNodeDepth.
void empty_containers(Json& v, std::size_t depth) noexcept {
  if (depth >= kEmptiedDepth) return;
  if (v.is_object()) {
    auto& map = v.get_ref<Json::object_t&>();
    for (auto& [key, e] : map) {
      if (e.is_structured()) empty_containers(e, depth + 1);
    }
    map.clear();
  } else if (v.is_array()) {
    auto& arr = v.get_ref<Json::array_t&>();
    for (Json& e : arr) {
      if (e.is_structured()) empty_containers(e, depth + 1);
    }
    arr.clear();
  }
}

}  // namespace

// Only `fields` needs this step. Child nodes are members, so their own destructors do the same for
// their fields afterwards.
LintNode::~LintNode() {
  for (auto& [key, v] : fields) {
    if (v.is_structured()) empty_containers(v, 0);
  }
}

const LintNode* LintNode::child(std::string_view key) const noexcept {
  auto* e = find_sorted(children, key);
  return e ? &e->second : nullptr;
}

// A missing list and an empty one look the same to the caller. The span points into this node and
// must not outlive it.
std::span<const LintNode> LintNode::child_list(std::string_view key) const noexcept {
  auto* e = find_sorted(child_lists, key);
  return e ? std::span<const LintNode>(e->second) : std::span<const LintNode>();
}

const Json* LintNode::field(std::string_view key) const noexcept {
  auto it = fields.find(key);
  return it == fields.end() ? nullptr : &it->second;
}

// The view refers to the string stored in `fields`, so it is valid only while the node lives and
// that value is unchanged.
std::optional<std::string_view> LintNode::field_str(std::string_view key) const noexcept {
  const Json* v = field(key);
  if (!v || !v->is_string()) return std::nullopt;
  return std::string_view(v->get_ref<const std::string&>());
}

std::optional<bool> LintNode::field_bool(std::string_view key) const noexcept {
  const Json* v = field(key);
  if (!v || !v->is_boolean()) return std::nullopt;
  return v->get<bool>();
}

// Integers beyond 2^53 may be rounded by the conversion to double. Callers that need an offset or
// an index convert the result with the saturating functions.
std::optional<double> LintNode::field_f64(std::string_view key) const noexcept {
  const Json* v = field(key);
  if (!v || !v->is_number()) return std::nullopt;
  return v->get<double>();
}

// Returns an owned string, unlike field_str, because booleans and numbers have no stored text to
// point at.
std::optional<std::string> LintNode::field_stringish(std::string_view key) const {
  const Json* v = field(key);
  if (!v) return std::nullopt;
  switch (v->type()) {
    case Json::value_t::string: return v->get_ref<const std::string&>();
    case Json::value_t::boolean: return std::string(v->get<bool>() ? "true" : "false");
    case Json::value_t::number_unsigned:
    case Json::value_t::number_integer:
    case Json::value_t::number_float: return json::dump(*v);
    default: return std::nullopt;
  }
}

}  // namespace fenro::lint

namespace fenro::record {

Json Codec<lint::NodeMetadataDepth>::to_value(const lint::NodeMetadataDepth& d) {
  Json out(Json::value_t::object);
  out["maxDepth"] = static_cast<Json::number_unsigned_t>(d.max_depth);
  out["minDepth"] = static_cast<Json::number_unsigned_t>(d.min_depth);
  return out;
}

// "maxDepth" is written even when 0, while an unset band is left out rather than written as null.
// A max_depth of 3 with a text band of 0 to 1 gives
// {"maxDepth":3,"text":{"maxDepth":1,"minDepth":0}}.
Json Codec<lint::BridgeRequirements>::to_value(const lint::BridgeRequirements& b) {
  Json out(Json::value_t::object);
  out["maxDepth"] = static_cast<Json::number_unsigned_t>(b.max_depth);
  if (b.type_texts) out["typeTexts"] = Codec<lint::NodeMetadataDepth>::to_value(*b.type_texts);
  if (b.property_names) out["propertyNames"] = Codec<lint::NodeMetadataDepth>::to_value(*b.property_names);
  if (b.text) out["text"] = Codec<lint::NodeMetadataDepth>::to_value(*b.text);
  if (b.symbol_facts) out["symbolFacts"] = true;
  return out;
}

}  // namespace fenro::record
