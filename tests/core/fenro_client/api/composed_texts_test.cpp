// What the composed queries read from texts alone: signature scores and call facts, the
// fallback positions of the source-range lookups, the positions of written type arguments and
// the type-parameter defaults of declarations.
#include <string>

#include <gtest/gtest.h>

#include "fenro_client/api/signature_facts.h"
#include "fenro_client/api/source_range.h"
#include "fenro_client/api/source_scan.h"
#include "fenro_client/api/type_parameter_defaults.h"
#include "fenro_core/json.h"

namespace fenro::api_client {
namespace {

using Texts = std::vector<std::vector<std::string>>;

// The id goes through the record reader of SignatureHandle, and .value() counts on that reader
// accepting the string. Fields not set here stay value-initialised, so a case depends on nothing
// but the texts it passes.
SignatureResponse signature(std::string id, Texts parameters, std::vector<std::string> defaults = {}) {
  SignatureResponse s{};
  s.id = record::from_value<SignatureHandle>(Json(std::move(id))).value();
  s.parameter_type_texts = std::move(parameters);
  s.type_parameter_default_texts = std::move(defaults);
  return s;
}

// The expected scores add up from two parts. The difference between the parameter and argument
// counts is subtracted, then each argument adds 4 when one text contains the other, 1 for a
// parameter of any, unknown or never, -1 for no fit and -2 when there is no parameter text to
// compare with. An argument past the last parameter is measured against the last one, so two
// parameters and three fitting arguments give -1 + 3 * 4 = 11.
TEST(SignatureScores, FollowTheFitOfEachArgument) {
  struct Case {
    const char* what;
    // The outer list has one entry per parameter and the inner list holds the alternative texts of
    // its type. One alternative is enough: "unknown" makes {"Foo", "unknown"} permissive although
    // "Foo" does not fit "x".
    Texts parameters;
    Texts arguments;
    std::int32_t score;
  };
  const Case cases[] = {
      {"a different type", {{"number"}}, {{"string"}}, -1},
      {"contained in a union", {{"string | undefined"}}, {{"string"}}, 4},
      {"the parameter contained in the argument", {{"A"}}, {{"A[]"}}, 4},
      {"a permissive parameter", {{" any "}}, {{"string"}, {"number"}}, -1 + 1 + 1},
      {"unknown and never are permissive too", {{"Foo", "unknown"}, {"never"}}, {{"x"}, {"y"}}, 2},
      {"a blank argument text fits every text", {{"number"}}, {{"   "}}, 4},
      {"arguments past the last parameter", {{"string"}, {"number"}}, {{"string"}, {"number"}, {"number"}}, -1 + 12},
      {"no arguments", {{"a"}, {"b"}}, {}, -2},
      {"an argument without texts", {{"number"}}, {{}}, -1},
      {"a parameter without texts", {{}}, {{"string"}}, -2},
      {"no parameters at all", {}, {{"string"}}, -1 - 2},
      {"white space does not count", {{"Map<string,number>"}}, {{"Map<string, number>"}}, 4},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(signature_fit_score(signature("1", c.parameters), c.arguments), c.score) << c.what;
  }
}

TEST(SignatureScores, ChooseTheBestAndTheLaterOnATie) {
  std::vector<SignatureResponse> overloads = {signature("1", {{"number"}}), signature("2", {{"string | undefined"}}),
                                              signature("3", {{"boolean"}})};
  // The union contains "string" and scores 4, while "number" and "boolean" score -1.
  EXPECT_EQ(select_signature_for_argument_texts(overloads, {{"string"}})->id, "2");
  // Equal scores: the later one.
  EXPECT_EQ(select_signature_for_argument_texts(overloads, {{"bigint"}})->id, "3");
  // No arguments: the fewest parameters.
  std::vector<SignatureResponse> arities = {signature("1", {{"a"}, {"b"}}), signature("2", {{"a"}}),
                                            signature("3", {{"a"}, {"b"}, {"c"}})};
  // Without arguments the count difference is all that is left, so the scores are -2, -1 and -3.
  EXPECT_EQ(select_signature_for_argument_texts(arities, {})->id, "2");
  // One signature is chosen however badly it fits; none of none.
  std::vector<SignatureResponse> one = {signature("9", {})};
  // The score here is -6: -2 for the two surplus arguments and -2 more for each of them, as no
  // parameter can meet it. There is no lowest score below which a signature is refused.
  EXPECT_EQ(select_signature_for_argument_texts(one, {{"x"}, {"y"}})->id, "9");
  // An empty list answers null, so a caller has to test the result before reading through it.
  EXPECT_EQ(select_signature_for_argument_texts({}, {{"x"}}), nullptr);
}

// The optional facts are left out of the JSON when there is nothing to say, so a missing key and a
// false value mean different things. explicitTypeArgumentsRequired appears here just as false,
// when the explicit arguments repeat the leading defaults; a different, blank or missing default
// leaves the key out and does not write true.
TEST(CallSignatureFacts, AnswerTheChosenSignatureAndWhatItExpects) {
  struct Case {
    const char* what;
    std::vector<SignatureResponse> signatures;
    Texts arguments;
    // These are compared with the defaults from the left, without regard to white space. One
    // argument "Map<string, number>" against the defaults "Map<string,number>" and "B" counts as
    // equal, since "B" was not written out.
    std::vector<std::string> explicit_types;
    Json expected;  // without the "signature" key, which is checked by id
    // With nullptr the "signature" key must be absent: it is then not erased below, so the
    // comparison with the expected object would fail on it.
    const char* chosen;
  };
  const Case cases[] = {
      {"no signatures", {}, {{"x"}}, {"A"}, Json::object(), nullptr},
      {"arguments beyond the parameters take the last one",
       {signature("1", {{"string"}, {"number", "bigint"}})},
       {{"a"}, {"b"}, {"c"}},
       {},
       Json{{"expectedArgumentTypeTexts", Json::array({Json::array({"string"}), Json::array({"number", "bigint"}),
                                                       Json::array({"number", "bigint"})})}},
       "1"},
      {"no argument texts: nothing expected", {signature("1", {{"string"}})}, {}, {}, Json::object(), "1"},
      {"no parameters: nothing expected", {signature("1", {})}, {{"a"}}, {}, Json::object(), "1"},
      {"explicit arguments equal to the defaults",
       {signature("1", {}, {"Map<string,number>", "B"})},
       {},
       {"Map<string, number>"},
       Json{{"explicitTypeArgumentsRequired", false}},
       "1"},
      {"more explicit arguments than defaults", {signature("1", {}, {"A"})}, {}, {"A", "B"}, Json::object(), "1"},
      {"a blank default", {signature("1", {}, {"  "})}, {}, {"  "}, Json::object(), "1"},
      {"a different default", {signature("1", {}, {"A"})}, {}, {"B"}, Json::object(), "1"},
      {"no defaults", {signature("1", {})}, {}, {"A"}, Json::object(), "1"},
      {"the later of two equal fits",
       {signature("1", {{"number"}}), signature("2", {{"boolean"}})},
       {{"string"}},
       {},
       Json{{"expectedArgumentTypeTexts", Json::array({Json::array({"boolean"})})}},
       "2"},
  };
  for (const Case& c : cases) {
    CallSignatureFacts facts = call_signature_facts(c.signatures, c.arguments, c.explicit_types);
    Json written = record::to_value(facts);
    if (c.chosen) {
      ASSERT_TRUE(written.contains("signature")) << c.what;
      EXPECT_EQ(written["signature"]["id"], c.chosen) << c.what;
      // Once the key is gone the rest is compared as a whole, so an unexpected extra fact fails
      // the case as well as a missing one.
      written.erase("signature");
    }
    EXPECT_EQ(written, c.expected) << c.what << ": " << json::dump(written);
  }
}

// The UTF-16 offset of the first `needle` in `text` (searched as bytes), plus `shift`.
std::uint32_t u16(std::string_view text, std::string_view needle, std::size_t shift = 0) {
  std::vector<std::uint32_t> out;
  push_utf16_position(out, text, text.find(needle) + shift);
  return out.empty() ? 0xFFFFFFFF : out[0];
}

// An empty list gives an empty string, which is how the cases below state that there is no
// candidate.
std::string positions(const std::vector<std::uint32_t>& list) {
  std::string out;
  for (std::uint32_t p : list) {
    if (!out.empty()) out += ',';
    out += std::to_string(p);
  }
  return out;
}

// Each kind has its own rule for where the name worth looking up starts: after the last dot
// outside brackets, after the modifiers of a member, after `as`, or at the class name for a
// constructor or class body. The kind is matched with its case, so "memberexpression" finds
// nothing.
TEST(SourceRangePositions, FollowTheNodeKind) {
  // A non-ASCII prefix makes byte and UTF-16 offsets differ.
  const std::string prefix = "// \xC3\xBC\xF0\x9F\x98\x80\n";
  struct Case {
    const char* kind;  // nullptr: no node kind
    std::string text;
    const char* node;   // the node's text inside `text`
    // The candidate is the start of this text, and the characters after the name are there to make
    // it unique: "c;" stands for the position of `c`.
    const char* found;  // the text at the candidate (it occurs once), nullptr for none
  };
  const Case cases[] = {
      {nullptr, "a.b.c;", "a.b.c", nullptr},
      {"MemberExpression", "a.b.c;", "a.b.c", "c;"},
      {"MemberExpression", "a['x.y'].c;", "a['x.y'].c", "c;"},
      {"MemberExpression", "a['x.y'];", "a['x.y']", nullptr},
      {"Identifier", "let v: T;", "T", "T;"},
      {"Identifier", "let v: A |\n  T;", "T", "T;"},
      {"Identifier", "f(x);", "x", nullptr},
      {"Identifier", "x;", "x", nullptr},
      {"Identifier", "   T", "T", nullptr},
      {"MethodDefinition", "class Foo {\n  constructor(a: string) {}\n}", "constructor(a: string) {}", "Foo {"},
      {"MethodDefinition", "class Foo {\n  static async run() {}\n}", "static async run() {}", "run()"},
      {"PropertyDefinition", "class A { private static readonly count = 1 }", "private static readonly count = 1",
       "count ="},
      {"PropertyDefinition", "class A { #count = 1 }", "#count = 1", "count ="},
      {"TSParameterProperty", "constructor(public readonly name: string)", "public readonly name: string", "name:"},
      {"TSAbstractMethodDefinition", "abstract area(): number;", "abstract area(): number;", "area()"},
      {"TSAsExpression", "const v = value as Record<string, number>;", "value as Record<string, number>",
       "Record<"},
      {"TSAsExpression", "const v = 'as' + x;", "'as' + x", nullptr},
      {"TSTypeAssertion", "const v = <Foo>bar;", "<Foo>bar", "Foo>"},
      {"TSTypeAssertion", "const v = <Foo bar;", "<Foo bar", nullptr},
      {"TSTypeReference", "let m: Map<K, V>;", "Map<K, V>", "Map<"},
      {"ClassBody", "export default class Widget extends Base { m() {} }", "{ m() {} }", "Widget "},
      {"ClassBody", "const C = class extends Base { m() {} }", "{ m() {} }", "extends "},
      {"CallExpression", "a.b();", "a.b()", nullptr},
      {"memberexpression", "a.b;", "a.b", nullptr},
  };
  for (const Case& c : cases) {
    std::string text = prefix + c.text;
    // The prefix is 10 bytes but 7 UTF-16 units long, as its two-byte letter is one unit and its
    // four-byte emoji two. A node that opens the case text therefore starts at 7, and a lookup
    // that mixed up the two counts would miss by 3.
    std::uint32_t start = u16(text, c.node);
    // The empty needle is found at 0, so this call gives the length of the node in UTF-16 units.
    std::uint32_t end = start + u16(c.node, "", std::string_view(c.node).size());
    std::optional<std::string> kind;
    if (c.kind) kind = c.kind;
    // Each `found` text occurs once in its text.
    std::string expected = c.found ? std::to_string(u16(text, c.found)) : "";
    EXPECT_EQ(positions(fallback_type_lookup_positions(text, start, end, kind)), expected)
        << (c.kind ? c.kind : "no kind") << " over " << c.text;
  }
  // Ranges that do not fit the text give no candidates.
  const std::string text = "a.b.c";
  const std::optional<std::string> member = "MemberExpression";
  // The kind is one that does yield a candidate in this text, so the empty answers come from the
  // ranges: reversed, empty, and ending past the text.
  EXPECT_TRUE(fallback_type_lookup_positions(text, 3, 1, member).empty());
  EXPECT_TRUE(fallback_type_lookup_positions(text, 2, 2, member).empty());
  EXPECT_TRUE(fallback_type_lookup_positions(text, 0, 99, member).empty());
  const std::string pair = "\xF0\x9F\x98\x80.b";
  // Position 1 lies between the two surrogates of the emoji and has no byte offset, so the range
  // is refused. From 0 the same end works, and `b` is at 2 + 1 = 3.
  EXPECT_TRUE(fallback_type_lookup_positions(pair, 1, 4, member).empty());
  EXPECT_EQ(positions(fallback_type_lookup_positions(pair, 0, 4, member)), "3");
}

// Blank arguments give no position, the > of an arrow does not close the list, quoted brackets are
// skipped, and a list that is not closed gives nothing. For a function type the list inside the
// parameter parentheses is passed over, so the answer is Y and not X.
TEST(SourceRangePositions, OfWrittenTypeArguments) {
  struct Case {
    std::string text;
    const char* expected;  // the texts at the positions, joined by "|"
  };
  const Case cases[] = {
      {"const m: Map<string, number> = x", "string|number"},
      {"Foo< , B>", "B"},
      {"let f: Box<() => void, Y>", "()|Y"},
      {"x = new Map<K, V>()", "K|V"},
      {"const q: Array<'<', T> = []", "'<'|T"},
      {"let p: (a: Foo<X>) => Bar<Y>", "Y"},
      {"const n: number = 1", ""},
      {"const u: Foo<A = 1", ""},
      {"// \xC3\xA9\nlet s: Set<\xC3\xA9t\xC3\xA9>", "\xC3\xA9t\xC3\xA9"},
  };
  for (const Case& c : cases) {
    std::vector<std::uint32_t> all;
    // The position of the byte size is the length of the text in UTF-16 units, used below as the
    // end of the range.
    push_utf16_position(all, c.text, c.text.size());
    std::vector<std::uint32_t> found = type_argument_positions(c.text, 0, all[0]);
    std::string texts;
    for (std::uint32_t p : found) {
      // An empty range at p turns the UTF-16 position back into a byte offset, which substr needs.
      std::optional<ByteRange> r = utf16_byte_range(c.text, p, p);
      ASSERT_TRUE(r) << c.text;
      std::string_view rest = std::string_view(c.text).substr(r->start);
      // The text is cut at the first comma, > or space, so the argument "() => void" shows up as
      // "()".
      std::size_t stop = rest.find_first_of(",> ");
      if (!texts.empty()) texts += '|';
      texts += std::string(rest.substr(0, rest.starts_with("'") ? 3 : stop));
    }
    EXPECT_EQ(texts, c.expected) << c.text;
  }
  // A reversed range and an empty one both give an empty list.
  EXPECT_TRUE(type_argument_positions("Map<A>", 4, 2).empty());
  EXPECT_TRUE(type_argument_positions("Map<A>", 3, 3).empty());
}

TEST(TypeParameterDefaults, AreReadFromTheDeclarationText) {
  struct Case {
    const char* declaration;
    // nullopt means that no type-parameter list was read in front of a parameter list, as for a
    // class or an unclosed list. Otherwise there is one entry per parameter, empty where it has no
    // default.
    std::optional<std::vector<std::string>> defaults;
  };
  using List = std::vector<std::string>;
  // Commas and brackets inside quotes, comments, nested brackets and arrow types do not split or
  // end the list. A trailing comma does count: `<T,>` gives two empty entries.
  const Case cases[] = {
      {"function f<T = string, U>(a: T): U {}", List{"string", ""}},
      {"function f<T extends Record<string, number> = {}>(x: T) {}", List{"{}"}},
      {"function f<T = 'a>b,c'>(x: T) {}", List{"'a>b,c'"}},
      {"/* <( */ function f<T = A>(x: T) {}", List{"A"}},
      {"function f<T = () => void>(x: T) {}", List{"() => void"}},
      {"function f<T = (a: number) => (b: string) => void, U = 1>(x: T) {}",
       List{"(a: number) => (b: string) => void", "1"}},
      {"const f = <T,>(x: T) => x", List{"", ""}},
      {"class C<T = number> { m() {} }", std::nullopt},
      {"function f(x: Array<T>) {}", std::nullopt},
      {"function f<T = A(x: T) {}", std::nullopt},
      {"function f() {}", std::nullopt},
      {"m<K extends keyof T = keyof T>(key: K): T[K];", List{"keyof T"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(type_parameter_defaults_in_declaration(c.declaration), c.defaults) << c.declaration;
  }
}

}  // namespace
}  // namespace fenro::api_client
