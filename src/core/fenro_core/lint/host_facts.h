#pragma once
// Host facts derived before a rule runs.
//
// The host sends some facts in raw form ("__ancestorFacts", "__callFacts", "__symbolFacts",
// "__returnTypeFacts"); derive_host_facts turns them into the keys the rules read, in the visited
// node's own fields only and never over a key the host sent itself. Malformed sources give no
// fact, never an error.
#include <cstdint>
#include <optional>
#include <string_view>

#include "fenro_core/lint/types.h"
#include "fenro_core/rpc.h"

namespace fenro::lint::host_facts {

// Inserts `value` under `key` unless `fields` already has the key.
void insert_if_absent(Json::object_t& fields, std::string_view key, Json value);

// Copies the entry `fact_key` of `call_facts` (any JSON kind, null included) to `target_key`
// with insert_if_absent; nothing when `call_facts` is null or has no such entry.
void copy_call_fact(Json::object_t& fields, const Json* call_facts, std::string_view fact_key,
                    std::string_view target_key);

// The entry `key` of `value` when `value` is an object and the entry a string.
std::optional<std::string_view> field_str(const Json& value, std::string_view key) noexcept;
// Whether the entry `key` of the object `value` is the JSON true.
bool field_true(const Json& value, std::string_view key) noexcept;
// The entry `key` of the object `value` when it is a non-negative JSON integer, in 64 bits so
// that no value is truncated.
std::optional<std::uint64_t> field_u64(const Json& value, std::string_view key) noexcept;

// Derives every fact into node.fields: ancestor facts ("__inAsyncScope", "__nearestClassName",
// "__returnAwaitRequiresAwait", "__promiseExecutorRejectCall"), call facts, symbol facts and
// the return type texts. Children are left as the host sent them.
void derive_host_facts(LintNode& node);

}  // namespace fenro::lint::host_facts
