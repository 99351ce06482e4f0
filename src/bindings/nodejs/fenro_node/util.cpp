/*
 * Two recursive converters carry values between JavaScript and Json, and the error builders before
 * them give a failure its message and a Node-API status name as its code. to_json runs a ToJson,
 * whose stack of open containers bounds the nesting; to_js runs a ToJs, which builds the
 * JavaScript value from the inside out. Conversion calls go through check, which turns a failed
 * status into a C++ exception, so a half-built result is dropped by unwinding. A JavaScript
 * exception raised on the way, by a getter for example, is passed on in preference to a newly
 * worded error.
 */
#include "fenro_node/util.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "fenro_core/json.h"

namespace fenro_node::util {

using fenro::Json;

// The names are string literals, so the pointer stays valid for good. A status without a case of
// its own gives "Unknown", never null.
const char* status_code(napi_status status) {
  switch (status) {
    case napi_ok: return "Ok";
    case napi_invalid_arg: return "InvalidArg";
    case napi_object_expected: return "ObjectExpected";
    case napi_string_expected: return "StringExpected";
    case napi_name_expected: return "NameExpected";
    case napi_function_expected: return "FunctionExpected";
    case napi_number_expected: return "NumberExpected";
    case napi_boolean_expected: return "BooleanExpected";
    case napi_array_expected: return "ArrayExpected";
    case napi_generic_failure: return "GenericFailure";
    case napi_pending_exception: return "PendingException";
    case napi_cancelled: return "Cancelled";
    case napi_escape_called_twice: return "EscapeCalledTwice";
    case napi_handle_scope_mismatch: return "HandleScopeMismatch";
    case napi_callback_scope_mismatch: return "CallbackScopeMismatch";
    case napi_queue_full: return "QueueFull";
    case napi_closing: return "Closing";
    case napi_bigint_expected: return "BigintExpected";
    case napi_date_expected: return "DateExpected";
    case napi_arraybuffer_expected: return "ArrayBufferExpected";
    case napi_detachable_arraybuffer_expected: return "DetachableArraybufferExpected";
    case napi_would_deadlock: return "WouldDeadlock";
    default: return "Unknown";
  }
}

// The status name becomes the error's `code` property, so JavaScript can tell "InvalidArg" from
// "GenericFailure" without parsing the message.
Napi::Error status_error(Napi::Env env, napi_status status, std::string_view message) {
  napi_value code = nullptr;
  napi_value msg = nullptr;
  napi_value err = nullptr;
  if (napi_create_string_utf8(env, status_code(status), NAPI_AUTO_LENGTH, &code) != napi_ok ||
      napi_create_string_utf8(env, message.data(), message.size(), &msg) != napi_ok ||
      napi_create_error(env, code, msg, &err) != napi_ok) {
    // If the error object itself cannot be built, the error is made from what the environment last
    // reported, and `message` is lost.
    return Napi::Error::New(env);
  }
  return Napi::Error(env, err);
}

Napi::Error generic_failure(Napi::Env env, std::string_view message) {
  return status_error(env, napi_generic_failure, message);
}

Napi::Error into_napi_error(Napi::Env env, const fenro::FenroError& error) {
  return generic_failure(env, error.to_string());
}

Napi::Error into_napi_error(Napi::Env env, const fenro::JsonError& error) {
  return generic_failure(env, error.to_string());
}

Napi::Error into_napi_error(Napi::Env env, PoisonedLock) { return generic_failure(env, kPoisonedLockMessage); }

namespace {

// Throws the pending JavaScript exception, or an error for the failed call.
[[noreturn]] void throw_failed(napi_env env, napi_status status) {
  bool pending = false;
  if (napi_is_exception_pending(env, &pending) == napi_ok && pending) throw Napi::Error::New(env);
  throw status_error(env, status, "a Node-API call failed while converting a value");
}

inline void check(napi_env env, napi_status status) {
  if (status != napi_ok) throw_failed(env, status);
}

// `what` begins the sentence: "NaN" gives "NaN cannot be converted into a JSON value", with the
// code "InvalidArg". It does not return, which is why the cases that call it need no break.
[[noreturn]] void refuse(napi_env env, const std::string& what) {
  throw status_error(env, napi_invalid_arg, what + " cannot be converted into a JSON value");
}

// Opens a handle scope for the values made while one container is converted.
class HandleScope {
 public:
  // If opening fails, check throws out of the constructor and the destructor does not run, so a
  // scope that was never opened is not closed.
  explicit HandleScope(napi_env env) : env_(env) { check(env, napi_open_handle_scope(env, &scope_)); }
  // The status is ignored because this may run while an exception unwinds, where a second throw
  // would end the process.
  ~HandleScope() { napi_close_handle_scope(env_, scope_); }
  HandleScope(const HandleScope&) = delete;
  HandleScope& operator=(const HandleScope&) = delete;

