// The composed queries against the scripted stand-in: which requests they send, in which order,
// and what they make of the answers, the fallbacks and the failures.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>

#include "api_test_support.h"
#include "fenro_client/api/signature_facts.h"
#include "fenro_client/api/source_range.h"
#include "fenro_client/api/source_scan.h"
#include "fenro_client/api/type_parameter_defaults.h"

namespace fenro {
namespace {

using namespace fenro::testing;
using namespace std::chrono_literals;
using api_client::SignatureSourceOverride;

// Without texts the "texts" key is left out, and that is what makes the client ask for
// typeToString.
Json type_json(int id, std::vector<std::string> texts = {}, int flags = 0) {
  Json t{{"id", id}, {"flags", flags}};
  if (!texts.empty()) t["texts"] = texts;
  return t;
}
Json symbol_json(int id, std::string name = "s") {
  return Json{{"id", id}, {"name", std::move(name)}, {"flags", 1}, {"checkFlags", 0}};
}
// The queries take this message as a symbol that is gone and carry on, while another message such
// as "boom" ends them. Both come from the same server_error helper, so the wording alone makes the
// difference.
std::string stale(int handle) { return "symbol handle " + std::to_string(handle) + " not found in snapshot registry"; }

// A file of the fixture project and its text.
std::string shapes_file() { return source_dir() + "/tests/fixtures/composed-project/src/shapes.ts"; }

// The node handle "<start>.<end>.<kind>.<path>" of the declaration that begins with `head` in
// `text` and ends before the first `tail` after it, in UTF-16 offsets.
std::string declaration_handle(const std::string& text, const std::string& path, std::string_view head,
                               std::string_view tail) {
  // Both `head` and `tail` must occur in the text. The size of `tail` is added, so the end offset
  // lies just past it: with "f() {}" and the tail "{}" the range is 0 to 6.
  std::size_t from = text.find(head);
  std::size_t to = text.find(tail, from) + tail.size();
  std::vector<std::uint32_t> u;
  // Each call appends one offset, so the start is element 0 and the end is element 1.
  api_client::push_utf16_position(u, text, from);
  api_client::push_utf16_position(u, text, to);
  return std::to_string(u.at(0)) + "." + std::to_string(u.at(1)) + ".263." + path;
}

// Reduces types to their ids, which the tables use to tell which reply a type came from.
std::vector<std::string> ids(const std::vector<TypeResponse>& types) {
  std::vector<std::string> out;
  for (const TypeResponse& t : types) out.emplace_back(t.id.text());
  return out;
}

// Shared base of the tests, which run once for each transport mode. It starts a client on the
// scripted server and supplies the snapshot and project handles that the queries are given.
class Composed : public ::testing::TestWithParam<ApiTransportMode> {
 protected:
  ApiClient spawn(const Script& script) {
    auto c = ApiClient::spawn(script.config(GetParam()));
    EXPECT_TRUE(c.ok()) << c.error().to_string();
    return std::move(c).value();
  }
  // A signature's type-parameter defaults read with this declaration and override.
  Result<std::vector<std::string>> defaults(const ApiClient& client, std::string declaration, std::size_t parameters,
                                            const SignatureSourceOverride* source = nullptr) {
    SignatureResponse signature{};
    signature.declaration = NodeHandle::from(declaration);
    // The tests vary only the number of type parameters, so the same handle can stand for all of
    // them.
    for (std::size_t i = 0; i < parameters; ++i) signature.type_parameters.push_back(TypeHandle::from("8"));
    return api_client::type_parameter_default_texts_for_signature(client, s, p, signature, source);
  }
  // A binary reply of the bytes whose Base64 text this is, in both transports.
  static Json source_reply(const std::string& base64) {
    // One reply carries both forms, raw bytes and a JSON result, so that a case table can serve
    // either transport unchanged.
    return Json{{"rawBase64", base64}, {"result", {{"data", base64}}}};
  }
  // The same for a file the server does not have: no bytes in the one form, null in the other.
  static Json no_source() { return Json{{"raw", ""}, {"result", nullptr}}; }

