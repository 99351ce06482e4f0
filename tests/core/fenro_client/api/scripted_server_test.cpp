// The client against the scripted stand-in server: what the real server will not do.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "api_test_support.h"

namespace fenro {
namespace {

using namespace fenro::testing;
using namespace std::chrono_literals;

// The reply carries a code as well as a message, but a client on MessagePack sees just the
// message. A test that runs in both modes therefore has to expect different error texts, or skip
// cases that hang on the code.
Json rpc_error(std::int64_t code, std::string message) {
  return Json{{"error", Json{{"code", code}, {"message", std::move(message)}}}};
}
// The id goes out as a JSON number, so it must be decimal digits: std::stoull throws on text
// without leading digits. Tests later compare it with the handle's text form, "20" for 20. Flags
// is fixed at 1, as no test here looks at it.
Json type_record(std::string_view id, std::vector<std::string> texts = {}) {
  Json t{{"id", std::stoull(std::string(id))}, {"flags", 1}};
  // Left out rather than sent as an empty array, so that a record without texts makes the client
  // work out the text itself where it needs one.
  if (!texts.empty()) t["texts"] = texts;
  return t;
}

// Each TEST_P below runs once per transport mode. Where the two wires differ, the test branches on
// jsonrpc() instead of being written twice, so a change to an expectation has to hold for both
// modes or be split the same way.
class Scripted : public ::testing::TestWithParam<ApiTransportMode> {
 protected:
  // Taken when the fixture is built, which happens on the thread that runs the test body. The
  // started-call test compares against it to prove that callbacks arrive on another thread.
  std::thread::id main_thread_ = std::this_thread::get_id();
  bool jsonrpc() const { return GetParam() == ApiTransportMode::JsonRpc; }
  // A tweaked config is moved from, so the caller must not read or reuse it afterwards. Without
  // one, the script's own config for the current mode is used. A failed spawn is reported with its
  // error text before the value is taken.
  ApiClient spawn(const Script& script, ApiSpawnConfig* tweak = nullptr) {
    ApiSpawnConfig config = tweak ? std::move(*tweak) : script.config(GetParam());
    auto c = ApiClient::spawn(std::move(config));
    EXPECT_TRUE(c.ok()) << c.error().to_string();
    return std::move(c).value();
  }
};

TEST_P(Scripted, SpawnPassesTheCommandLineAndSendsNothing) {
  Script script(Json::object());
  ApiSpawnConfig config = script.config(GetParam());
  config.run_external_code = true;
  ApiClient client = spawn(script, &config);
  EXPECT_EQ(client.runtime().kind, "custom");
  // The child starts on its own schedule, so its first log entry has to be awaited before the log
  // can be judged.
  ASSERT_TRUE(script.wait_for([](const Json& e) { return e.contains("argv"); }));
  // Gives a wrongly sent request time to reach the log. Without the pause the size check could
  // pass simply because it ran too early.
  std::this_thread::sleep_for(100ms);
  auto log = script.log();
  ASSERT_EQ(log.size(), 1u) << "something was sent during spawn";
  // The comparison covers order as well as content: --async appears under JSON-RPC alone and sits
  // directly after --api, and the working directory comes last as the value of --cwd.
  std::vector<std::string> expected = {"--api"};
  if (jsonrpc()) expected.push_back("--async");
  expected.insert(expected.end(), {"--runExternalCode", "--cwd", project_dir()});
  EXPECT_EQ(log[0]["argv"].get<std::vector<std::string>>(), expected);
  EXPECT_EQ(log[0]["cwd"], project_dir());
  ASSERT_TRUE(client.close().ok());
  expect_no_zombie();
}

// Both failures must come out of spawn itself as an Io error, not later from the first request,
// and neither may leave a child process behind.
TEST_P(Scripted, AMissingExecutableFailsWithAnIoError) {
  ApiSpawnConfig config = config_for(project_dir() + "/no-such-server", GetParam());
  auto c = ApiClient::spawn(std::move(config));
  ASSERT_FALSE(c.ok());
  EXPECT_EQ(c.error().kind(), FenroError::Kind::Io);
  // A NUL byte would cut the path short and start another program: refused before any start.
  ApiSpawnConfig with_nul = config_for(scripted_server() + std::string("\0x", 2), GetParam());
  auto refused = ApiClient::spawn(std::move(with_nul));
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().kind(), FenroError::Kind::Io);
  expect_no_zombie();
}

// Three requests meet three handshake replies in turn: an error, a null and a usable one. Each
// request first tries the handshake again, and its own method goes out once that has succeeded.
TEST_P(Scripted, FailedHandshakeIsNotKeptAndNothingElseIsSent) {
  Script script(Json{{"replies",
                      {{"initialize", {rpc_error(-32000, "not ready"), reply(nullptr),
                                       reply({{"useCaseSensitiveFileNames", true}, {"currentDirectory", "/x"}})}}}}});
  ApiClient client = spawn(script);
  auto first = client.raw_json_request("echo", Json());
  ASSERT_FALSE(first.ok());
  // The same scripted error reads differently per mode: JSON-RPC keeps the code and makes an rpc
  // error, while MessagePack has just the text and makes a protocol error.
  EXPECT_EQ(first.error().to_string(), jsonrpc() ? "rpc error -32000: not ready" : "protocol error: not ready");
  // The null reply arrives without a transport error but cannot be read as a handshake result,
  // hence the Json kind. It counts as a failure too, so the next request tries again.
  auto second = client.raw_json_request("echo", Json());
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.error().kind(), FenroError::Kind::Json);
  // The snapshot goes in as the string "7" and the echo shows the number 7: raw requests get the
  // same handle conversion as typed ones.
  auto third = client.raw_json_request("echo", Json{{"snapshot", "7"}});
  ASSERT_TRUE(third.ok()) << third.error().to_string();
  EXPECT_EQ((*third)["echo"]["params"], (Json{{"snapshot", 7}}));
  // Three handshakes but a single echo: the first two requests failed without their own method
  // being sent.
  EXPECT_EQ(script.methods(), (std::vector<std::string>{"initialize", "initialize", "initialize", "echo"}));
  ASSERT_TRUE(client.close().ok());
}