 private:
  napi_env env_;
  napi_handle_scope scope_ = nullptr;
};

// Converts one value depth first. After a throw `path_` still holds the containers that were open,
// so an instance is not to be used again; to_json makes a new one for each call.
class ToJson {
 public:
  explicit ToJson(napi_env env) : env_(env) {}

  Json convert(napi_value v) {
    napi_valuetype type;
    check(env_, napi_typeof(env_, v, &type));
    return convert(v, type);
  }

 private:
  // Takes the type from the caller, since the container loops have already asked for it to find
  // undefined values, and a second napi_typeof call for each element is saved.
  Json convert(napi_value v, napi_valuetype type) {
    switch (type) {
      case napi_null: return Json(nullptr);
      case napi_boolean: {
        bool b = false;
        check(env_, napi_get_value_bool(env_, v, &b));
        return Json(b);
      }
      case napi_number: {
        double d = 0;
        check(env_, napi_get_value_double(env_, v, &d));
        return number(d);
      }
      case napi_string: return Json(string(v));
      case napi_object: return object(v);
      case napi_undefined: refuse(env_, "undefined");
      case napi_symbol: refuse(env_, "a symbol");
      case napi_function: refuse(env_, "a function");
      case napi_external: refuse(env_, "an external value");
      case napi_bigint: refuse(env_, "a bigint");
    }
    refuse(env_, "a value of unknown type");
  }

  // JSON has no form for NaN or the infinities, so they are refused here rather than turned into
  // null as JSON.stringify does.
  Json number(double d) {
    if (std::isnan(d)) refuse(env_, "NaN");
    if (std::isinf(d)) refuse(env_, d > 0 ? "Infinity" : "-Infinity");
    return fenro::json::from_js_number(d);
  }

  // Most texts fit a stack buffer and need one call; longer ones ask for their length first.
  std::string string(napi_value v) {
    char buf[256];
    std::size_t len = 0;
    check(env_, napi_get_value_string_utf8(env_, v, buf, sizeof buf, &len));
    if (len + 1 < sizeof buf) return std::string(buf, len);
    check(env_, napi_get_value_string_utf8(env_, v, nullptr, 0, &len));
    std::string s(len, '\0');
    // Node-API writes the terminating NUL too, into the byte after the text that std::string keeps.
    check(env_, napi_get_value_string_utf8(env_, v, s.data(), len + 1, &len));
    s.resize(len);
    return s;
  }

  // Fails for the container that would be one level too deep: cyclic when it is already open
  // further up (a cycle always ends here, since it never ends by itself).
  void enter(napi_value v) {
    // The size is tested before the push, so exactly kMaxDepth containers may be open and the next
    // one is refused. Looking for a cycle only here spares shallower containers the comparison
    // with their ancestors; it decides just which message is thrown.
    if (path_.size() >= fenro::json::kMaxDepth) {
      for (napi_value open : path_) {
        bool same = false;
        if (napi_strict_equals(env_, open, v, &same) == napi_ok && same) refuse(env_, "a cyclic object");
      }
      throw status_error(env_, napi_invalid_arg,
                         "a value nested deeper than " + std::to_string(fenro::json::kMaxDepth) +
                             " levels cannot be converted into a JSON value");
    }
    path_.push_back(v);
  }

  Json object(napi_value v) {
    bool is_array = false;
    check(env_, napi_is_array(env_, v, &is_array));
    // Entered before the scope opens: the handle of `v` belongs to an outer scope, so those kept
    // in `path_` stay valid for the comparisons in enter while deeper scopes open and close.
    enter(v);
    HandleScope scope(env_);
    Json out;
    if (is_array) {
      std::uint32_t n = 0;
      // The length is read once. Should a getter shorten the array during the loop, the missing
      // elements read as undefined and are normally refused below, not skipped.
      check(env_, napi_get_array_length(env_, v, &n));
      out = Json(Json::value_t::array);
      auto& arr = out.get_ref<Json::array_t&>();
      arr.reserve(initial_capacity(n));
      for (std::uint32_t i = 0; i < n; ++i) {
        napi_value e = nullptr;
        check(env_, napi_get_element(env_, v, i, &e));
        napi_valuetype t;
        check(env_, napi_typeof(env_, e, &t));
        // Leaving the element out would shift the ones after it, so an array is refused where an
        // object merely drops the property: {a: undefined, b: 1} becomes {"b": 1}, but [undefined,
        // 1] throws.
        if (t == napi_undefined) refuse(env_, "an undefined array element or hole");
        arr.push_back(convert(e, t));
      }
    } else {
      napi_value keys = nullptr;
      // Inherited, non-enumerable and symbol keys are left out. Index keys are asked for as
      // strings because string() fails on a number: {7: "x"} must list "7".
      check(env_, napi_get_all_property_names(env_, v, napi_key_own_only,
                                              static_cast<napi_key_filter>(napi_key_enumerable | napi_key_skip_symbols),
                                              napi_key_numbers_to_strings, &keys));
      std::uint32_t n = 0;
      check(env_, napi_get_array_length(env_, keys, &n));
      out = Json(Json::value_t::object);
      auto& map = out.get_ref<Json::object_t&>();
      for (std::uint32_t i = 0; i < n; ++i) {
        napi_value key = nullptr;
        napi_value e = nullptr;
        check(env_, napi_get_element(env_, keys, i, &key));
        check(env_, napi_get_property(env_, v, key, &e));
        napi_valuetype t;
        check(env_, napi_typeof(env_, e, &t));
        if (t == napi_undefined) continue;
        Json converted = convert(e, t);
        // The key is converted last, so a property that is left out costs no string. Two
        // JavaScript keys can become the same UTF-8 text, as when each is a different lone
        // surrogate replaced by U+FFFD; the later one then wins.
        map.insert_or_assign(string(key), std::move(converted));
      }
    }
    // Must match the enter above. Without it finished siblings would count as depth, and a long
    // flat array of objects would reach the limit.
    path_.pop_back();
    return out;
  }

