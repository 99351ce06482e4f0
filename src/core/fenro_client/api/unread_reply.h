#pragma once
// A reply kept unread, for a receiver with its own faster way to read it (the binding reads
// lists of records straight onto its result tapes).
#include <optional>
#include <string_view>
#include <utility>
#include <variant>

#include "fenro_client/api/msgpack_codec.h"
#include "fenro_core/error.h"
#include "fenro_core/record.h"
#include "fenro_core/rpc.h"

namespace fenro {

// The text of a MessagePack reply's payload: an empty payload stands for null.
inline std::string_view payload_text(const Bytes& bytes) noexcept {
  if (bytes.empty()) return "null";
  return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// A call whose reply reads as UnreadReply<V> is sent as one reading V; read() gives exactly
// what that call would have given.
template <class V>
struct UnreadReply {
  std::variant<Bytes, Json> reply;  // MessagePack: the payload text; JSON-RPC: the result

  // The payload text over MessagePack (payload_text), or none.
  std::optional<std::string_view> text() const noexcept {
    const Bytes* bytes = std::get_if<Bytes>(&reply);
    if (bytes == nullptr) return std::nullopt;
    return payload_text(*bytes);
  }
  Result<V> read() && {
    if (auto t = text()) return record::from_text<V>(*t);
    return record::from_value<V>(std::move(std::get<Json>(reply)));
  }
};

template <class R>
inline constexpr bool kUnread = false;
template <class V>
inline constexpr bool kUnread<UnreadReply<V>> = true;

}  // namespace fenro