TEST_P(Scripted, DescribeCapabilitiesAnswers) {
  // When ok is false the remaining fields are not compared, so those rows hold fillers. The kind,
  // endpoint and lsp columns are the client's final view, which can differ from what the reply
  // says.
  struct Case {
    Json reply;
    bool ok;
    const char* kind;
    bool endpoint;
    bool lsp_available;
    bool lsp_hover;
  };
  // An unknown method, known by code -32601 or by its message text, is a valid answer with default
  // values and no endpoint; other errors fail. Any object reply proves the endpoint exists, even
  // one that says capabilityEndpoint is false. Kind "typescript" likewise turns lsp on although
  // the reply has available false, whereas a "custom" runtime with available true gets lsp but no
  // hover. Arrays and plain numbers are rejected rather than read as empty capabilities.
  const Case cases[] = {
      {rpc_error(-32601, "whatever"), true, "custom", false, false, false},
      {rpc_error(-32000, "api: unknown API method \"describeCapabilities\" here"), true, "custom", false, false, false},
      {rpc_error(-32000, "something else"), false, "", false, false, false},
      {reply(Json::object()), true, "custom", true, false, false},
      {reply({{"runtime", {{"kind", "typescript"}}}, {"lsp", {{"available", false}}}}), true, "typescript", true, true,
       true},
      {reply({{"lsp", {{"available", true}}}}), true, "custom", true, true, false},
      {reply({{"runtime", {{"capabilityEndpoint", false}}}}), true, "custom", true, false, false},
      {reply(Json::array({1, 2, 3, 4, 5, 6})), false, "", false, false, false},
      {reply(5), false, "", false, false, false},
  };
  for (const auto& c : cases) {
    // Over MessagePack the code is not sent: only the message text counts there.
    if (!jsonrpc() && c.reply.contains("error") && c.reply["error"]["code"] == -32601) continue;
    // Every row needs a fresh server and client, because a successful answer is kept in the client
    // and would hide the next row's reply.
    Script script(Json{{"replies", {{"describeCapabilities", {c.reply}}}}});
    ApiClient client = spawn(script);
    auto caps = client.describe_capabilities();
    ASSERT_EQ(caps.ok(), c.ok) << json::dump(c.reply) << (caps.ok() ? "" : caps.error().to_string());
    if (c.ok) {
      EXPECT_EQ((*caps)->runtime.kind, c.kind);
      // None of the replies names a transport; the client fills it in from its own mode.
      EXPECT_EQ((*caps)->runtime.transport, mode_name(GetParam()));
      EXPECT_EQ((*caps)->runtime.capability_endpoint, c.endpoint);
      EXPECT_EQ((*caps)->lsp.available, c.lsp_available);
      EXPECT_EQ((*caps)->lsp.editor.hover, c.lsp_hover);
      // Hover under lsp and hover under the plain editor section are separate: the typescript row
      // sets the first and must leave the second false.
      EXPECT_FALSE((*caps)->editor.hover);
      ASSERT_TRUE(client.describe_capabilities().ok());
      // The second call added no request, so the answer came from the kept value. This includes
      // the unknown-method rows: a missing endpoint is remembered as well.
      EXPECT_EQ(script.methods(), (std::vector<std::string>{"initialize", "describeCapabilities"}));
    } else {
      EXPECT_FALSE(client.describe_capabilities().ok());  // not kept: asked again
      EXPECT_EQ(script.methods(),
                (std::vector<std::string>{"initialize", "describeCapabilities", "describeCapabilities"}));
    }
    ASSERT_TRUE(client.close().ok());
  }
}

