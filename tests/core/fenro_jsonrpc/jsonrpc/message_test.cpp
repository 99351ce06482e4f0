/*
 * Checks how one JSON-RPC message body is read, and that request ids of different kinds stay
 * distinct. Each body goes through message::parse_message, and the outcome is compared as text:
 * the message's debug form or the error.
 */
#include "fenro_jsonrpc/jsonrpc/message.h"

#include <string>

#include <gtest/gtest.h>

namespace fenro {
namespace {

std::string parsed(std::string_view body) {
  auto r = message::parse_message(body);
  return r.ok() ? message::debug_text(*r) : r.error().to_string();
}

// A body may be an object or an array of exactly six values in field order. In the object form a
// missing jsonrpc reads as "2.0", unknown members are ignored, and a null id, error or error data
// counts as absent, while a null result stays present as Some(Null). Ids are strings or signed
// 64-bit integers, so 9223372036854775808 is one too large. Columns count from 1: in {"id":1.0}
// the value ends at column 9.
TEST(MessageTest, ReadsAndChecksMessages) {
  struct Case {
    const char* body;
    const char* expected;
  } cases[] = {
      {R"({"jsonrpc":"2.0","id":1})",
       R"(RawMessage { jsonrpc: "2.0", id: Some(Integer(1)), method: None, params: None, result: None, error: None })"},
      {R"({"id":-3,"result":null})",
       R"(RawMessage { jsonrpc: "2.0", id: Some(Integer(-3)), method: None, params: None, result: Some(Null), error: None })"},
      {R"( {"id":"3","method":"m","params":{"b":[true,1.5,"x\"y"],"a":null},"error":null,"extra":[1]} )",
       R"(RawMessage { jsonrpc: "2.0", id: Some(String("3")), method: Some("m"), params: Some(Object {"a": Null, "b": Array [Bool(true), Number(1.5), String("x\"y")]}), result: None, error: None })"},
      {R"({"id":null,"error":{"code":-32601,"message":"no\tpe","data":null}})",
       R"(RawMessage { jsonrpc: "2.0", id: None, method: None, params: None, result: None, error: Some(RpcResponseError { code: -32601, message: "no\tpe", data: None }) })"},
      {R"(["2.0",7,"m",null,null,[1,"e",{"k":2}]])",
       R"(RawMessage { jsonrpc: "2.0", id: Some(Integer(7)), method: Some("m"), params: Some(Null), result: Some(Null), error: Some(RpcResponseError { code: 1, message: "e", data: Some(Object {"k": Number(2)}) }) })"},
      {R"({"jsonrpc":"2.0.1","id":1})", "protocol error: unsupported jsonrpc version: 2.0.1"},
      {R"({"jsonrpc":2,"id":1})", "invalid type: integer `2`, expected a string at line 1 column 12"},
      {R"({"id":1.0})", "data did not match any variant of untagged enum RequestId at line 1 column 9"},
      {R"({"id":true})", "data did not match any variant of untagged enum RequestId at line 1 column 10"},
      {R"({"id":9223372036854775808})", "data did not match any variant of untagged enum RequestId at line 1 column 25"},
      {R"({"id":1,"id":2})", "duplicate field `id` at line 1 column 13"},
      {"", "EOF while parsing a value at line 1 column 0"},
      {R"(["2.0",1,"m",null,null])", "invalid length 5, expected struct RawMessage with 6 elements at line 1 column 23"},
      {R"(5)", "invalid type: integer `5`, expected struct RawMessage at line 1 column 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    EXPECT_EQ(parsed(c.body), c.expected);
  }
}

// The outer array is taken as the positional form, so its first element, a map, stands where the
// version string belongs.
TEST(MessageTest, ABatchIsRefusedAsOneMessageOfTheWrongShape) {
  auto r = message::parse_message(R"([{"jsonrpc":"2.0","id":1,"result":1}])");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind(), FenroError::Kind::Json);
  // rfind with position 0 tests for a prefix, which leaves the line and column at the end of the
  // text out of the comparison.
  EXPECT_EQ(r.error().to_string().rfind("invalid type: map, expected a string", 0), 0u) << r.error().to_string();
}

TEST(MessageTest, IdsOfDifferentKindsDiffer) {
  EXPECT_NE(RequestId::integer(3), RequestId::string(SmallString("3")));
  EXPECT_EQ(RequestId::integer(3), RequestId::integer(3));
  // Stricter than std::hash requires, since unequal values may share a hash: the kind of id has to
  // influence it.
  EXPECT_NE(std::hash<RequestId>{}(RequestId::integer(3)), std::hash<RequestId>{}(RequestId::string(SmallString("3"))));
}

}  // namespace
}  // namespace fenro
