/*
 * Drives the callback dispatcher with a fixed set of answers and compares the serialized results.
 * A request passes from the name check to the parameter check and then to the ApiCallbacks object,
 * whose typed answer comes back as JSON or as an RPC error. The `answer` helper flattens both
 * outcomes into one string, so a test line shows the whole exchange.
 */
#include "fenro_client/api/callbacks.h"

#include <gtest/gtest.h>

namespace fenro {
namespace {

// Answers for every path except "/none", which gets no answer.
class FixedCallbacks : public ApiCallbacks {
 public:
  // The flags stand in the order readFile, fileExists, directoryExists, getAccessibleEntries,
  // realpath.
  EnabledCallbacks enabled{true, true, true, true, true};
  EnabledCallbacks enabled_callbacks() const override { return enabled; }
  std::optional<ReadFileAnswer> read_file(std::string_view p) const override {
    if (p == "/none") return std::nullopt;
    // An answer without content differs from no answer: this one is written as {"content":null},
    // while nullopt becomes a bare null.
    if (p == "/missing") return ReadFileAnswer{};
    return ReadFileAnswer{std::string("text of ") + std::string(p)};
  }
  std::optional<bool> file_exists(std::string_view p) const override { return p == "/none" ? std::nullopt : std::optional(true); }
  std::optional<bool> directory_exists(std::string_view) const override { return false; }
  std::optional<AccessibleEntries> get_accessible_entries(std::string_view) const override {
    // The files are out of order on purpose for the check below, which expects them in the order
    // given.
    return AccessibleEntries{{"b.ts", "a.ts"}, {"src"}};
  }
  std::optional<std::string> realpath(std::string_view p) const override { return "/real" + std::string(p); }
};

std::string answer(std::string_view name, const Json& params, EnabledCallbacks enabled = {true, true, true, true, true}) {
  FixedCallbacks cb;
  cb.enabled = enabled;
  auto r = callbacks::invoke_callback(cb, name, params);
  // The result holds either the JSON answer or an error, which is rendered as its code, a space
  // and its message.
  if (auto* v = std::get_if<Json>(&r)) return v->dump();
  const auto& e = std::get<RpcResponseError>(r);
  return std::to_string(e.code) + " " + e.message.str();
}

TEST(CallbacksTest, ServesEachCallbackByName) {
  EXPECT_EQ(answer("readFile", "/a"), R"({"content":"text of /a"})");
  EXPECT_EQ(answer("readFile", "/missing"), R"({"content":null})");
  EXPECT_EQ(answer("readFile", "/none"), "null");
  EXPECT_EQ(answer("fileExists", "/a"), "true");
  EXPECT_EQ(answer("directoryExists", "/a"), "false");
  EXPECT_EQ(answer("getAccessibleEntries", "/"), R"({"directories":["src"],"files":["b.ts","a.ts"]})");
  EXPECT_EQ(answer("realpath", "/a"), R"("/real/a")");
  EXPECT_EQ(answer("readfile", 1), "-32601 unsupported callback: readfile");  // the name is checked first
  EXPECT_EQ(answer("realpath", Json::object()), "-32602 invalid callback params for realpath: expected a string path");
  FixedCallbacks cb;
  // Only the names whose flag is set are listed, and they keep the flag order.
  cb.enabled = {true, false, true, false, true};
  EXPECT_EQ(callbacks::callback_names(cb), (std::vector<std::string_view>{"readFile", "directoryExists", "realpath"}));
}

TEST(CallbacksTest, ACallbackThatIsNotEnabledIsRefusedLikeAnUnknownOne) {
  // Over JSON-RPC a disabled callback has no handler at all; over MessagePack every callback
  // message reaches invoke_callback, which refuses it the same way instead of serving it.
  EnabledCallbacks only_read_file{true, false, false, false, false};
  EXPECT_EQ(answer("fileExists", "/a", only_read_file), "-32601 unsupported callback: fileExists");
  // The number 5 would also be refused as a path, but the name is checked first, so the error is
  // -32601 and not -32602.
  EXPECT_EQ(answer("getAccessibleEntries", 5, only_read_file), "-32601 unsupported callback: getAccessibleEntries");
  EXPECT_EQ(answer("readFile", "/a", only_read_file), R"({"content":"text of /a"})");
}

}  // namespace
}  // namespace fenro