TEST_P(Scripted, ReplyRules) {
  // Null (JSON-RPC) or an empty payload (MessagePack) and wrong shapes, per result kind.
  Json absent = jsonrpc() ? reply(nullptr) : Json{{"raw", ""}};
  // Replies for a method are handed out in the order listed, so the calls below must keep that
  // order. Swapping two calls to the same method swaps what they are checked against.
  Script script(Json{{"replies",
                      {{"getTypeAtPosition", {absent, reply(Json::object())}},
                       {"getStringType", {absent}},
                       {"isTypeAssignableTo", {reply(1), reply("true"), reply(true)}},
                       {"typeToString", {reply("  A "), absent}},
                       {"getTypesAtPositions", {reply(Json::array({nullptr, type_record("4")})), absent}},
                       {"getExportsOfModule", {absent, reply(Json::array({nullptr}))}},
                       {"parseConfigFile", {reply({{"options", Json::object()}})}}}}});
  ApiClient client = spawn(script);
  auto s = SnapshotHandle::from("1");
  auto p = ProjectHandle::from("p");
  // For an optional result, an absent reply is a success without a value. The empty object that
  // follows is not treated as absent: it is read as a type and fails on its missing id.
  auto t = client.get_type_at_position(s, p, "f.ts", 1);
  ASSERT_TRUE(t.ok()) << t.error().to_string();
  EXPECT_FALSE(t->has_value());
  auto bad = client.get_type_at_position(s, p, "f.ts", 1);
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().kind(), FenroError::Kind::Json);
  EXPECT_NE(bad.error().to_string().find("missing field `id`"), std::string::npos);
  // The same absent reply is an error here, because this call promises a type and has no way to
  // say "none".
  auto st = client.get_string_type(s, p);
  ASSERT_FALSE(st.ok());
  EXPECT_NE(st.error().to_string().find("expected struct TypeResponse"), std::string::npos) << st.error().to_string();
  // The number 1 and the string "true" are both refused: booleans are not converted from other
  // JSON types.
  for (int i = 0; i < 2; ++i) {
    auto a = client.is_type_assignable_to(s, p, TypeHandle::from("1"), TypeHandle::from("2"));
    ASSERT_FALSE(a.ok());
    EXPECT_NE(a.error().to_string().find("expected a boolean"), std::string::npos);
  }
  auto yes = client.is_type_assignable_to(s, p, TypeHandle::from("1"), TypeHandle::from("1"));
  ASSERT_TRUE(yes.ok());
  EXPECT_TRUE(*yes);
  // Surrounding spaces must survive; the client does not trim the server's text.
  auto text = client.type_to_string(s, p, TypeHandle::from("1"), std::nullopt, std::nullopt);
  ASSERT_TRUE(text.ok());
  EXPECT_EQ(*text, "  A ");
  auto no_text = client.type_to_string(s, p, TypeHandle::from("1"), std::nullopt, std::nullopt);
  ASSERT_FALSE(no_text.ok());
  EXPECT_NE(no_text.error().to_string().find("expected a string"), std::string::npos);
  // Three positions are asked and two entries come back, which is accepted: the client does not
  // match the counts. A null entry keeps its place as an empty optional, so later entries do not
  // shift.
  auto many = client.get_types_at_positions(s, p, "f.ts", {1, 2, 3});
  ASSERT_TRUE(many.ok()) << many.error().to_string();
  ASSERT_EQ(many->size(), 2u);
  EXPECT_FALSE((*many)[0].has_value());
  EXPECT_EQ((*many)[1]->id, TypeHandle::from("4"));
  // An empty position list still has to get an array in reply. The absent reply is an error here,
  // unlike for the module exports below.
  auto none = client.get_types_at_positions(s, p, "f.ts", {});
  ASSERT_FALSE(none.ok());
  EXPECT_NE(none.error().to_string().find("expected a sequence"), std::string::npos);
  // Absent means no exports, an empty list. A null inside the list is different and fails the
  // whole call, because these elements are not optional.
  auto exports = client.get_exports_of_module(s, p, SymbolHandle::from("3"));
  ASSERT_TRUE(exports.ok());
  EXPECT_TRUE(exports->empty());
  EXPECT_FALSE(client.get_exports_of_module(s, p, SymbolHandle::from("3")).ok());
  auto config = client.parse_config_file("tsconfig.json");
  ASSERT_FALSE(config.ok());
  EXPECT_NE(config.error().to_string().find("missing field `fileNames`"), std::string::npos);

  // What went out: numeric handles as numbers, other texts as strings, no objectId.
  auto requests = script.requests();
  // Index 0 is the handshake, so index 1 is the first typed call.
  EXPECT_EQ(requests[1]["params"], (Json{{"file", "f.ts"}, {"position", 1}, {"project", "p"}, {"snapshot", 1}}));
  ASSERT_TRUE(client.close().ok());
}

