#include "fenro_core/lint/node_tape.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "fenro_core/json.h"
#include "lint_test_util.h"

namespace fenro::lint {
namespace {

using testing::Tape;

constexpr std::uint32_t op(NodeTape::Op o, std::uint32_t arg = 0) { return arg << NodeTape::kShift | o; }

Tape tape(std::vector<std::uint32_t> ops, std::vector<double> nums, std::string text) {
  Tape t;
  t.ops = std::move(ops);
  t.nums = std::move(nums);
  t.text = std::move(text);
  t.ascii = true;
  for (unsigned char c : t.text) t.ascii = t.ascii && c < 0x80;
  return t;
}

TEST(NodeTape, StringsAreCutFromTheTextByTheirLengthInCodeUnits) {
  // "é" is two bytes and one code unit, U+1F600 four bytes and two code units.
  const Tape t = tape({op(NodeTape::Array), 3, op(NodeTape::String, 2), op(NodeTape::String, 3), op(NodeTape::String, 9)},
                      {}, "a\xC3\xA9\xF0\x9F\x98\x80xabcdefghi");
  std::optional<Json> v = tape_value(t.view());
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ(*v, Json::array({"a\xC3\xA9", "\xF0\x9F\x98\x80x", "abcdefghi"}));
}

TEST(NodeTape, RefusesTapesThatDoNotStandForOneValue) {
  struct Case {
    const char* what;
    Tape t;
  };
  const Case cases[] = {
      {"an op missing", tape({op(NodeTape::Array), 2, op(NodeTape::Null)}, {}, "")},
      {"an op left over", tape({op(NodeTape::Null), op(NodeTape::Null)}, {}, "")},
      {"a number missing", tape({op(NodeTape::Number)}, {}, "")},
      {"a number left over", tape({op(NodeTape::Null)}, {1}, "")},
      {"text missing", tape({op(NodeTape::String, 4)}, {}, "abc")},
      {"text left over", tape({op(NodeTape::String, 2)}, {}, "abc")},
      {"an unknown op", tape({6 << NodeTape::kShift | NodeTape::Null}, {}, "")},
      {"a key of no table entry", tape({op(NodeTape::Object, 1), op(NodeTape::Key, 99), op(NodeTape::Null)}, {}, "")},
      // Lone surrogates of two strings that met in the text: one pair there, half of it in each.
      {"a character split between strings",
       tape({op(NodeTape::Array), 2, op(NodeTape::String, 1), op(NodeTape::String, 1)}, {}, "\xF0\x9F\x98\x80")},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(tape_value(c.t.view()).has_value()) << c.what;
    LintNode n;
    EXPECT_FALSE(read_plain_lint_node(c.t.view(), n)) << c.what;
  }
}

// A list claims its length; what is made for it is bounded by what the tape holds.
TEST(NodeTape, AClaimedLengthBeyondTheTapeIsRefusedWithoutReservingIt) {
  constexpr std::uint32_t kClaimed = std::numeric_limits<std::uint32_t>::max();
  EXPECT_FALSE(tape_value(tape({op(NodeTape::Array), kClaimed, op(NodeTape::Null)}, {}, "").view()).has_value());
  const Tape list = tape({op(NodeTape::Object, 3), op(NodeTape::Key, 0), op(NodeTape::String, 1), op(NodeTape::Key, 1),
                          op(NodeTape::Array), 2, op(NodeTape::Number), op(NodeTape::Number), op(NodeTape::Key, 7),
                          op(NodeTape::Object, 1), op(NodeTape::String, 1), op(NodeTape::Array), kClaimed,
                          op(NodeTape::Array), 2, op(NodeTape::String, 1), op(NodeTape::Array), 2, op(NodeTape::Number),
                          op(NodeTape::Number)},
                         {0, 1, 0, 1}, "XaY");
  LintNode n;
  EXPECT_FALSE(read_plain_lint_node(list.view(), n));
  EXPECT_FALSE(tape_value(list.view()).has_value());
}

// Two keys that the conversion makes one UTF-8 text (lone surrogates both become U+FFFD) keep the
// last value, as in the conversion's object; children so merged are left to the reader of JSON
// values, which reads only the one kept.
TEST(NodeTape, KeysThatAreOneTextKeepTheLastValue) {
  const std::string k = "\xEF\xBF\xBD";
  // {"kind": "X", "range": [0, 1], member: {k: first, k: second}}
  auto node_with = [&](std::string_view member, const Json& first, const Json& second) {
    Tape t;
    t.ops.push_back(op(NodeTape::Object, 3));
    t.key("kind");
    t.string("X");
    t.key("range");
    t.value(Json::array({0, 1}));
    t.key(member);
    t.ops.push_back(op(NodeTape::Object, 2));
    t.string(k);
    t.value(first);
    t.string(k);
    t.value(second);
    return t;
  };
  const Tape fields = node_with("fields", Json(1), Json(2));
  LintNode n;
  ASSERT_TRUE(read_plain_lint_node(fields.view(), n));
  EXPECT_EQ(n.fields.size(), 1u);
  EXPECT_EQ(n.field_f64(k), 2.0);

  // The first child is no node, and the conversion's object never holds it.
  const Tape children = node_with("children", Json(7), Json::parse(R"(["Y", [2, 3]])"));
  LintNode direct;
  EXPECT_FALSE(read_plain_lint_node(children.view(), direct));
  std::optional<Json> v = tape_value(children.view());
  ASSERT_TRUE(v.has_value());
  Result<LintNode> read = read_lint_node(std::move(*v));
  ASSERT_TRUE(read.ok()) << read.error().to_string();
  ASSERT_NE(read->child(k), nullptr);
  EXPECT_EQ(read->child(k)->kind, "Y");
}

// The node's own keys written as text, not as their ops, still read as those keys.
TEST(NodeTape, KeysWrittenAsTextReadAsTheSameKeys) {
  Tape t = tape({op(NodeTape::Object, 2), op(NodeTape::String, 4), op(NodeTape::String, 10), op(NodeTape::String, 5),
                 op(NodeTape::Array), 2, op(NodeTape::Number), op(NodeTape::Number)},
                {3, 4}, "kindIdentifierrange");
  std::optional<Json> v = tape_value(t.view());
  ASSERT_TRUE(v.has_value());
  Result<LintNode> read = read_lint_node(std::move(*v));
  ASSERT_TRUE(read.ok()) << read.error().to_string();
  EXPECT_EQ(read->kind, "Identifier");
  EXPECT_EQ(read->range, (TextRange{3, 4}));
}

TEST(NodeTape, NumbersBecomeJsonNumbersAsTheConversionMakesThem) {
  struct Case {
    double d;
    Json expected;
  };
  const Case cases[] = {
      {0, Json(0u)},
      {-0.0, Json(0u)},
      {4294967295.0, Json(4294967295u)},
      {4294967296.0, Json(4294967296.0)},
      {-1, Json(-1)},
      {-2147483648.0, Json(std::int64_t{-2147483648})},
      {-2147483649.0, Json(-2147483649.0)},
      {0.5, Json(0.5)},
      {1e21, Json(1e21)},
  };
  for (const Case& c : cases) {
    const Json got = json::from_js_number(c.d);
    EXPECT_EQ(got.type(), c.expected.type()) << c.d;
    EXPECT_EQ(got, c.expected) << c.d;
  }
}

}  // namespace
}  // namespace fenro::lint
