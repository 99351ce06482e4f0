#include "fenro_client/api/callbacks.h"

#include <gtest/gtest.h>

#include "api_test_support.h"

namespace fenro {
namespace {

using namespace fenro::testing;

// Callbacks that answer from a fixed table and count their calls.
class TableCallbacks : public ApiCallbacks {
 public:
  EnabledCallbacks enabled{true, true, true, true, true};
  mutable int calls = 0;

  EnabledCallbacks enabled_callbacks() const override { return enabled; }
  std::optional<ReadFileAnswer> read_file(std::string_view path) const override {
    ++calls;
    if (path == "/none") return std::nullopt;
    if (path == "/missing") return ReadFileAnswer{std::nullopt};
    return ReadFileAnswer{std::string("text of ") + std::string(path)};
  }
  std::optional<bool> file_exists(std::string_view path) const override {
    ++calls;
    if (path == "/none") return std::nullopt;
    return path == "/a";
  }
  std::optional<bool> directory_exists(std::string_view path) const override {
    ++calls;
    return path == "/d";
  }
  std::optional<AccessibleEntries> get_accessible_entries(std::string_view path) const override {
    ++calls;
    if (path == "/empty") return AccessibleEntries{};
    return AccessibleEntries{{"a.ts", "b.ts"}, {"sub"}};
  }
  std::optional<std::string> realpath(std::string_view path) const override {
    ++calls;
    if (path == "/none") return std::nullopt;
    return "/real" + std::string(path);
  }
};

TEST(InvokeCallback, ResultsAndErrors) {
  TableCallbacks callbacks;
  struct Case {
    const char* name;
    Json params;
    Json result;           // when ok
    std::int64_t code;     // when an error
    const char* message;
  };
  const Case cases[] = {
      {"readFile", "/a", Json{{"content", "text of /a"}}, 0, ""},
      {"readFile", "/missing", Json{{"content", nullptr}}, 0, ""},
      {"readFile", "/none", Json(), 0, ""},
      {"fileExists", "/a", true, 0, ""},
      {"fileExists", "/b", false, 0, ""},
      {"fileExists", "/none", Json(), 0, ""},
      {"directoryExists", "/d", true, 0, ""},
      {"getAccessibleEntries", "/x", Json{{"directories", {"sub"}}, {"files", {"a.ts", "b.ts"}}}, 0, ""},
      {"getAccessibleEntries", "/empty", Json{{"directories", Json::array()}, {"files", Json::array()}}, 0, ""},
      {"realpath", "/p", "/real/p", 0, ""},
      {"realpath", "/none", Json(), 0, ""},
      {"readfile", "/a", Json(), -32601, "unsupported callback: readfile"},
      {"readfile", Json::object(), Json(), -32601, "unsupported callback: readfile"},
      {"fileExists", Json{{"path", "/a"}}, Json(), -32602, "invalid callback params for fileExists: expected a string path"},
      {"realpath", Json(), Json(), -32602, "invalid callback params for realpath: expected a string path"},
  };
  for (const auto& c : cases) {
    auto r = callbacks::invoke_callback(callbacks, c.name, c.params);
    if (c.code == 0) {
      const Json* result = std::get_if<Json>(&r);
      ASSERT_NE(result, nullptr) << c.name;
      EXPECT_EQ(*result, c.result) << c.name << " " << json::dump(c.params);
    } else {
      const RpcResponseError* error = std::get_if<RpcResponseError>(&r);
      ASSERT_NE(error, nullptr) << c.name;
      EXPECT_EQ(error->code, c.code);
      EXPECT_EQ(error->message, c.message);
      EXPECT_FALSE(error->data.has_value());
    }
  }
}

TEST(InvokeCallback, ADisabledCallbackIsRefusedLikeAnUnknownOne) {
  // Over JSON-RPC a disabled callback has no handler; over MessagePack every callback message
  // reaches invoke_callback, which must refuse it the same way rather than serve it.
  TableCallbacks callbacks;
  callbacks.enabled = EnabledCallbacks{true, false, false, false, false};
  auto r = callbacks::invoke_callback(callbacks, "fileExists", "/a");
  const RpcResponseError* error = std::get_if<RpcResponseError>(&r);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->code, -32601);
  EXPECT_EQ(error->message, "unsupported callback: fileExists");
  EXPECT_EQ(callbacks.calls, 0);
  EXPECT_NE(std::get_if<Json>(&(r = callbacks::invoke_callback(callbacks, "readFile", "/a"))), nullptr);
}

TEST(CallbackNames, FollowTheEnabledFlagsInTableOrder) {
  TableCallbacks callbacks;
  EXPECT_EQ(callbacks::callback_names(callbacks),
            (std::vector<std::string_view>{"readFile", "fileExists", "directoryExists", "getAccessibleEntries",
                                           "realpath"}));
  callbacks.enabled = EnabledCallbacks{true, false, false, false, true};
  EXPECT_EQ(callbacks::callback_names(callbacks), (std::vector<std::string_view>{"readFile", "realpath"}));
  callbacks.enabled = EnabledCallbacks{};
  EXPECT_TRUE(callbacks::callback_names(callbacks).empty());
}

}  // namespace
}  // namespace fenro