TEST_P(Scripted, ParamsOnTheWire) {
  Script script(Json::object());
  ApiClient client = spawn(script);
  // The stand-in echoes, which no typed reader accepts: only the params matter here.
  (void)client.get_type_of_symbol(SnapshotHandle::from("12"), ProjectHandle::from("34"), SymbolHandle::from("5"));
  (void)client.type_to_string(SnapshotHandle::from("1"), ProjectHandle::from("42"), TypeHandle::from("42"),
                              std::nullopt, std::nullopt);
  (void)client.get_property_of_type(SnapshotHandle::from("1"), ProjectHandle::from("p"), TypeHandle::from("42"), "0");
  (void)client.get_target_of_type_or_none(SnapshotHandle::from("1"), ProjectHandle::from("p"), TypeHandle::from("9"));
  (void)client.get_symbol_at_position(SnapshotHandle::from("05"), ProjectHandle::from("p"), "f", 3);
  auto r = script.requests();
  // One handshake and the five calls above. The calls' results are dropped, yet each request must
  // still have been sent.
  ASSERT_EQ(r.size(), 6u);
  // Conversion depends on the parameter, not just on the text: snapshot and symbol become numbers,
  // while the project stays the string "34". In the same way the property name "0" stays a string
  // further down.
  EXPECT_EQ(r[1]["params"], (Json{{"project", "34"}, {"snapshot", 12}, {"symbol", 5}}));
  EXPECT_EQ(r[2]["params"], (Json{{"project", "42"}, {"snapshot", 1}, {"type", 42}}));
  EXPECT_EQ(r[3]["params"], (Json{{"name", "0"}, {"project", "p"}, {"snapshot", 1}, {"type", 42}}));
  // This method sends the type handle twice, as objectId and as type, with the same value in both.
  EXPECT_EQ(r[4]["params"], (Json{{"objectId", 9}, {"project", "p"}, {"snapshot", 1}, {"type", 9}}));
  // "05" stays a string, since the number 5 would not give the same handle text back.
  EXPECT_EQ(r[5]["params"], (Json{{"file", "f"}, {"position", 3}, {"project", "p"}, {"snapshot", "05"}}));
  ASSERT_TRUE(client.close().ok());
}

