/*
 * Turns the raw facts on a visited node into flat keys that rules can look up directly. The entry
 * point checks the shape of each source entry, then hands ancestors to one helper and call facts
 * to a table-driven copy, while symbol and return type facts are handled in place. Results go
 * through one insert helper that keeps an existing key, so a second run over the same node changes
 * nothing. The typed field readers answer none or false for a missing entry or one of another JSON
 * kind, which lets the derivations chain them without separate checks.
 */
#include "fenro_core/lint/host_facts.h"

#include <cstdint>

#include "fenro_core/lint/helpers.h"

namespace fenro::lint::host_facts {

namespace {

// Facts are only ever added under other keys than their sources, and std::map insertion keeps
// every other element in place, so the sources are read by reference.
const Json* find(const Json::object_t& fields, std::string_view key) {
  auto it = fields.find(key);
  return it == fields.end() ? nullptr : &it->second;
}

bool kind_contains_function(const Json& element) {
  auto kind = field_str(element, "kind");
  return kind && helpers::kind_names_function(*kind);
}

// The nearest element (scanning from the last) whose kind mentions "Function", or null.
const Json* nearest_function(const Json::array_t& ancestors) {
  for (auto it = ancestors.rbegin(); it != ancestors.rend(); ++it) {
    if (it->is_object() && kind_contains_function(*it)) return &*it;
  }
  return nullptr;
}

// A missing entry reads as none, which compares unequal to the text, so incomplete facts answer
// false.
bool called_by_new_promise(const Json& fn, std::string_view kind_key, std::string_view callee_key) {
  return field_str(fn, kind_key) == "NewExpression" && field_str(fn, callee_key) == "Promise";
}

// `ancestors` refers into node.fields itself, so this function may add keys but must not erase or
// replace "__ancestorFacts" while it runs.
void derive_ancestor_facts(LintNode& node, const Json::array_t& ancestors) {
  Json::object_t& fields = node.fields;
  const bool is_return = node.kind == "ReturnStatement";

  // Only the nearest function decides: a return in a plain callback inside an async function gets
  // no "__inAsyncScope".
  if (is_return) {
    const Json* fn = nearest_function(ancestors);
    if (fn && field_true(*fn, "async")) insert_if_absent(fields, "__inAsyncScope", true);
  }

  // Scans from the last element and stops at the first string "className"; elements without one
  // are passed over.
  for (auto it = ancestors.rbegin(); it != ancestors.rend(); ++it) {
    if (!it->is_object()) continue;
    if (auto name = field_str(*it, "className")) {
      insert_if_absent(fields, "__nearestClassName", std::string(*name));
      break;
    }
  }

  if (is_return) {
    for (const Json& a : ancestors) {
      if (!a.is_object() || field_str(a, "kind") != "TryStatement") continue;
      auto start = field_u64(a, "start");
      auto end = field_u64(a, "end");
      // Both bounds are inclusive: a try at 10 to 50 covers a return at 20 to 30, and also one
      // that ends exactly at 50.
      if (start && end && *start <= node.range.start && node.range.end <= *end) {
        insert_if_absent(fields, "__returnAwaitRequiresAwait", true);
        break;
      }
    }
  }

  if (node.kind == "CallExpression") {
    const Json* call_facts = find(fields, "__callFacts");
    auto callee = call_facts ? field_str(*call_facts, "calleeName") : std::nullopt;
    const Json* fn = callee ? nearest_function(ancestors) : nullptr;
    if (fn) {
      auto params = fn->find("paramNames");
      // The size test must precede the index, because reading past the end of a const JSON array
      // is undefined. For `new Promise((resolve, reject) => reject(e))`, "paramNames" holds
      // "resolve" and "reject", and index 1 equals the callee name "reject".
      bool second_is_callee = params != fn->end() && params->is_array() && params->size() >= 2 &&
                              (*params)[1].is_string() && (*params)[1].get_ref<const std::string&>() == *callee;
      if (second_is_callee && (called_by_new_promise(*fn, "parentKind", "parentCalleeName") ||
                               called_by_new_promise(*fn, "parentParentKind", "parentParentCalleeName"))) {
        insert_if_absent(fields, "__promiseExecutorRejectCall", true);
      }
    }
  }
}

// The call facts copied under the same name with "__" in front, in this order.
constexpr std::string_view kCallFacts[][2] = {
    {"expectedArgumentTypeTexts", "__expectedArgumentTypeTexts"},
    {"typeArgumentRanges", "__typeArgumentRanges"},
    {"typeArgumentListRange", "__typeArgumentListRange"},
    {"typeParameterCount", "__typeParameterCount"},
    {"lastTypeParameterHasDefault", "__lastTypeParameterHasDefault"},
    {"lastTypeArgumentEqualsDefault", "__lastTypeArgumentEqualsDefault"},
    {"lastTypeArgumentSameTypeFlagsAsDefault", "__lastTypeArgumentSameTypeFlagsAsDefault"},
    {"lastTypeArgumentIdenticalToDefault", "__lastTypeArgumentIdenticalToDefault"},
    {"lastTypeArgumentIsAny", "__lastTypeArgumentIsAny"},
    {"lastTypeParameterDefaultIsAny", "__lastTypeParameterDefaultIsAny"},
};

}  // namespace

// lower_bound serves twice: it finds an existing key, and otherwise gives the exact place for the
// hinted insert, so the map is searched once.
void insert_if_absent(Json::object_t& fields, std::string_view key, Json value) {
  auto it = fields.lower_bound(key);
  if (it != fields.end() && it->first == key) return;
  fields.emplace_hint(it, std::string(key), std::move(value));
}

void copy_call_fact(Json::object_t& fields, const Json* call_facts, std::string_view fact_key,
                    std::string_view target_key) {
  if (!call_facts || !call_facts->is_object()) return;
  auto it = call_facts->find(fact_key);
  if (it == call_facts->end()) return;
  insert_if_absent(fields, target_key, *it);
}

// The kind is tested before get<bool>, which would throw on another kind and, under noexcept, end
// the process.
bool field_true(const Json& value, std::string_view key) noexcept {
  if (!value.is_object()) return false;
  auto it = value.find(key);
  return it != value.end() && it->is_boolean() && it->get<bool>();
}

std::optional<std::uint64_t> field_u64(const Json& value, std::string_view key) noexcept {
  if (!value.is_object()) return std::nullopt;
  auto it = value.find(key);
  if (it == value.end()) return std::nullopt;
  // Unsigned values are taken first, since those above the signed 64-bit maximum would not survive
  // the signed read below. A floating-point 3.0 gives none.
  if (it->is_number_unsigned()) return it->get<std::uint64_t>();
  if (it->is_number_integer() && it->get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(it->get<std::int64_t>());
  return std::nullopt;
}

// The view points into `value`, so it must not outlive it; callers here build a std::string before
// storing the text.
std::optional<std::string_view> field_str(const Json& value, std::string_view key) noexcept {
  if (!value.is_object()) return std::nullopt;
  auto it = value.find(key);
  if (it == value.end() || !it->is_string()) return std::nullopt;
  return std::string_view(it->get_ref<const std::string&>());
}

void derive_host_facts(LintNode& node) {
  Json::object_t& fields = node.fields;
  if (fields.empty()) return;

  if (const Json* ancestors = find(fields, "__ancestorFacts"); ancestors && ancestors->is_array()) {
    derive_ancestor_facts(node, ancestors->get_ref<const Json::array_t&>());
  }

  if (const Json* call_facts = find(fields, "__callFacts"); call_facts && call_facts->is_object()) {
    for (const auto& [fact, target] : kCallFacts) copy_call_fact(fields, call_facts, fact, target);
  }

  if (const Json* symbol = find(fields, "__symbolFacts"); symbol && symbol->is_object()) {
    // A reason is passed on only together with a true "deprecated"; alone it yields nothing.
    if (field_true(*symbol, "deprecated")) {
      insert_if_absent(fields, "__deprecated", true);
      if (auto reason = field_str(*symbol, "deprecationReason")) {
        insert_if_absent(fields, "__deprecationReason", std::string(*reason));
      }
    }
  }

  if (const Json* ret = find(fields, "__returnTypeFacts"); ret && ret->is_object()) {
    auto texts = ret->find("texts");
    if (texts != ret->end()) insert_if_absent(fields, "__returnTypeTexts", *texts);
  }
}

}  // namespace fenro::lint::host_facts