  // The request checks below see this handle as the JSON number 1, while the project handle stays
  // a string.
  SnapshotHandle s = SnapshotHandle::from("1");
  ProjectHandle p = ProjectHandle::from("p");
};

// Follows two signatures through the whole completion. The first arrives with handles only, so its
// parameter texts, `this` symbol and type-parameter defaults must be fetched or read; the second
// already has its parameter texts, which must not be asked for again.
TEST_P(Composed, SignaturesAreCompletedWithWhatTheServerLeftOut) {
  const std::string text = read_file(shapes_file());
  // The declaration points into a real fixture file, and the two type parameters match the two
  // defaults written there.
  Json first{{"id", 7},
             {"flags", 0},
             {"declaration", declaration_handle(text, shapes_file(), "export function withDefaults", "\n}")},
             {"typeParameters", {88, 89}},
             {"parameters", {10, 11}},
             {"thisParameter", 15}};
  // Sent with its parameter texts: they and the empty this-parameter texts stay as they are.
  Json second{{"id", 8},  {"flags", 0},          {"parameters", {12}}, {"parameterTypeTexts", {{"kept"}}},
              {"thisParameter", 16}};
  // Each method has a list of replies, used up in the order of the calls. The null for the first
  // getParametersOfSignature leaves that signature without parameter symbols, so the handles 10
  // and 11 from the signature are used for the types instead.
  Script script(Json{{"replies",
                      {{"getSignaturesOfType", {reply(Json::array({first, second}))}},
                       {"getParametersOfSignature", {reply(nullptr), reply(Json::array({symbol_json(12)}))}},
                       {"getThisParameterOfSignature", {reply(symbol_json(15, "this")), reply(nullptr)}},
                       {"getTypesOfSymbols",
                        {reply(Json::array({type_json(20, {"  A ", "A", ""}), nullptr})),
                         reply(Json::array({type_json(21, {"Circle"})}))}},
                       {"getDeclaredTypeOfSymbol", {reply(type_json(30))}},
                       {"typeToString", {reply(" B ")}}}}});
  ApiClient client = spawn(script);
  auto signatures =
      api_client::get_signatures_of_type_with_parameter_texts(client, s, p, TypeHandle::from("5"), 0, nullptr);
  ASSERT_TRUE(signatures.ok()) << signatures.error().to_string();
  ASSERT_EQ(signatures->size(), 2u);
  const SignatureResponse& a = (*signatures)[0];
  EXPECT_TRUE(a.parameter_symbols.empty());
  ASSERT_TRUE(a.this_parameter_symbol);
  EXPECT_EQ(a.this_parameter_symbol->name, "this");
  // The texts "  A ", "A" and "" are trimmed, the repeat and the blank are dropped, and {"A"}
  // remains. The second symbol had no type in the batch, so its declared type 30 is fetched and
  // rendered, and " B " is trimmed to "B".
  EXPECT_EQ(a.parameter_type_texts, (std::vector<std::vector<std::string>>{{"A"}, {"B"}}));
  EXPECT_EQ(a.this_parameter_type_texts, (std::vector<std::string>{"Circle"}));
  // These come from the declaration's text on disk, which is why no getSourceFile request appears
  // in the list below.
  EXPECT_EQ(a.type_parameter_default_texts, (std::vector<std::string>{"string", "() => void"}));
  const SignatureResponse& b = (*signatures)[1];
  ASSERT_EQ(b.parameter_symbols.size(), 1u);
  EXPECT_FALSE(b.this_parameter_symbol);
  EXPECT_EQ(b.parameter_type_texts, (std::vector<std::vector<std::string>>{{"kept"}}));
  EXPECT_TRUE(b.this_parameter_type_texts.empty());

  // The order matters: the first signature is finished completely before the second is asked
  // about. The second needs only its symbols, as its parameter texts were sent and its
  // this-parameter is null.
  EXPECT_EQ(script.methods(),
            (std::vector<std::string>{"initialize", "getSignaturesOfType", "getParametersOfSignature",
                                      "getThisParameterOfSignature", "getTypesOfSymbols", "getDeclaredTypeOfSymbol",
                                      "typeToString", "getTypesOfSymbols", "getParametersOfSignature",
                                      "getThisParameterOfSignature"}));
  auto r = script.requests();
  // Index 0 is "initialize", so the query's own requests start at 1.
  EXPECT_EQ(r[1]["params"], (Json{{"kind", 0}, {"project", "p"}, {"snapshot", 1}, {"type", 5}}));
  EXPECT_EQ(r[2]["params"], (Json{{"objectId", 7}, {"project", "p"}, {"signature", 7}, {"snapshot", 1}}));
  EXPECT_EQ(r[4]["params"], (Json{{"project", "p"}, {"snapshot", 1}, {"symbols", {10, 11}}}));
  // Only symbol 11, whose entry in the batch was null, is asked for again; symbol 10 is not.
  EXPECT_EQ(r[5]["params"]["symbol"], 11);
  EXPECT_EQ(r[6]["params"], (Json{{"project", "p"}, {"snapshot", 1}, {"type", 30}}));
  // The this-parameter goes through the same batch request, as a list of one.
  EXPECT_EQ(r[7]["params"]["symbols"], Json::array({15}));
  ASSERT_TRUE(client.close().ok());
}

TEST_P(Composed, TypeTextsOfSymbolsFallBackOneSymbolAtATime) {
  struct Case {
    const char* what;
    Json replies;
    bool ok;
    std::vector<std::vector<std::string>> texts;
    std::vector<std::string> methods;  // after "initialize"
  };
  // Two types for three symbols cannot be matched up by position, so that batch is discarded and
  // each symbol is asked for alone. In that loop a null or a stale symbol gives an empty list and
  // the rest go on; a rendering of blanks also gives an empty list. A batch that is null as a
  // whole is an error, unlike a null entry within one. A stale type met during typeToString is not
  // forgiven either.
  const Case cases[] = {
      {"an answer of another length: each symbol alone",
       Json{{"getTypesOfSymbols", {reply(Json::array({type_json(20, {"X"}), type_json(21, {"Y"})}))}},
            {"getDeclaredTypeOfSymbol", {reply(type_json(30, {"P"})), reply(nullptr), reply(type_json(32, {"R"}))}}},
       true,
       {{"P"}, {}, {"R"}},
       {"getTypesOfSymbols", "getDeclaredTypeOfSymbol", "getDeclaredTypeOfSymbol", "getDeclaredTypeOfSymbol"}},
      {"a stale batch, then a stale symbol",
       Json{{"getTypesOfSymbols", {server_error(stale(3))}},
            {"getDeclaredTypeOfSymbol", {reply(type_json(30, {"P"})), server_error(stale(4)), reply(type_json(32))}},
            {"typeToString", {reply("   ")}}},
       true,
       {{"P"}, {}, {}},
       {"getTypesOfSymbols", "getDeclaredTypeOfSymbol", "getDeclaredTypeOfSymbol", "getDeclaredTypeOfSymbol",
        "typeToString"}},
      {"another batch failure fails", Json{{"getTypesOfSymbols", {server_error("boom")}}}, false, {}, {"getTypesOfSymbols"}},
      {"a null batch fails", Json{{"getTypesOfSymbols", {reply(nullptr)}}}, false, {}, {"getTypesOfSymbols"}},
      {"a stale typeToString fails the rendering",
       Json{{"getTypesOfSymbols", {reply(Json::array({type_json(20), nullptr, nullptr}))}},
            {"typeToString", {server_error("empty type handle")}}},
       false,
       {},
       {"getTypesOfSymbols", "typeToString"}},
  };
  // Three handles, so the expected texts have three entries, in this order. The stale messages in
  // the table name 3 and 4 to match.
  const std::vector<SymbolHandle> symbols = {SymbolHandle::from("3"), SymbolHandle::from("4"), SymbolHandle::from("5")};
  for (const Case& c : cases) {
    // A new script and client for each case keep the reply lists and the request log apart.
    Script script(Json{{"replies", c.replies}});
    ApiClient client = spawn(script);
    auto texts = api_client::render_symbol_type_texts(client, s, p, symbols);
    // The error text is added only on failure, because a good result has no error to read.
    ASSERT_EQ(texts.ok(), c.ok) << c.what << (texts.ok() ? "" : ": " + texts.error().to_string());
    if (c.ok) {
      EXPECT_EQ(*texts, c.texts) << c.what;
    }
    std::vector<std::string> methods = script.methods();
    ASSERT_FALSE(methods.empty()) << c.what;  // the server logs "initialize" first
    methods.erase(methods.begin());
    EXPECT_EQ(methods, c.methods) << c.what;
    ASSERT_TRUE(client.close().ok());
  }
}

// Walks through the sources for a declaration's text in their order of preference: the caller's
// override, the file on disk, then the server's copy. It also covers files that must not be read,
// and the choice between UTF-16 and byte offsets.
TEST_P(Composed, TypeParameterDefaultsComeFromTheOverrideTheDiskOrTheServer) {
  // The process id and the mode name keep the runs for the two transports, and parallel test
  // processes, out of each other's directory.
  const std::string dir = ::testing::TempDir() + "fenro_defaults_" + std::to_string(getpid()) + "_" +
                          mode_name(GetParam());
  ::mkdir(dir.c_str(), 0700);
  // Byte and UTF-16 offsets differ after the eight two-byte letters; read as bytes, the offsets
  // of f's declaration point eight bytes earlier, at a list of two.
  const std::string prefix = "// \xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\n";
  // The prefix is 20 bytes but 12 UTF-16 units, and "<X=1,Y>(" adds 8 to both. So "function f"
  // starts at unit 20 and byte 28, and the number 20 read as a byte offset lands exactly on
  // "<X=1,Y>".
  const std::string shifted = prefix + "<X=1,Y>(function f<A = 9>(a: A) {}\n";
  const std::string shifted_path = dir + "/shifted.ts";
  std::ofstream(shifted_path) << shifted;
  const std::string shifted_decl = declaration_handle(shifted, shifted_path, "function f", "{}");
  const std::string invalid_path = dir + "/invalid.ts";
  // The stray byte comes after a well-formed declaration whose default is A. If the file were
  // accepted in spite of it, the result would be A and not the F of the server's copy.
  std::ofstream(invalid_path) << "function f<T = A>(x: T) {} \xFF";
  const std::string fifo_path = dir + "/fifo.ts";
  // Opening a FIFO for reading normally blocks until a writer appears, and none ever does here.
  ASSERT_EQ(::mkfifo(fifo_path.c_str(), 0600), 0);
  const std::string huge_path = dir + "/huge.ts";
  {
    // Sparse: larger than the bound without taking the disk.
    int fd = ::open(huge_path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    // One byte over the bound is the smallest size that must be refused.
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(api_client::kMaxDeclarationFileBytes + 1)), 0);
    ::close(fd);
  }
  // "function h<T = F>(x: T) {}"
  const Json served_reply = source_reply("ZnVuY3Rpb24gaDxUID0gRj4oeDogVCkge30=");
  // The range 0 to 26 covers the whole of the 26-character declarations used as override and as
  // server copy. The string is also used below to cut the path out of a handle.
  const std::string whole = "0.26.263.";