// JSON-RPC carries file content as base64 in a data field, while MessagePack carries the bytes
// themselves. The two branches therefore use different replies and check different edge cases.
TEST_P(Scripted, BinaryReplies) {
  Json replies = jsonrpc() ? Json::array({reply({{"data", ""}}), reply({{"data", 5}}), reply(Json::object()),
                                          reply("QQ=="), reply({{"data", "QQ"}}), reply({{"data", "QUJD"}}),
                                          reply(nullptr)})
                           : Json::array({Json{{"raw", "null"}}, Json{{"raw", ""}}, Json{{"raw", "0123456789"}}});
  Script script(Json{{"replies", {{"getSourceFile", replies}}}});
  ApiClient client = spawn(script);
  // Each call uses up the next scripted reply, so the order of the checks below follows the
  // replies array.
  auto get = [&] { return client.get_source_file(SnapshotHandle::from("1"), ProjectHandle::from("p"), "a.ts"); };
  if (jsonrpc()) {
    // An empty data string is a file that exists with no content. It must stay distinct from the
    // null reply at the end, which means no file.
    auto empty = get();
    ASSERT_TRUE(empty.ok());
    ASSERT_TRUE(empty->has_value());
    EXPECT_TRUE((*empty)->empty());
    // Covers three shapes in turn: data as a number, an object without data, and a bare base64
    // string outside an object. All give the same protocol error.
    for (int i = 0; i < 3; ++i) {
      auto missing = get();
      ASSERT_FALSE(missing.ok());
      EXPECT_EQ(missing.error().to_string(), "protocol error: missing binary data for getSourceFile");
    }
    // "QQ" lacks its padding and is refused as a decode error, not quietly read as one byte.
    // "QUJD" after it is complete and gives the bytes ABC.
    auto unpadded = get();
    ASSERT_FALSE(unpadded.ok());
    EXPECT_EQ(unpadded.error().kind(), FenroError::Kind::Decode);
    auto abc = get();
    ASSERT_TRUE(abc.ok());
    EXPECT_EQ(**abc, (Bytes{'A', 'B', 'C'}));
    auto absent = get();
    ASSERT_TRUE(absent.ok());
    EXPECT_FALSE(absent->has_value());
  } else {
    // The four bytes spelling null are file content here and must not be taken for an absent
    // result. On this transport an empty payload is what means absent.
    auto four = get();
    ASSERT_TRUE(four.ok());
    EXPECT_EQ(**four, (Bytes{'n', 'u', 'l', 'l'}));
    auto absent = get();
    ASSERT_TRUE(absent.ok());
    EXPECT_FALSE(absent->has_value());
    // Takes the third getSourceFile reply, so this call uses the same server method but also
    // checks the length: 10 bytes cannot hold a 44 byte header.
    auto short_file = client.get_encoded_source_file(SnapshotHandle::from("1"), ProjectHandle::from("p"), "a.ts");
    ASSERT_FALSE(short_file.ok());
    EXPECT_EQ(short_file.error().to_string(),
              "protocol error: encoded source file is 10 bytes, shorter than the 44 byte header");
  }
  ASSERT_TRUE(client.close().ok());
}

TEST_P(Scripted, ProfileEvents) {
  Script script(Json{{"replies", {{"getSourceFile", {reply({{"data", "QQ=="}}), Json{{"raw", "xy"}}}}}}});
  ApiSpawnConfig config = script.config(GetParam());
  struct Seen {
    std::string method, transport;
    ApiProfileStage stage;
  };
  // The callback holds its own shares of the list and the mutex, so both stay valid for as long as
  // the client keeps the profiler.
  auto events = std::make_shared<std::vector<Seen>>();
  auto mutex = std::make_shared<std::mutex>();
  config.profiler = std::make_shared<const ApiProfiler>([events, mutex](const ApiProfileEvent& e) {
    std::lock_guard lock(*mutex);
    events->push_back({e.method.str(), e.transport.str(), e.stage});
  });
  ApiClient client = spawn(script, &config);
  // Run explicitly so that the handshake's three events come first and are not mixed into the file
  // request.
  ASSERT_TRUE(client.initialize().ok());
  ASSERT_TRUE(client.get_source_file(SnapshotHandle::from("1"), ProjectHandle::from("p"), "a.ts").ok());
  // At 36 bytes this is longer than the 24 in its name; the check on the last event proves that
  // the name is delivered uncut.
  std::string long_method = "aMethodNameLongerThanTwentyFourBytes";
  ASSERT_TRUE(client.raw_json_request(long_method, Json()).ok());
  using S = ApiProfileStage;
  // Three requests in sequence: the handshake, the source file, the raw request. The file request
  // has no Decode stage. It ends with DecodeBinary under JSON-RPC, where base64 must be undone,
  // and with Transport under MessagePack, giving 9 events against 8.
  std::vector<S> expected = {S::Encode, S::Transport, S::Decode, S::Encode, S::Transport};
  if (jsonrpc()) expected.push_back(S::DecodeBinary);
  expected.insert(expected.end(), {S::Encode, S::Transport, S::Decode});
  std::unique_lock lock(*mutex);
  ASSERT_EQ(events->size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ((*events)[i].stage, expected[i]) << i;
    EXPECT_EQ((*events)[i].transport, mode_name(GetParam()));
  }
  EXPECT_EQ((*events)[0].method, "initialize");
  EXPECT_EQ(events->back().method, long_method);
  events->clear();
  // The callback locks this mutex, so it must be free before the next request, whose Encode event
  // would otherwise be stuck behind it.
  lock.unlock();
  ASSERT_TRUE(client.close().ok());
  // A request whose transport fails delivers the Encode event only.
  EXPECT_FALSE(client.raw_json_request("echo", Json()).ok());
  ASSERT_EQ(events->size(), 1u);
  EXPECT_EQ((*events)[0].stage, S::Encode);
}

