/*
 * Checks the in-memory documents that are edited through LSP changes: path and URI checks, the
 * mapping from line and UTF-16 character to byte offset, the applying of change lists, and the
 * JSON forms of changes. Offsets are tested first with fixed cases, then against reference_offset,
 * a plain walk that serves as the model for random texts and for long chains of edits. The edit
 * tests build on this by following a document's text and version together: a list of changes
 * either succeeds as a whole or leaves both untouched.
 */
#include "fenro_lsp/lsp/virtual_document.h"

#include <algorithm>
#include <limits>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "fenro_core/utf8.h"

namespace fenro::lsp {

// Writes version_ directly, so a test can start just below the maximum instead of making two
// billion edits. It stands outside the unnamed namespace, where it would be a type private to this
// translation unit that no header could name.
struct VirtualDocumentTestPeer {
  static void set_version(VirtualDocument& d, std::int32_t v) { d.version_ = v; }
};

namespace {

using virtual_document::byte_offset;
using virtual_document::normalize_virtual_path;
using virtual_document::uri_reference_error;

std::string error_text(const FenroError& e) { return e.to_string(); }

// ASSERT_TRUE cannot be used here, because it returns without a value and this function has to
// return one.
VirtualDocument doc(std::string_view text) {
  auto r = VirtualDocument::parse_uri("untitled:/a.ts", "typescript", text);
  EXPECT_TRUE(r.ok());
  return std::move(r).value();
}

// The end position is exclusive, so equal positions make a pure insertion. The length becomes the
// event's rangeLength and has no say in what is replaced.
VirtualChange edit(Position a, Position b, std::string text, std::optional<std::uint32_t> length = std::nullopt) {
  return {Range{a, b}, length, std::move(text)};
}
// A change without a range replaces the entire text.
VirtualChange whole(std::string text) { return {std::nullopt, std::nullopt, std::move(text)}; }

// Just a missing leading slash is added. A backslash is no separator, and dot segments and doubled
// slashes stay as they are.
TEST(VirtualDocumentTest, NormalizesPaths) {
  EXPECT_EQ(normalize_virtual_path(""), "/");
  EXPECT_EQ(normalize_virtual_path("x"), "/x");
  EXPECT_EQ(normalize_virtual_path("/x"), "/x");
  EXPECT_EQ(normalize_virtual_path("\\x"), "/\\x");
  EXPECT_EQ(normalize_virtual_path("a/../b//"), "/a/../b//");
}

// The index in an error is the zero-based byte where the problem starts: in "untitled:/a b.ts" the
// space is byte 11. A bad percent escape is reported at its "%", and a bad IP literal at its "[",
// whichever part inside is wrong. Relative references and the empty string are accepted, while raw
// non-ASCII bytes are not.
TEST(VirtualDocumentTest, UriReferences) {
  struct Case {
    const char* uri;
    const char* error;  // nullptr: accepted
  } cases[] = {
      {"untitled:/a.ts", nullptr},
      {"fenro://proj/src/x.ts", nullptr},
      {"fenro:///src/x.ts", nullptr},
      {"fenro://proj/", nullptr},
      {"fenro://user:pw@host:8080/p?q=1&r=/?#frag/?", nullptr},
      {"fenro://127.0.0.1/p", nullptr},
      {"fenro://[::1]/p", nullptr},
      {"fenro://[2001:db8::7]:80/p", nullptr},
      {"fenro://[1:2:3:4:5:6:7:8]/p", nullptr},
      {"fenro://[::ffff:192.0.2.1]/p", nullptr},
      {"fenro://[v7.x:y]/p", nullptr},
      {"file:///a%20b.ts", nullptr},
      {"relative/path.ts", nullptr},
      {"", nullptr},
      {"#only-a-fragment", nullptr},
      {"untitled:/a b.ts", "unexpected character at index 11"},
      {"untitled:/\\a.ts", "unexpected character at index 10"},
      {"fenro://a:b/src/x.ts", "unexpected character at index 10"},  // a port must be digits
      {"fenro://a@b@c/", "unexpected character at index 11"},
      {"fenro://a b/", "unexpected character at index 9"},
      {"untitled:/a%2", "invalid percent-encoded octet at index 11"},
      {"untitled:/a%zz", "invalid percent-encoded octet at index 11"},
      {"fenro://a%g0@host/", "invalid percent-encoded octet at index 9"},
      {"fenro://[::1/p", "invalid IP literal at index 8"},
      {"fenro://[1:2:3:4:5:6:7:8:9]/p", "invalid IP literal at index 8"},
      {"fenro://[::1::2]/p", "invalid IP literal at index 8"},
      {"fenro://[12345::]/p", "invalid IP literal at index 8"},
      {"fenro://x[::1]/p", "unexpected character at index 9"},
      {"a:b#c#d", "unexpected character at index 5"},
      {"1a:b", "unexpected character at index 2"},  // no scheme, so ":" in the first segment
      {"untitled:/\xC3\xA9.ts", "unexpected character at index 10"},
  };
  for (const Case& c : cases) {
    auto e = uri_reference_error(c.uri);
    if (c.error == nullptr) {
      // The message, and with it *e, is evaluated only if the expectation fails, which is when e
      // holds an error.
      EXPECT_FALSE(e.has_value()) << c.uri << ": " << *e;
    } else {
      EXPECT_EQ(e.value_or("accepted"), c.error) << c.uri;
    }
  }
  // parse_uri applies the same check and puts its own prefix before the text.
  auto r = VirtualDocument::parse_uri("untitled:/a b.ts", "typescript", "");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(error_text(r.error()), "protocol error: invalid virtual uri: unexpected character at index 11");
  auto d = doc("x");
  EXPECT_EQ(d.uri(), "untitled:/a.ts");
  EXPECT_EQ(d.language_id(), "typescript");
  EXPECT_EQ(d.version(), 1);
}

// Characters count UTF-16 units while the result counts bytes. U+1F600 takes 4 bytes and 2 units,
// so character 1 falls inside it, 2 gives byte 4, and 3 gives byte 5 after the x. A final line
// feed opens one more, empty line, so "ab\n" accepts 1:0 but not 1:1. A carriage return is an
// ordinary character of its line.
TEST(VirtualDocumentTest, ByteOffsets) {
  const std::string oob = "protocol error: virtual edit is out of bounds";
  const std::string split = "protocol error: virtual edit splits a code point";
  struct Case {
    std::string text;
    std::uint32_t line, character;
    std::string want;  // a number, or the error's display text
  } cases[] = {
      {"", 0, 0, "0"},
      {"", 0, 1, oob},
      {"", 1, 0, oob},
      {"ab\n", 1, 0, "3"},
      {"ab\n", 1, 1, oob},
      {"ab\n", 2, 0, oob},
      {"ab\n", 0, 2, "2"},
      {"ab\n", 0, 3, oob},
      {"a\r\nb", 0, 2, "2"},
      {"a\r\nb", 1, 1, "4"},
      {"\xF0\x9F\x98\x80x", 0, 1, split},
      {"\xF0\x9F\x98\x80x", 0, 2, "4"},
      {"\xF0\x9F\x98\x80x", 0, 3, "5"},
      {"\xF0\x9F\x98\x80x", 0, 4, oob},
      {"\xC3\xA9", 0, 1, "2"},
      {"one\ntwo\nthree", 2, 5, "13"},
      {"one\ntwo\nthree", 1, 0, "4"},
  };
  for (const Case& c : cases) {
    auto r = byte_offset(c.text, c.line, c.character);
    EXPECT_EQ(r.ok() ? std::to_string(*r) : error_text(r.error()), c.want) << c.line << ":" << c.character;
  }
}

// The walk as the format defines it, one character at a time from the start of the text.
std::string reference_offset(std::string_view text, std::uint32_t line, std::uint32_t character) {
  std::size_t off = 0;
  for (std::uint32_t l = 0; l < line; ++l) {
    std::size_t nl = text.find('\n', off);
    if (nl == std::string_view::npos) return "oob";
    // Lines end at the line feed alone, so the next one starts right behind it.
    off = nl + 1;
  }
  if (off == text.size()) return character == 0 ? std::to_string(off) : "oob";
  std::uint64_t count = 0;
  while (off < text.size()) {
    // Tested before the line feed, so that the position just after a line's last character is
    // valid; one further is out of bounds.
    if (count == character) return std::to_string(off);
    if (text[off] == '\n') return "oob";
    utf8::Char c = utf8::decode(text.substr(off));
    count += utf8::utf16_length(c.code_point);
    // A character of two units takes the count from 0 to 2, so a request for 1 is passed without
    // being met, which means it lies inside the character.
    if (count > character) return "split";
    off += c.length;
  }
  // The end of the text is a valid position too, but nothing beyond it is.
  return count == character ? std::to_string(off) : "oob";
}

TEST(VirtualDocumentTest, ByteOffsetsMatchTheCharacterWalk) {
  // A fixed seed makes a failing round repeat on the next run.
  std::mt19937 rng(11);
  const char* pieces[] = {"a", "\n", "\n\n", "\r\n", "\xC3\xA9", "\xF0\x9F\x98\x80", "x" /* a 70-byte run, below */, "\n"};
  std::string long_run(70, 'x');
  for (int round = 0; round < 200; ++round) {
    std::string text;
    std::uniform_int_distribution<int> piece(0, 7), length(0, 400);
    for (int i = 0, n = length(rng); i < n; ++i) {
      int k = piece(rng);
      // Piece 6 stands for the 70-byte run; the "x" in the table just holds its place.
      text += k == 6 ? long_run : std::string(pieces[k]);
    }
    std::uint32_t lines = 0;
    for (char c : text) lines += c == '\n';
    for (std::uint32_t line = 0; line <= lines + 1; line += 1 + line / 8) {
      // 70 and 71 lie at and just past the end of a single long run, and 140 at the end of two in
      // a row.
      for (std::uint32_t character : {0u, 1u, 2u, 3u, 70u, 71u, 140u}) {
        auto r = byte_offset(text, line, character);
        std::string got = r.ok() ? std::to_string(*r)
                          : error_text(r.error()).find("splits") != std::string::npos ? "split" : "oob";
        ASSERT_EQ(got, reference_offset(text, line, character)) << "round " << round << " " << line << ":" << character;
      }
    }
  }
}

// Edits that follow one another, as typing does (each near where the one before it ended, so
// that its position is found from there, forward or back) land where the walk from the text's
// start puts them and fail as it does: in well-formed text, and in text an edit made ill-formed.
TEST(VirtualDocumentTest, EditsNearTheLastOneLandWhereTheWalkFromTheStartDoes) {
  std::mt19937 rng(29);
  const std::vector<std::string> inserts = {"x", "yz", "", "\xC3\xA9", "\xF0\x9F\x98\x80", "\n", "p\nq", "\xFF"};
  // Counts UTF-16 units, the measure that Position::character uses.
  auto units = [](std::string_view s) {
    std::uint32_t n = 0;
    for (std::size_t i = 0; i < s.size();) {
      utf8::Char c = utf8::decode(s.substr(i));
      n += utf8::utf16_length(c.code_point);
      i += c.length;
    }
    return n;
  };
  for (int round = 0; round < 200; ++round) {
    bool ill_formed = round % 4 == 3;  // these rounds may insert a byte that is no UTF-8
    // The literals are split because a hex escape takes in every hex digit that follows: "\x80c"
    // would be read as one escape, and so would "\xA9d".
    std::string expected = "ab\xF0\x9F\x98\x80" "c\n\xC3\xA9" "d\n";
    VirtualDocument d = doc(expected);
    Position at{0, 0};
    for (int step = 0; step < 100; ++step) {
      // "\xFF" is the last insert, so ordinary rounds draw from indexes 0 to 6 and every fourth
      // round from 0 to 7.
      std::uniform_int_distribution<int> delta(-3, 3), pick(0, static_cast<int>(inserts.size()) - (ill_formed ? 1 : 2));
      Position start = at;
      if (rng() % 8 == 0) start.line = start.line + 1 - std::min<std::uint32_t>(start.line, rng() % 3);
      // Computed as a signed number and clamped, since character 1 with a delta of -3 would wrap
      // around as unsigned.
      start.character = static_cast<std::uint32_t>(std::max(0, static_cast<int>(start.character) + delta(rng)));
      Position end{start.line, start.character + static_cast<std::uint32_t>(rng() % 3)};
      const std::string& text = inserts[pick(rng)];
      auto r = d.apply_changes({edit(start, end, text)});
      // Both ends are looked up in the text as it was before this edit.
      std::string a = reference_offset(expected, start.line, start.character);
      std::string b = reference_offset(expected, end.line, end.character);
      // The start's failure takes precedence, matching the order in which the document reports
      // errors.
      std::string refusal = a == "oob" || a == "split" ? a : b == "oob" || b == "split" ? b : "";
      std::string context = "round " + std::to_string(round) + " step " + std::to_string(step);
      if (!refusal.empty()) {
        ASSERT_FALSE(r.ok()) << context;
        EXPECT_NE(error_text(r.error()).find(refusal == "oob" ? "out of bounds" : "splits"), std::string::npos) << context;
        // A refused edit leaves expected and at alone, so the next accepted edit also shows that
        // the refusal changed nothing in the document.
        continue;
      }
      ASSERT_TRUE(r.ok()) << context << ": " << error_text(r.error());
      expected.replace(std::stoul(a), std::stoul(b) - std::stoul(a), text);
      ASSERT_EQ(d.text(), expected) << context;
      // Moves at to the end of the inserted text. Inserting "p\nq" at 2:5 gives 3:1, one line feed
      // further and one unit after it, whereas "yz" gives 2:7.
      std::size_t nl = text.rfind('\n');
      if (nl == std::string::npos) {
        at = {start.line, start.character + units(text)};
      } else {
        at = {start.line + static_cast<std::uint32_t>(std::count(text.begin(), text.end(), '\n')),
              units(std::string_view(text).substr(nl + 1))};
      }
    }
  }
}

TEST(VirtualDocumentTest, AppliesChanges) {
  VirtualDocument d = doc("hello");
  auto r = d.apply_changes({edit({0, 1}, {0, 3}, "EY")});
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(d.text(), "hEYlo");
  EXPECT_EQ(d.version(), 2);
  ASSERT_EQ(r->size(), 1u);
  // The returned event repeats the change as it was given, with the range in positions of the text
  // before the edit.
  EXPECT_EQ((*r)[0], (TextDocumentContentChangeEvent{Range{{0, 1}, {0, 3}}, std::nullopt, "EY"}));
  // Two changes raise the version once; each sees the text the one before it left.
  ASSERT_TRUE(d.apply_changes({edit({0, 0}, {0, 0}, "> "), edit({0, 7}, {0, 7}, "!")}).ok());
  // Character 7 exists only after the first change has made the five characters seven.
  EXPECT_EQ(d.text(), "> hEYlo!");
  EXPECT_EQ(d.version(), 3);
  // rangeLength is carried, never used.
  auto one = d.apply_changes({edit({0, 0}, {0, 1}, "<", 999)});
  ASSERT_TRUE(one.ok());
  EXPECT_EQ(d.text(), "< hEYlo!");
  EXPECT_EQ((*one)[0].range_length, 999u);
  ASSERT_TRUE(d.apply_changes({whole("")}).ok());
  EXPECT_EQ(d.text(), "");
  EXPECT_EQ(d.version(), 5);
  auto none = d.apply_changes({});
  ASSERT_TRUE(none.ok());
  EXPECT_TRUE(none->empty());
  // An empty list succeeds but does not count as an edit, so the version stays at 5.
  EXPECT_EQ(d.version(), 5);
}

// The failing change comes after valid ones in several cases, so their effects have to be
// discarded as well. The emoji case fails only because the second change sees the first one's
// insertion: character 1 then lies between its two units.
TEST(VirtualDocumentTest, AFailingListChangesNothing) {
  struct Case {
    std::vector<VirtualChange> changes;
    std::string error;
  } cases[] = {
      {{edit({0, 0}, {0, 1}, "X"), edit({0, 3}, {0, 1}, "Y"), edit({0, 0}, {0, 0}, "Z")},
       "protocol error: virtual edit has an inverted range"},
      {{whole("a\nb"), edit({1, 0}, {1, 1}, "B"), edit({3, 0}, {3, 0}, "?")}, "protocol error: virtual edit is out of bounds"},
      // Both ends bad: the start's error is the one reported.
      {{edit({0, 9}, {0, 1}, "")}, "protocol error: virtual edit is out of bounds"},
      {{edit({0, 0}, {0, 0}, "\xF0\x9F\x98\x80"), edit({0, 1}, {0, 1}, "x")}, "protocol error: virtual edit splits a code point"},
      // An end on an earlier line than the start.
      {{whole("ab\ncd"), edit({1, 0}, {0, 1}, "")}, "protocol error: virtual edit has an inverted range"},
  };
  for (const Case& c : cases) {
    VirtualDocument d = doc("hello");
    auto r = d.apply_changes(c.changes);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(error_text(r.error()), c.error);
    EXPECT_EQ(d.text(), "hello");
    EXPECT_EQ(d.version(), 1);
    // Still usable afterwards.
    ASSERT_TRUE(d.apply_changes({edit({0, 5}, {0, 5}, "!")}).ok());
    EXPECT_EQ(d.text(), "hello!");
  }
}

// The first change reaches the maximum and the other two stay there and still succeed. Adding 1 to
// the largest signed value would be undefined behaviour.
TEST(VirtualDocumentTest, VersionSaturates) {
  VirtualDocument d = doc("x");
  VirtualDocumentTestPeer::set_version(d, std::numeric_limits<std::int32_t>::max() - 1);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(d.apply_changes({whole("y")}).ok());
  EXPECT_EQ(d.version(), std::numeric_limits<std::int32_t>::max());
}

// Changes, ranges and positions are each read from an object or from an array in field order, and
// the two forms may be mixed. Only text is required in an object; an array needs all three
// elements, with null for an absent range or length.
TEST(VirtualDocumentTest, ChangesAsJson) {
  struct Case {
    const char* json;
    const char* error;  // nullptr: reads
  } cases[] = {
      {R"({"text": "all"})", nullptr},
      {R"([null, null, "all"])", nullptr},
      {R"({"range": {"start": {"line": 0, "character": 0}, "end": [0, 0]}, "rangeLength": 0, "text": "a", "x": 1})", nullptr},
      {R"([[[0, 0], [0, 1]], 1, "a"])", nullptr},
      {R"({})", "missing field `text`"},
      {R"([null, null])", "invalid length 2, expected struct VirtualChange with 3 elements"},
      {R"([null, null, "a", 4])", "invalid length 4, expected fewer elements in array"},
      {R"("a")", "invalid type: string \"a\", expected struct VirtualChange"},
      {R"({"range": {"start": [0], "end": [0, 0]}, "text": ""})", "invalid length 1, expected struct Position with 2 elements"},
      {R"({"rangeLength": -1, "text": ""})", "invalid value: integer `-1`, expected u32"},
  };
  for (const Case& c : cases) {
    auto r = record::from_value<VirtualChange>(Json::parse(c.json));
    if (c.error == nullptr) {
      EXPECT_TRUE(r.ok()) << c.json << ": " << r.error().to_string();
    } else {
      ASSERT_FALSE(r.ok()) << c.json;
      EXPECT_EQ(r.error().to_string(), c.error) << c.json;
    }
  }
  // A single change is not taken as a list of one.
  auto list = record::from_value<std::vector<VirtualChange>>(Json::parse(R"({"text": "a"})"));
  ASSERT_FALSE(list.ok());
  EXPECT_EQ(list.error().to_string(), "invalid type: map, expected a sequence");
  // A rangeLength of 0 is a value and is written, while absent optional members are left out, not
  // written as null.
  EXPECT_EQ(record::to_value(TextDocumentContentChangeEvent{Range{{1, 2}, {3, 4}}, 0, "t"}),
            Json::parse(R"({"range": {"end": {"character": 4, "line": 3}, "start": {"character": 2, "line": 1}},
                            "rangeLength": 0, "text": "t"})"));
  EXPECT_EQ(record::to_value(TextDocumentContentChangeEvent{std::nullopt, std::nullopt, "t"}), Json::parse(R"({"text": "t"})"));
}

}  // namespace
}  // namespace fenro::lsp