  using List = std::vector<std::string>;
  // `source` is the optional override. `requests` counts how often the server was asked for the
  // file, which tells a default read locally from one that was served.
  struct Case {
    const char* what;
    std::string declaration;
    std::size_t type_parameters;
    std::optional<SignatureSourceOverride> source;
    Json replies;    // of "getSourceFile"
    bool ok;
    List defaults;
    std::size_t requests;  // "getSourceFile" requests
  };
  const std::string text = read_file(shapes_file());
  // The number of type parameters decides between the two readings of the shifted file: one
  // matches "<A = 9>", two match "<X=1,Y>", where Y has no default and gives an empty text, and
  // three match neither, so the UTF-16 reading stands. An override applies if its path ends with
  // the handle's path, otherwise it is passed over. Only a regular, small enough, valid UTF-8 file
  // is used from disk; anything else goes to the server. No copy, or one that is not UTF-8, gives
  // no defaults, but a server failure is an error.
  const Case cases[] = {
      {"the file on disk, by UTF-16 offsets", declaration_handle(text, shapes_file(), "export function withDefaults", "\n}"),
       2, std::nullopt, Json::array(), true, List{"string", "() => void"}, 0},
      {"the UTF-16 range has the right count", shifted_decl, 1, std::nullopt, Json::array(), true, List{"9"}, 0},
      {"the byte range has the right count", shifted_decl, 2, std::nullopt, Json::array(), true, List{"1", ""}, 0},
      {"neither: the first non-empty list", shifted_decl, 3, std::nullopt, Json::array(), true, List{"9"}, 0},
      {"an override that ends with the path", "0.26.263.src/over.ts", 1,
       SignatureSourceOverride{"/w/src/over.ts", "function g<Q = Z>(q: Q) {}"}, Json::array(), true, List{"Z"}, 0},
      {"an override before the disk", whole + shapes_file(), 1,
       SignatureSourceOverride{shapes_file(), "function g<Q = Z>(q: Q) {}"}, Json::array(), true, List{"Z"}, 0},
      {"an override of another file", whole + dir + "/missing.ts", 1,
       SignatureSourceOverride{"/elsewhere.ts", "function g<Q = Z>(q: Q) {}"}, Json::array({served_reply}), true,
       List{"F"}, 1},
      {"a missing file: the server's copy", whole + dir + "/missing.ts", 1, std::nullopt, Json::array({served_reply}),
       true, List{"F"}, 1},
      {"a FIFO is not waited for", whole + fifo_path, 1, std::nullopt, Json::array({served_reply}), true, List{"F"}, 1},
      {"a directory", whole + dir, 1, std::nullopt, Json::array({served_reply}), true, List{"F"}, 1},
      {"a device", whole + "/dev/zero", 1, std::nullopt, Json::array({served_reply}), true, List{"F"}, 1},
      {"a file beyond the bound", whole + huge_path, 1, std::nullopt, Json::array({served_reply}), true, List{"F"}, 1},
      {"a file that is not UTF-8", whole + invalid_path, 1, std::nullopt, Json::array({served_reply}), true, List{"F"}, 1},
      {"a path with a NUL byte", whole + dir + std::string("\0x", 2), 1, std::nullopt, Json::array({served_reply}), true,
       List{"F"}, 1},
      {"the server has no copy", whole + dir + "/missing.ts", 1, std::nullopt, Json::array({no_source()}), true, List{},
       1},
      {"the server's copy is not UTF-8", whole + dir + "/missing.ts", 1, std::nullopt,
       Json::array({source_reply("ZnVuY3Rpb24gZjxUID0gQT4oeDogVCkge30g/w==")}), true,
       List{}, 1},
      {"the server fails", whole + dir + "/missing.ts", 1, std::nullopt, Json::array({server_error("boom")}), false,
       List{}, 1},
      {"a node handle of another form", "137.263." + shapes_file(), 1, std::nullopt, Json::array(), true, List{}, 0},
  };
  for (const Case& c : cases) {
    // Only getSourceFile is scripted, since the query should need no other method.
    Script script(Json{{"replies", {{"getSourceFile", c.replies}}}});
    ApiClient client = spawn(script);
    // The clock starts after the spawn, so the limit below covers the query and not the creation
    // of the client.
    auto started = std::chrono::steady_clock::now();
    auto found = defaults(client, c.declaration, c.type_parameters, c.source ? &*c.source : nullptr);
    // A read that waits on the FIFO or runs on through /dev/zero would break this limit, which is
    // far above what a normal case takes.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 8s) << c.what;
    ASSERT_EQ(found.ok(), c.ok) << c.what << (found.ok() ? "" : ": " + found.error().to_string());
    if (c.ok) {
      EXPECT_EQ(*found, c.defaults) << c.what;
    }
    std::size_t requests = 0;
    // The comparison counts as 0 or 1, so the sum is the number of matching requests.
    for (const std::string& m : script.methods()) requests += m == "getSourceFile";
    EXPECT_EQ(requests, c.requests) << c.what;
    if (requests) {
      // Each case that reaches the server builds its declaration from `whole`, so cutting that
      // length leaves the path. It must arrive unchanged, the one with a NUL byte included.
      EXPECT_EQ(script.requests().back()["params"]["file"], c.declaration.substr(whole.size())) << c.what;
    }
    ASSERT_TRUE(client.close().ok());
  }
  // Nothing to read without a declaration.
  Script script(Json::object());
  ApiClient client = spawn(script);
  auto none = api_client::type_parameter_default_texts_for_signature(client, s, p, SignatureResponse{}, nullptr);
  ASSERT_TRUE(none.ok());
  EXPECT_TRUE(none->empty());
  // Not even "initialize" is logged: the client sends it only ahead of its first real request.
  EXPECT_TRUE(script.methods().empty());
  ASSERT_TRUE(client.close().ok());
  // The files have to go before rmdir, which removes only an empty directory.
  for (const std::string& f : {shifted_path, invalid_path, fifo_path, huge_path}) ::unlink(f.c_str());
  ::rmdir(dir.c_str());
}

// Each case fixes the requests, their order and the positions asked about, along with the type
// chosen. The longest path is the type at the start, the type at the candidate, the symbol there,
// its declared type and then its own type.
TEST_P(Composed, TypeAtSourceRangeAsksAtMostFiveQuestions) {
  const std::string member = "x = a.b.c;";      // node "a.b.c" at 4..9, candidate "c" at 8
  const std::string annotated = "let v: T;";   // node "T" at 7..8, candidate 7 itself
  const Json precise = reply(type_json(20, {"Foo"}));
  // This type counts as `any` by its flags, while type 24 below does so by its text. Either one
  // makes the query look further.
  const Json any = reply(type_json(21, {}, 1));
  // `methods` and `positions` describe the same run: the first gives the order of all requests,
  // the second shows where the type lookups were aimed.
  struct Case {
    const char* what;
    std::string text;
    std::uint32_t start, end;
    std::optional<std::string> kind;
    Json replies;
    std::optional<std::string> result;  // the id found, or none; "error" for a failure
    std::vector<std::string> methods;   // after "initialize"
    std::vector<std::uint32_t> positions;  // of the getTypeAtPosition requests
  };
  // Without a node kind, with a kind that has no candidate, or with start beyond end, the plain
  // lookup is final, even if it is `any`. A candidate elsewhere in the range is asked even when
  // the plain type is precise. If the candidate is the start itself, a precise plain type ends the
  // search, but an `any` one leads to a second lookup at the same position, hence 7 twice. After
  // that the declared type wins, then the symbol's type, then the candidate's type, then the plain
  // one. A failed lookup ends the query.
  const Case cases[] = {
      {"no node kind: the plain lookup", member, 4, 9, std::nullopt, Json{{"getTypeAtPosition", {reply(nullptr)}}},
       std::nullopt, {"getTypeAtPosition"}, {4}},
      {"a kind without candidates", member, 4, 9, "CallExpression", Json{{"getTypeAtPosition", {any}}}, "21",
       {"getTypeAtPosition"}, {4}},
      {"an inverted range", member, 9, 4, "MemberExpression", Json{{"getTypeAtPosition", {any}}}, "21",
       {"getTypeAtPosition"}, {9}},
      {"the candidate wins over a precise plain type", member, 4, 9, "MemberExpression",
       Json{{"getTypeAtPosition", {precise, reply(type_json(22, {"Bar"}))}}}, "22",
       {"getTypeAtPosition", "getTypeAtPosition"}, {4, 8}},
      {"a precise plain type at the candidate itself", annotated, 7, 8, "Identifier",
       Json{{"getTypeAtPosition", {precise}}}, "20", {"getTypeAtPosition"}, {7}},
      {"an any plain type: the symbol's declared type, taken as it is", annotated, 7, 8, "Identifier",
       Json{{"getTypeAtPosition", {any, any}},
            {"getSymbolAtPosition", {reply(symbol_json(5))}},
            {"getDeclaredTypeOfSymbol", {reply(type_json(23, {}, 1))}}},
       "23", {"getTypeAtPosition", "getTypeAtPosition", "getSymbolAtPosition", "getDeclaredTypeOfSymbol"}, {7, 7}},
      {"no declared type: the symbol's type", annotated, 7, 8, "Identifier",
       Json{{"getTypeAtPosition", {any, reply(type_json(24, {"any"}))}},
            {"getSymbolAtPosition", {reply(symbol_json(5))}},
            {"getDeclaredTypeOfSymbol", {reply(nullptr)}},
            {"getTypeOfSymbol", {reply(type_json(25, {"T"}))}}},
       "25",
       {"getTypeAtPosition", "getTypeAtPosition", "getSymbolAtPosition", "getDeclaredTypeOfSymbol", "getTypeOfSymbol"},
       {7, 7}},
      {"nothing better: the candidate's own type", annotated, 7, 8, "Identifier",
       Json{{"getTypeAtPosition", {any, reply(type_json(24, {"any"}))}},
            {"getSymbolAtPosition", {reply(symbol_json(5))}},
            {"getDeclaredTypeOfSymbol", {reply(nullptr)}},
            {"getTypeOfSymbol", {reply(nullptr)}}},
       "24",
       {"getTypeAtPosition", "getTypeAtPosition", "getSymbolAtPosition", "getDeclaredTypeOfSymbol", "getTypeOfSymbol"},
       {7, 7}},
      {"no type at the candidate: the plain one", member, 4, 9, "MemberExpression",
       Json{{"getTypeAtPosition", {any, reply(nullptr)}}, {"getSymbolAtPosition", {reply(nullptr)}}}, "21",
       {"getTypeAtPosition", "getTypeAtPosition", "getSymbolAtPosition"}, {4, 8}},
      {"a failure at the start", member, 4, 9, "MemberExpression",
       Json{{"getTypeAtPosition", {server_error("source file not found: f.ts")}}}, "error", {"getTypeAtPosition"}, {4}},
      {"a failure at the candidate", member, 4, 9, "MemberExpression",
       Json{{"getTypeAtPosition", {precise, server_error("boom")}}}, "error",
       {"getTypeAtPosition", "getTypeAtPosition"}, {4, 8}},
  };
  for (const Case& c : cases) {
    Script script(Json{{"replies", c.replies}});
    ApiClient client = spawn(script);
    // The braces fill file, start, end, source text and node kind in that order.
    auto found = api_client::get_type_at_source_range(client, s, p, {"f.ts", c.start, c.end, c.text, c.kind});
    // The word "error" is a marker in the table and not an id; a case without a value expects
    // success with no type found.
    if (c.result == "error") {
      EXPECT_FALSE(found.ok()) << c.what;
    } else {
      ASSERT_TRUE(found.ok()) << c.what << ": " << found.error().to_string();
      EXPECT_EQ(found->has_value(), c.result.has_value()) << c.what;
      if (*found && c.result) {
        EXPECT_EQ((*found)->id.text(), *c.result) << c.what;
      }
    }
    std::vector<std::string> methods = script.methods();
    ASSERT_FALSE(methods.empty()) << c.what;  // the server logs "initialize" first
    methods.erase(methods.begin());
    EXPECT_EQ(methods, c.methods) << c.what;
    std::vector<std::uint32_t> positions;
    // Collected from the log in sending order, so a repeated lookup at one position stays visible.
    for (const Json& r : script.requests()) {
      if (r["method"] == "getTypeAtPosition") positions.push_back(r["params"]["position"].get<std::uint32_t>());
    }
    EXPECT_EQ(positions, c.positions) << c.what;
    ASSERT_TRUE(client.close().ok());
  }
}

// The server's list of type arguments is compared with types looked up at the arguments written in
// the source. Where the two agree the written one is returned, and otherwise the server's.
TEST_P(Composed, TypeArgumentsAtSourceRangeReconcileTheServerWithTheText) {
  const std::string map = "const m: Map<string, number> = x";  // arguments at 13 and 21
  const std::string blank = "let f: Foo< , B>;";               // one argument at 14
  // The server's types have ids 20 and 21 and the looked-up ones 40 and 41, with equal texts, so
  // the ids in the result show which side was taken.
  const Json two = reply(Json::array({type_json(20, {"string"}), type_json(21, {"number"})}));
  const Json found = Json::array({reply(type_json(40, {"string"})), reply(type_json(41, {"number"}))});
  struct Case {
    const char* what;
    std::string text;
    std::optional<std::uint32_t> flags;
    Json replies;
    bool ok;
    std::vector<std::string> ids;
    std::vector<std::string> methods;  // all of them, "initialize" included
  };
  // Flags must include 4 or 32, or nothing is sent at all. The choice is made for each position:
  // in the typeToString case the first pair is "string" twice and gives 40, while "number" against
  // "boolean" keeps the server's 21. An empty list from the server yields to the written types.
  // For "Foo< , B>" only B is looked up, and both of the server's types stay. A failure while
  // looking up the written arguments is passed on, even though the server's list had already
  // arrived.
  const Case cases[] = {
      {"no flags: nothing is sent", map, std::nullopt, Json::object(), true, {}, {}},
      {"flags without 4 or 32: nothing is sent", map, 0x10u, Json::object(), true, {}, {}},
      {"the written types where they are the same", map, 4u, Json{{"getTypeArguments", {two}}, {"getTypeAtPosition", found}},
       true, {"40", "41"}, {"initialize", "getTypeArguments", "getTypeAtPosition", "getTypeAtPosition"}},
      {"the server's list when the counts differ", map, 32u,
       Json{{"getTypeArguments", {reply(Json::array({type_json(20, {"string"})}))}}, {"getTypeAtPosition", found}}, true,
       {"20"}, {"initialize", "getTypeArguments", "getTypeAtPosition", "getTypeAtPosition"}},
      {"the written types when the server has none", map, 4u,
       Json{{"getTypeArguments", {reply(Json::array())}}, {"typeToString", {reply("Map")}}, {"getTypeAtPosition", found}},
       true, {"40", "41"}, {"initialize", "getTypeArguments", "typeToString", "getTypeAtPosition", "getTypeAtPosition"}},
      {"a blank argument is not looked up", blank, 4u,
       Json{{"getTypeArguments", {reply(Json::array({type_json(20, {"A"}), type_json(21, {"B"})}))}},
            {"getTypeAtPosition", {reply(type_json(41, {"B"}))}}},
       true, {"20", "21"}, {"initialize", "getTypeArguments", "getTypeAtPosition"}},
      {"texts compared through typeToString", map, 4u,
       Json{{"getTypeArguments", {reply(Json::array({type_json(20), type_json(21)}))}},
            {"getTypeAtPosition", {reply(type_json(40)), reply(type_json(41))}},
            {"typeToString", {reply("string"), reply("string"), reply("number"), reply("boolean")}}},
       true, {"40", "21"},
       {"initialize", "getTypeArguments", "getTypeAtPosition", "getTypeAtPosition", "typeToString", "typeToString",
        "typeToString", "typeToString"}},
      {"a failure in the text's lookups", map, 4u,
       Json{{"getTypeArguments", {two}}, {"getTypeAtPosition", {server_error("boom")}}}, false, {},
       {"initialize", "getTypeArguments", "getTypeAtPosition"}},
  };
  for (const Case& c : cases) {
    Script script(Json{{"replies", c.replies}});
    ApiClient client = spawn(script);
    std::vector<std::uint32_t> length;
    // The range is given in UTF-16 units and runs from 0 to the end of the text, so the position
    // of the text's last byte plus one is converted first.
    api_client::push_utf16_position(length, c.text, c.text.size());
    auto types = api_client::get_type_arguments_at_source_range(
        client, s, p, {TypeHandle::from("9"), c.flags, "f.ts", 0, length.at(0), c.text});
    ASSERT_EQ(types.ok(), c.ok) << c.what << (types.ok() ? "" : ": " + types.error().to_string());
    if (c.ok) {
      EXPECT_EQ(ids(*types), c.ids) << c.what;
    }
    // "initialize" is kept in this comparison, because an empty list is what proves that nothing
    // was sent.
    EXPECT_EQ(script.methods(), c.methods) << c.what;
    ASSERT_TRUE(client.close().ok());
  }
}

// Without this the TEST_P bodies above would have no parameters to run with. The mode's name
// becomes the suffix of the test name, so a failure tells which transport it came from.
INSTANTIATE_TEST_SUITE_P(Transports, Composed, ::testing::Values(ApiTransportMode::JsonRpc, ApiTransportMode::Msgpack),
                         [](const auto& info) { return std::string(mode_name(info.param)); });

}  // namespace
}  // namespace fenro