TEST_P(Scripted, BaseTypesChain) {
  // Construct signatures whose return types share a base: listed once, first place kept; a
  // panic on one return type skips only that signature; the final text fallback splits at "&".
  Json panic = jsonrpc() ? Json{{"error", {{"code", -32603}, {"message", "panic: boom"}}}}
                         : Json{{"error", {{"message", "panic: boom"}}}};
  Script script(Json{{"replies",
                      {{"getBaseTypes", {reply(nullptr), reply(Json::array()), reply(Json::array({type_record("20"), type_record("21")})),
                                         reply(Json::array({type_record("21"), type_record("22")}))}},
                       {"getTargetOfType", {reply(type_record("9"))}},
                       {"getSignaturesOfType", {reply(Json::array({Json{{"id", 30}, {"flags", 0}}, Json{{"id", 31}, {"flags", 0}},
                                                                    Json{{"id", 32}, {"flags", 0}}}))}},
                       {"getReturnTypeOfSignature", {reply(type_record("10")), panic, reply(type_record("11"))}}}}});
  ApiClient client = spawn(script);
  auto s = SnapshotHandle::from("1");
  auto p = ProjectHandle::from("p");
  // Type 9 has no bases and its target is itself, so signatures 30, 31 and 32 are tried. The first
  // returns type 10, whose own bases are empty; its target 9 then yields 20 and 21. The second
  // panics and is skipped. The third returns type 11 with 21 and 22, and the repeated 21 is
  // dropped.
  auto bases = client.get_base_types_with_texts(s, p, TypeHandle::from("9"), {});
  ASSERT_TRUE(bases.ok()) << bases.error().to_string();
  std::vector<std::string> ids;
  for (auto& b : *bases) ids.emplace_back(b.id.text());
  EXPECT_EQ(ids, (std::vector<std::string>{"20", "21", "22"}));
  // The type's target has the type's own id: no getBaseTypes for it. The first return type has
  // no bases of its own, so its target's are taken.
  EXPECT_EQ(script.methods(),
            (std::vector<std::string>{"initialize", "getBaseTypes", "getTargetOfType", "getSignaturesOfType",
                                      "getReturnTypeOfSignature", "getBaseTypes", "getTargetOfType", "getBaseTypes",
                                      "getReturnTypeOfSignature", "getReturnTypeOfSignature", "getBaseTypes"}));
  // Index 3 is the getSignaturesOfType request; kind 1 asks for construct signatures, not call
  // signatures.
  EXPECT_EQ(script.requests()[3]["params"]["kind"], 1);
  ASSERT_TRUE(client.close().ok());
}

