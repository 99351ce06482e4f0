/*
 * Rewrites a request's JSON params in place: decimal texts under handle keys become unsigned
 * numbers, and for the methods in a table one of those numbers is then copied to "objectId". Two
 * mutually recursive functions do the first part: one walks ordinary values looking for handle
 * keys, the other converts what lies beneath such a key and gives nested objects back to the
 * first. The copy accepts integers only, so it has to run after the conversion, or string handles
 * would be passed over. A value that doesn't qualify is left as it was, without an error.
 */
#include "fenro_client/api/driver.h"

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>

namespace fenro::driver {

namespace {

constexpr std::array<std::string_view, 9> kHandleKeys = {"snapshot", "type",      "types",   "source",    "target",
                                                         "symbol",   "symbols",   "signature", "signatures"};

bool is_handle_key(std::string_view key) noexcept {
  for (std::string_view k : kHandleKeys) {
    if (k == key) return true;
  }
  return false;
}

struct Relation {
  std::string_view method;
  std::string_view source_key;
};

// An extra entry fails to compile, while a missing one leaves an empty pair at the end, which
// matches only an empty method name and yields the same empty key as no match.
constexpr std::array<Relation, 33> kRelations = {{
    {"getReducedType", "type"},
    {"getTypesOfType", "type"},
    {"getApparentType", "type"},
    {"getSymbolOfType", "type"},
    {"getTargetOfType", "type"},
    {"getBaseTypeOfType", "type"},
    {"getCheckTypeOfType", "type"},
    {"getFreshTypeOfType", "type"},
    {"getIndexTypeOfType", "type"},
    {"getNonNullableType", "type"},
    {"getConstraintOfType", "type"},
    {"getObjectTypeOfType", "type"},
    {"getAliasSymbolOfType", "type"},
    {"getExtendsTypeOfType", "type"},
    {"getRegularTypeOfType", "type"},
    {"getTypeParametersOfType", "type"},
    {"getAliasTypeArgumentsOfType", "type"},
    {"getApparentPropertiesOfType", "type"},
    {"getDefaultFromTypeParameter", "type"},
    {"getConstraintOfTypeParameter", "type"},
    {"getLocalTypeParametersOfType", "type"},
    {"getOuterTypeParametersOfType", "type"},
    {"getTrueTypeOfConditionalType", "type"},
    {"getFalseTypeOfConditionalType", "type"},
    {"getParentOfSymbol", "symbol"},
    {"getExportsOfSymbol", "symbol"},
    {"getMembersOfSymbol", "symbol"},
    {"getExportSymbolOfSymbol", "symbol"},
    {"getTargetOfSignature", "signature"},
    {"getParametersOfSignature", "signature"},
    {"getReturnTypeOfSignature", "signature"},
    {"getThisParameterOfSignature", "signature"},
    {"getTypeParametersOfSignature", "signature"},
}};

// The value of a canonical decimal text, or nothing.
std::optional<std::uint64_t> numeric_handle(std::string_view text) noexcept {
  // A text such as "007" is refused because the number 7 could not give back the same text.
  if (text.empty() || (text.size() > 1 && text.front() == '0')) return std::nullopt;
  std::uint64_t value = 0;
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    auto digit = static_cast<std::uint64_t>(c - '0');
    // Tested before multiplying, so value never wraps: at 1844674407370955161 a next digit of 5
    // still fits, while 6 is refused.
    if (value > (kMax - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

}  // namespace

void encode_numeric_api_handles(Json& value) {
  if (value.is_array()) {
    for (Json& element : value.get_ref<Json::array_t&>()) encode_numeric_api_handles(element);
  } else if (value.is_object()) {
    for (auto& [key, entry] : value.get_ref<Json::object_t&>()) {
      if (is_handle_key(key)) {
        encode_numeric_api_handle_value(entry);
      } else {
        encode_numeric_api_handles(entry);
      }
    }
  }
}

void encode_numeric_api_handle_value(Json& value) {
  if (value.is_string()) {
    if (auto n = numeric_handle(value.get_ref<const std::string&>())) value = Json(static_cast<Json::number_unsigned_t>(*n));
  } else if (value.is_array()) {
    for (Json& element : value.get_ref<Json::array_t&>()) encode_numeric_api_handle_value(element);
  } else if (value.is_object()) {
    // Being under a handle key doesn't carry into an object: in {"type": {"name": "12"}} the "12"
    // stays text, whereas {"types": ["12", "x"]} becomes [12, "x"].
    encode_numeric_api_handles(value);
  }
}

std::string_view relation_source_key(std::string_view method) noexcept {
  for (const Relation& r : kRelations) {
    if (r.method == method) return r.source_key;
  }
  return {};
}

void mirror_object_relation_handles(std::string_view method, Json& value) {
  std::string_view key = relation_source_key(method);
  if (key.empty() || !value.is_object() || value.empty()) return;
  auto& obj = value.get_ref<Json::object_t&>();
  if (obj.find("objectId") != obj.end()) return;
  auto it = obj.find(std::string(key));
  if (it == obj.end()) return;
  const Json& handle = it->second;
  if (handle.is_number_unsigned()) {
    obj.emplace("objectId", handle);
  } else if (handle.is_number_integer() && handle.get<std::int64_t>() >= 0) {
    obj.emplace("objectId", Json(static_cast<Json::number_unsigned_t>(handle.get<std::int64_t>())));
  }
}

}  // namespace fenro::driver
