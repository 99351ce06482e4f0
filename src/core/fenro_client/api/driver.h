#pragma once
// Params for the wire. Request records are written with their handles as strings; the server
// wants snapshot, type, symbol and signature ids as JSON numbers, and reads the object of a
// relation method from "objectId". Two rewrites of the params value do that, in this order, for
// every request: encode_numeric_api_handles, then mirror_object_relation_handles.
#include <string_view>

#include "fenro_core/error.h"
#include "fenro_core/record.h"
#include "fenro_core/rpc.h"

namespace fenro::driver {

// Under the keys "snapshot", "type", "types", "source", "target", "symbol", "symbols",
// "signature" and "signatures", at any depth, rewrites with encode_numeric_api_handle_value;
// every other value is searched again. Never fails.
void encode_numeric_api_handles(Json& value);

// A value found under a handle key: a canonical decimal text (non-empty, ASCII digits, no leading
// zero unless exactly "0", at most 2^64 - 1) becomes that JSON unsigned integer; arrays are
// rewritten element by element; objects are searched by encode_numeric_api_handles.
void encode_numeric_api_handle_value(Json& value);

// For the 33 relation methods only: copies the unsigned integer under the method's source key
// ("type", "symbol" or "signature") to "objectId", unless "objectId" is already there.
void mirror_object_relation_handles(std::string_view method, Json& value);

// The source key whose handle a relation method mirrors into "objectId"; empty for any other
// method.
std::string_view relation_source_key(std::string_view method) noexcept;

// The params object of a request record for `method`: written with sorted keys and handles as
// strings, then rewritten by the two operations above.
template <class Request>
Result<Json> serialize_api_params(std::string_view method, const Request& request) {
  Json params;
  try {
    params = record::to_value(request);
  } catch (const Json::exception& e) {
    return FenroError::json(e.what());
  }
  encode_numeric_api_handles(params);
  mirror_object_relation_handles(method, params);
  return params;
}

}  // namespace fenro::driver