TEST_P(Scripted, BaseTypesFallBackToTexts) {
  Json stale = jsonrpc() ? Json{{"error", {{"code", -32601}, {"message", "empty type handle"}}}}
                         : Json{{"error", {{"message", "empty type handle"}}}};
  // Every structural lookup is stale or null, which leaves text as the sole source of bases. These
  // errors must be tolerated, since passing one on would fail the call before the text is tried.
  Script script(Json{{"replies",
                      {{"getBaseTypes", {stale}},
                       {"getTargetOfType", {stale}},
                       {"getSignaturesOfType", {stale}},
                       {"getTypesOfType", {reply(nullptr)}},
                       {"typeToString", {reply("Foo<A & B>"), reply("A & (B | C)"), stale}}}}});
  ApiClient client = spawn(script);
  auto s = SnapshotHandle::from("1");
  auto p = ProjectHandle::from("p");
  // Bases made from text carry that text as their first entry; at(0) throws if one comes without
  // it.
  auto texts = [](const std::vector<TypeResponse>& v) {
    std::vector<std::string> out;
    for (auto& t : v) out.push_back(t.texts.at(0));
    return out;
  };
  // The caller's texts are searched in order and the first that splits is used: "X" has no "&", "Y
  // & Z" gives two bases, and "P & Q" is not added. The made-up id joins the type's id, the
  // position and the text.
  auto callers = client.get_base_types_with_texts(s, p, TypeHandle::from("57"), {"X", "Y & Z", "P & Q"});
  ASSERT_TRUE(callers.ok()) << callers.error().to_string();
  EXPECT_EQ(texts(*callers), (std::vector<std::string>{"Y", "Z"}));
  EXPECT_EQ((*callers)[0].id, "synthetic-type-argument:57:0:Y");
  // With no caller texts the server's are used. "Foo<A & B>" yields nothing because its "&" is
  // inside angle brackets; "A & (B | C)" splits at the outer one, and the parentheses stay on the
  // second part.
  auto own = client.get_base_types_with_texts(s, p, TypeHandle::from("57"), {});
  ASSERT_TRUE(own.ok());
  EXPECT_EQ(texts(*own), (std::vector<std::string>{"A", "(B | C)"}));
  // When the text lookup is stale too, the result is an empty list and not an error.
  auto nothing = client.get_base_types_with_texts(s, p, TypeHandle::from("57"), {});
  ASSERT_TRUE(nothing.ok());
  EXPECT_TRUE(nothing->empty());
  ASSERT_TRUE(client.close().ok());
}

TEST_P(Scripted, TypeArguments) {
  Json stale = jsonrpc() ? Json{{"error", {{"code", -32000}, {"message", "x not found in snapshot registry"}}}}
                         : Json{{"error", {{"message", "x not found in snapshot registry"}}}};
  // Has a symbol but no texts, and is listed twice in one reply: the two copies get different
  // outcomes solely because their declared-type lookups are answered differently.
  Json symbol_arg = Json{{"id", 40}, {"flags", 1}, {"symbol", 7}};
  Script script(Json{{"replies",
                      {{"getTypeArguments", {reply(Json::array()), reply(Json::array({type_record("4", {"string"}), symbol_arg, symbol_arg})), stale}},
                       {"typeToString", {reply("Map<string, number>"), reply("T"), reply("T"), reply("A<B> | C<D>")}},
                       {"getDeclaredTypeOfSymbol", {reply(type_record("41")), stale}},
                       {"getTypeOfSymbol", {reply(nullptr)}}}}});
  ApiClient client = spawn(script);
  auto s = SnapshotHandle::from("1");
  auto p = ProjectHandle::from("p");
  // An empty argument list from the server is not final: the text "Map<string, number>" is split
  // at the comma into two made-up types, numbered from 0.
  auto map = client.get_type_arguments(s, p, TypeHandle::from("9"));
  ASSERT_TRUE(map.ok()) << map.error().to_string();
  ASSERT_EQ(map->size(), 2u);
  EXPECT_EQ((*map)[0].id, "synthetic-type-argument:9:0:string");
  EXPECT_EQ((*map)[1].id, "synthetic-type-argument:9:1:number");
  // The second argument's symbol has a declared type with the same text: it takes the place;
  // the third's declared-type lookup is stale: the server's argument stays.
  auto corrected = client.get_type_arguments(s, p, TypeHandle::from("9"));
  ASSERT_TRUE(corrected.ok()) << corrected.error().to_string();
  ASSERT_EQ(corrected->size(), 3u);
  // The first argument has no symbol, so there is no declared type to look up and it passes
  // through unchanged.
  EXPECT_EQ((*corrected)[0].id, "4");
  EXPECT_EQ((*corrected)[1].id, "41");
  EXPECT_EQ((*corrected)[2].id, "40");
  // A tolerated error falls back to the text, which is not one generic application.
  auto none = client.get_type_arguments(s, p, TypeHandle::from("9"));
  ASSERT_TRUE(none.ok()) << none.error().to_string();
  EXPECT_TRUE(none->empty());
  // The script could answer getTypeOfSymbol, but the client must not ask: a stale declared-type
  // lookup ends the correction for that argument.
  int type_of_symbol = 0;
  for (auto& m : script.methods()) type_of_symbol += m == "getTypeOfSymbol";
  EXPECT_EQ(type_of_symbol, 0);
  ASSERT_TRUE(client.close().ok());
}