  napi_env env_;
  std::vector<napi_value> path_;  // the containers being converted, outermost first
};

class ToJs {
 public:
  explicit ToJs(napi_env env) : env_(env) {}

  napi_value convert(const Json& v) {
    napi_value out = nullptr;
    switch (v.type()) {
      case Json::value_t::null: check(env_, napi_get_null(env_, &out)); break;
      case Json::value_t::boolean: check(env_, napi_get_boolean(env_, v.get<bool>(), &out)); break;
      // A JavaScript number is a double, so integers beyond 2^53 may be rounded: 9007199254740993
      // arrives as 9007199254740992.
      case Json::value_t::number_integer: check(env_, napi_create_int64(env_, v.get<std::int64_t>(), &out)); break;
      case Json::value_t::number_unsigned: {
        auto u = v.get<std::uint64_t>();
        // Unsigned values that fit int64 become numbers, with the same rounding. Larger ones
        // become decimal strings that keep their digits: 9223372036854775808, one past the limit,
        // arrives as "9223372036854775808".
        if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
          check(env_, napi_create_int64(env_, static_cast<std::int64_t>(u), &out));
        } else {
          std::string digits = std::to_string(u);
          check(env_, napi_create_string_utf8(env_, digits.data(), digits.size(), &out));
        }
        break;
      }
      case Json::value_t::number_float: check(env_, napi_create_double(env_, v.get<double>(), &out)); break;
      case Json::value_t::string: {
        const auto& s = v.get_ref<const std::string&>();
        check(env_, napi_create_string_utf8(env_, s.data(), s.size(), &out));
        break;
      }
      case Json::value_t::array: {
        const auto& arr = v.get_ref<const Json::array_t&>();
        check(env_, napi_create_array_with_length(env_, arr.size(), &out));
        for (std::size_t i = 0; i < arr.size(); ++i) {
          // One scope for each element releases its handle once the array holds the value, so open
          // handles do not grow with the array's length. `out` was made outside the scope and
          // outlives it.
          HandleScope scope(env_);  // closed on every way out, a thrown error included
          check(env_, napi_set_element(env_, out, static_cast<std::uint32_t>(i), convert(arr[i])));
        }
        break;
      }
      case Json::value_t::object: {
        const auto& map = v.get_ref<const Json::object_t&>();
        check(env_, napi_create_object(env_, &out));
        if (map.empty()) break;
        // Defined, not assigned: every key becomes an own data property, "__proto__" included.
        std::vector<napi_property_descriptor> props;
        props.reserve(map.size());
        for (const auto& [key, value] : map) {
          napi_value name = nullptr;
          check(env_, napi_create_string_utf8(env_, key.data(), key.size(), &name));
          napi_property_descriptor d{};
          d.name = name;
          d.value = convert(value);
          // Writable, enumerable and configurable, as a plain assignment would make it. The zeroed
          // default would give read-only properties that Object.keys does not list.
          d.attributes = napi_default_jsproperty;
          props.push_back(d);
        }
        check(env_, napi_define_properties(env_, out, props.size(), props.data()));
        break;
      }
      // Kinds of Json value without a case above become null instead of failing.
      default: check(env_, napi_get_null(env_, &out)); break;
    }
    return out;
  }

 private:
  napi_env env_;
};

}  // namespace

Json to_json(Napi::Env env, Napi::Value value) {
  // An empty Napi::Value holds no handle to ask the type of, so it is refused with the same error
  // as undefined.
  if (value.IsEmpty()) refuse(env, "undefined");
  return ToJson(env).convert(value);
}

Napi::Value to_js(Napi::Env env, const Json& value) { return Napi::Value(env, ToJs(env).convert(value)); }

}  // namespace fenro_node::util
