/*
 * Checks how handles and document identifiers are read from JSON and written back, and how a node
 * handle's text splits into positions, kind and path. Values go in either already parsed, through
 * from_value, or as raw text, through from_text, whose errors also carry a line and column. Where
 * a table is used, one row holds an input and either its result or the exact error wording, and
 * SCOPED_TRACE names the row that failed. The tests share no state, so their order doesn't matter.
 */
#include "fenro_client/api/handles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fenro_client/api/document.h"
#include "wire_testing.h"

namespace fenro {
namespace {

using wire_testing::status_text;
using wire_testing::text_outcome;
using wire_testing::value_outcome;
using wire_testing::value_round_trip;

struct HandleCase {
  const char* json;
  const char* expected;  // the handle text, or the error text
};

// Each row drives two handle types and two readers. A number becomes its decimal digits, up to
// 18446744073709551615, the largest unsigned 64-bit value. 2.0 fails although it is whole, because
// the form of the JSON number decides and not its value.
TEST(HandlesTest, StringOrNumberHandlesFromValueAndText) {
  const HandleCase cases[] = {
      {R"("t1")", "t1"},
      {R"("")", ""},
      {"0", "0"},
      {"86", "86"},
      {"1234567890123456789", "1234567890123456789"},
      {"18446744073709551615", "18446744073709551615"},
      {"-1", "invalid value: integer `-1`, expected a string or non-negative integer handle"},
      {"1.5", "invalid type: floating point `1.5`, expected a string or non-negative integer handle"},
      {"2.0", "invalid type: floating point `2.0`, expected a string or non-negative integer handle"},
      {"true", "invalid type: boolean `true`, expected a string or non-negative integer handle"},
      {"null", "invalid type: null, expected a string or non-negative integer handle"},
      {"[1]", "invalid type: sequence, expected a string or non-negative integer handle"},
      {"{}", "invalid type: map, expected a string or non-negative integer handle"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    auto v = record::from_value<TypeHandle>(wire_testing::J(c.json));
    EXPECT_EQ(v.ok() ? std::string(v->text()) : v.error().to_string(), c.expected);
    auto t = record::from_text<SignatureHandle>(c.json);
    std::string want = c.expected;
    // Only the text reader knows a position. The column expected is the input's length: -1 fails
    // at column 2 and null at column 4.
    if (!t.ok()) want += " at line 1 column " + std::to_string(std::string_view(c.json).size());
    EXPECT_EQ(t.ok() ? std::string(t->text()) : t.error().to_string(), want);
  }
}

TEST(HandlesTest, NumericHandlesAreWrittenBackAsStrings) {
  auto h = record::from_value<SnapshotHandle>(wire_testing::J("18446744073709551615"));
  ASSERT_TRUE(h.ok());
  // Twenty digits is the longest text an unsigned 64-bit number can give, so this is the hardest
  // numeric case for the inline storage.
  EXPECT_TRUE(h->small_text().is_inline());
  EXPECT_EQ(record::to_value(*h), Json("18446744073709551615"));
  // A signed JSON integer that is not negative reads the same way.
  auto s = record::from_value<SymbolHandle>(Json(std::int64_t{7}));
  ASSERT_TRUE(s.ok());
  EXPECT_EQ(s->text(), "7");
}

// A number is refused here even when it is whole and non-negative, unlike with the handle types
// above; the same digits pass once quoted.
TEST(HandlesTest, ProjectAndNodeHandlesTakeStringsOnly) {
  EXPECT_EQ(value_outcome<ProjectHandle>("7"), "invalid type: integer `7`, expected a string");
  EXPECT_EQ(value_outcome<NodeHandle>("7"), "invalid type: integer `7`, expected a string");
  // The leading space counts, so the 7 is reported at column 2.
  EXPECT_EQ(text_outcome<NodeHandle>(" 7"), "invalid type: integer `7`, expected a string at line 1 column 2");
  EXPECT_EQ(value_outcome<ProjectHandle>(R"("12")"), "ok");
}

TEST(HandlesTest, ListsOfHandlesFailAtTheFirstBadElement) {
  using List = std::vector<TypeHandle>;
  auto ok = record::from_value<List>(wire_testing::J(R"(["a", 3])"));
  ASSERT_TRUE(ok.ok());
  ASSERT_EQ(ok->size(), 2u);
  EXPECT_EQ((*ok)[1].text(), "3");
  // The 3 is accepted, so the error is about -2. It names the value but not its index in the list.
  EXPECT_EQ(value_outcome<List>(R"(["a", 3, -2])"),
            "invalid value: integer `-2`, expected a string or non-negative integer handle");
  EXPECT_EQ(value_outcome<std::vector<NodeHandle>>(R"(["a", 3])"), "invalid type: integer `3`, expected a string");
}

TEST(HandlesTest, HandlesKeepTheirTextAndCompareByBytes) {
  auto a = ProjectHandle::from("p10");
  auto b = ProjectHandle::from("p9");
  // Bytes are compared, not numbers: at the second character '1' sorts before '9', so p10 comes
  // before p9.
  EXPECT_LT(a, b);
  EXPECT_EQ(a, ProjectHandle::from("p10"));
  EXPECT_EQ(TypeHandle::from(" 1 ").text(), " 1 ");
  EXPECT_TRUE(SnapshotHandle::from("").empty());
  std::string long_text(40, 'x');
  // The clone must carry the whole text, also at twice the 20 digits checked for inline storage
  // above.
  auto copy = TypeHandle::from(long_text).clone();
  EXPECT_EQ(copy.text(), long_text);
}

// Only the first three dots split the text, so 10.20.80.src/a.b.ts keeps src/a.b.ts whole as its
// path.
TEST(NodeHandleParseTest, TextForms) {
  struct Ok {
    const char* text;
    std::uint32_t pos, end;
    std::uint16_t kind;
    const char* path;
  };
  // Edges that must be accepted: one leading plus, an end equal to the start, leading zeros (007
  // is 7), and the largest 32-bit end and 16-bit kind.
  const Ok good[] = {
      {"10.20.80.src/a.b.ts", 10, 20, 80, "src/a.b.ts"},
      {"+10.20.80.src/a.b.ts", 10, 20, 80, "src/a.b.ts"},
      {"7.7.0.x", 7, 7, 0, "x"},
      {"007.4294967295.65535.p", 7, 4294967295u, 65535, "p"},
  };
  for (const auto& c : good) {
    SCOPED_TRACE(c.text);
    auto r = NodeHandle::from(c.text).parse();
    ASSERT_TRUE(r.ok()) << r.error().to_string();
    EXPECT_EQ(r->pos, c.pos);
    EXPECT_EQ(r->end, c.end);
    EXPECT_EQ(r->kind, c.kind);
    EXPECT_EQ(r->path, c.path);
  }
  // A number that doesn't fit must be refused, not cut down: 70000 kept to 16 bits would be 4464
  // and pass as a kind.
  const char* bad[] = {
      "20.10.80.a.ts",  // end before start
      "10.20.80.",      // empty path
      "10.20.80",       // three pieces
      "10.20.70000.a",  // kind over 16 bits
      "-1.20.80.a",     // sign
      "1.4294967296.80.a",
      " 1.2.3.a",       // leading space
      ".2.3.a",         // empty start
      "++1.2.3.a",      // one plus only
      "1.2.+.a",        // a plus with no digits
      "1.2.3x.a",
      "",
  };
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    auto r = NodeHandle::from(text).parse();
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().kind(), FenroError::Kind::InvalidHandle);
    // The message repeats the whole input and not the failing piece, so for the empty text it
    // stops after the colon and space.
    EXPECT_EQ(r.error().to_string(), std::string("invalid handle: ") + text);
  }
}

TEST(DocumentIdentifierTest, ReadsEitherFormAndWritesItBack) {
  struct Case {
    const char* json;
    const char* written;  // or the error text
  };
  const Case cases[] = {
      {R"("src/a.ts")", R"("src/a.ts")"},
      {R"("")", R"("")"},
      {R"({"uri":"file:///a.ts","languageId":"ts"})", R"({"uri":"file:///a.ts"})"},
      {R"({})", "error: data did not match any variant of untagged enum DocumentIdentifier"},
      {R"({"uri":1})", "error: data did not match any variant of untagged enum DocumentIdentifier"},
      {R"(["a"])", "error: data did not match any variant of untagged enum DocumentIdentifier"},
      {"null", "error: data did not match any variant of untagged enum DocumentIdentifier"},
      {"7", "error: data did not match any variant of untagged enum DocumentIdentifier"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    // One string covers both outcomes: the JSON written back, or the error after its prefix. The
    // object form keeps just uri, so languageId is gone from the output.
    EXPECT_EQ(value_round_trip<DocumentIdentifier>(c.json), c.written);
  }
  auto uri = record::from_value<DocumentIdentifier>(wire_testing::J(R"({"uri":"file:///x"})"));
  ASSERT_TRUE(uri.ok());
  EXPECT_TRUE(uri->is_uri());
  EXPECT_EQ(uri->text(), "file:///x");
}

TEST(DocumentIdentifierTest, ListsFailAsAWhole) {
  using List = std::vector<DocumentIdentifier>;
  EXPECT_EQ(value_outcome<List>(R"(["a", {"uri":"b"}, 3])"),
            "data did not match any variant of untagged enum DocumentIdentifier");
  // The list itself rejects null before an element is tried, so the error speaks of a sequence and
  // not of the identifier.
  EXPECT_EQ(value_outcome<List>("null"), "invalid type: null, expected a sequence");
  EXPECT_EQ(value_round_trip<List>(R"(["a", {"uri":"b"}])"), R"(["a",{"uri":"b"}])");
}

}  // namespace
}  // namespace fenro