// A started call over JSON-RPC gives what running it gives, on the reader thread: the typed
// result, its finishing step, the server's errors. Before the handshake, and over MessagePack,
// calls are only run.
TEST_P(Scripted, StartedCallsGiveWhatRunCallsGive) {
  Script script(Json{{"replies",
                      {{"getTypeAtPosition", {reply(type_record("7"))}},
                       {"getExportsOfModule", {reply(nullptr)}},
                       {"getStringType", {rpc_error(-32603, "snapshot 9 not found")}}}}});
  ApiClient client = spawn(script);
  auto s = SnapshotHandle::from("1");
  auto p = ProjectHandle::from("p");
  EXPECT_FALSE(client.pipelines());
  // A refused start reports through its status alone. The callback fails the test if it is called
  // as well, since the caller would then handle one failure twice.
  Status early = client.start(ApiClient::get_string_type_call(s, p), [](Result<TypeResponse>) { ADD_FAILURE(); });
  ASSERT_FALSE(early.ok());
  EXPECT_EQ(early.error().kind(), FenroError::Kind::Unsupported);
  ASSERT_TRUE(client.initialize().ok());
  EXPECT_EQ(client.pipelines(), jsonrpc());
  if (!jsonrpc()) {
    ASSERT_TRUE(client.close().ok());
    return;
  }
  // The callbacks capture these by reference and run on another thread, so they must outlive every
  // started call. The wait for all three results further down ensures that before the test goes
  // on.
  std::mutex mutex;
  std::condition_variable done;
  std::vector<std::string> got;
  auto record = [&](std::string text) {
    EXPECT_NE(std::this_thread::get_id(), main_thread_);
    std::lock_guard lock(mutex);
    got.push_back(std::move(text));
    done.notify_all();
  };
  ASSERT_TRUE(client
                  .start(ApiClient::get_type_at_position_call(s, p, "a.ts", 3),
                         [&](Result<std::optional<TypeResponse>> r) {
                           record(r.ok() && *r ? "type " + std::string((*r)->id.text()) : "no type");
                         })
                  .ok());
  // The null reply must arrive as an empty list, "exports 0". That shows a started call gets the
  // same finishing step as a run call, not the bare reply.
  ASSERT_TRUE(client
                  .start(ApiClient::get_exports_of_module_call(s, p, SymbolHandle::from("4")),
                         [&](Result<std::vector<SymbolResponse>> r) {
                           record(r.ok() ? "exports " + std::to_string(r->size()) : r.error().to_string());
                         })
                  .ok());
  ASSERT_TRUE(client
                  .start(ApiClient::get_string_type_call(s, p),
                         [&](Result<TypeResponse> r) { record(r.ok() ? "string type" : r.error().to_string()); })
                  .ok());
  {
    std::unique_lock lock(mutex);
    // The predicate also covers callbacks that finished before the wait began, whose notifications
    // would otherwise be missed.
    ASSERT_TRUE(done.wait_for(lock, 10s, [&] { return got.size() == 3; }));
    // Sorting keeps the check independent of the order in which the callbacks arrived.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::string>{"exports 0", "rpc error -32603: snapshot 9 not found", "type 7"}));
  }
  ASSERT_TRUE(client.close().ok());
  // After close the refusal has a different reason, the closed connection, and again the callback
  // must stay silent.
  Status closed = client.start(ApiClient::get_string_type_call(s, p), [](Result<TypeResponse>) { ADD_FAILURE(); });
  ASSERT_FALSE(closed.ok());
  EXPECT_EQ(closed.error().to_string(), "process is closed: jsonrpc connection");
}

// The mode's name becomes the suffix of each test's name, so it must be unique per mode and made
// of characters GoogleTest accepts there.
INSTANTIATE_TEST_SUITE_P(Transports, Scripted, ::testing::Values(ApiTransportMode::JsonRpc, ApiTransportMode::Msgpack),
                         [](const auto& info) { return std::string(mode_name(info.param)); });

}  // namespace
}  // namespace fenro
