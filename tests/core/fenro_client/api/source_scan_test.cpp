/*
 * Runs the source text scanners through one table of small inputs. Each case is a lambda that
 * calls a scanner and turns its answer into text with a show overload, and the loop at the end
 * compares that text with the expected one. Positions and ranges are in bytes, except where a case
 * deals with UTF-16 units. The helpers code_positions and identifier_starts condense several calls
 * into one string, so that a whole walk or a set of character classes also fits a single row.
 */
#include "fenro_client/api/source_scan.h"

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "fenro_client/api/xid_tables.h"

namespace fenro::api_client {
namespace {

// Answers written as text, so that every scanner fits one table.
std::string show(std::optional<std::size_t> pos) { return pos ? std::to_string(*pos) : "none"; }
// Writes a range as half-open, such as [0,6), or none when there is no answer. An empty range at 6
// is [6,6), so it stays distinct from none.
std::string show(std::optional<ByteRange> r) {
  if (!r) return "none";
  std::string out = "[";
  out += std::to_string(r->start);
  out += ',';
  out += std::to_string(r->end);
  out += ')';
  return out;
}
// Ranges follow each other without a separator, as their brackets already delimit them. An empty
// list gives an empty text, not none.
std::string show(const std::vector<ByteRange>& ranges) {
  std::string out;
  for (const ByteRange& r : ranges) out += show(std::optional<ByteRange>(r));
  return out;
}
std::string show(const std::vector<std::uint32_t>& list) {
  std::string out;
  for (std::uint32_t u : list) {
    if (!out.empty()) out += ',';
    out += std::to_string(u);
  }
  return out;
}
// The angle brackets make blanks at the edges of an entry and empty entries visible.
std::string show(const std::vector<std::string>& list) {
  std::string out;
  for (const std::string& s : list) {
    out += '<';
    out += s;
    out += '>';
  }
  return out;
}
// Chosen for a plain integer too, because the built-in conversion to bool beats the conversion to
// std::optional. A scanner that returns a bare std::size_t therefore needs its answer wrapped, as
// the skip_whitespace case does; otherwise its row would read true or false.
std::string show(bool b) { return b ? "true" : "false"; }

// The positions of the code characters of a text, as a fresh scanner walks it.
std::string code_positions(std::string_view text) {
  SourceScanner scanner;
  std::string out;
  for (std::size_t p = 0; p < text.size();) {
    // A result beyond p means that a string, template or comment was passed over; p itself means a
    // code character, which is recorded before moving on by one. Blanks count as code: in "a\"b" x
    // the literal covers 0 to 5, and the blank at 6 and the x at 7 are listed.
    std::size_t q = scanner.skip(text, p);
    if (q > p) {
      p = q;
      continue;
    }
    if (!out.empty()) out += ',';
    out += std::to_string(p);
    ++p;
  }
  return out;
}

// Gives one character per question, S for a start, P for a part and - for no. The order of the
// lines is the order of the expected string S-P-P-SP--P-, so a new question also needs its
// character there at the same place.
std::string identifier_starts(std::string_view text) {
  std::string out;
  out += is_identifier_start(U'\u00E9') ? "S" : "-";    // é
  out += is_identifier_start(U'\u0301') ? "S" : "-";    // combining acute accent
  out += is_identifier_part(U'\u0301') ? "P" : "-";
  out += is_identifier_start(U'\U0001F600') ? "S" : "-";  // 😀
  out += is_identifier_part(U'\u200D') ? "P" : "-";
  out += is_identifier_start(U'\u200D') ? "S" : "-";
  out += is_identifier_start(U'\U0001D4B3') ? "S" : "-";  // 𝒳 (mathematical script X)
  out += is_identifier_part(U'\u0663') ? "P" : "-";     // Arabic-Indic digit three
  out += is_identifier_start(U'\u0663') ? "S" : "-";
  out += is_identifier_start(U'\u00B7') ? "S" : "-";    // middle dot: continue only
  out += is_identifier_part(U'\u00B7') ? "P" : "-";
  out += is_identifier_start(U'\u2E2F') ? "S" : "-";    // vertical tilde: not XID_Start
  (void)text;
  return out;
}

TEST(SourceScanners, AnswerEveryCaseOfTheirTable) {
  // The literal is split because b would otherwise be read as another digit of the hex escape. The
  // emoji covers bytes 1 to 4 and units 1 and 2, so b is byte 5 but unit 3. Unit 2 lies between
  // the surrogates and has no byte position.
  const std::string a_emoji_b = "a\xF0\x9F\x98\x80" "b";  // "a😀b": 6 bytes, 4 UTF-16 units
  const std::string two_classes = "class A {}\nclass B { m() { return 1; } }";
  // A position inside the second class, whose name is at byte 17. Getting 6 instead would mean
  // that the first class had been taken although a later one precedes the position.
  const std::size_t in_m = two_classes.find("return");
  struct Case {
    const char* what;
    // Some lambdas capture the texts above by reference. They are called only within this test,
    // while those locals still exist.
    std::function<std::string()> answer;
    std::string expected;
  };
  // An angle bracket directly after = belongs to an arrow and closes nothing: in f<T = () =>
  // void>(x) the one at 10 is passed over and the one at 16 matches. Splitting depends on this
  // too, as X<() => void, Y>, Z would otherwise break at its inner comma. Pieces keep their
  // surrounding blanks, so the second piece of the first split starts at 2, on the blank. A closer
  // without an opener leaves the depth at zero, which lets the comma in )], a still split.
  const Case cases[] = {
      // Code versus strings and comments.
      {"escaped quote inside a string", [] { return code_positions("\"a\\\"b\" x"); }, "6,7"},
      {"line comment and its line break", [] { return code_positions("// c\nx"); }, "5"},
      {"carriage return ends a line comment", [] { return code_positions("//c\ry"); }, "4"},
      {"template literal whatever ${} holds", [] { return code_positions("`${a}`"); }, ""},
      {"\"/*/\" does not close its comment", [] { return code_positions("/*/ x */y"); }, "8"},
      {"a quote in a regular expression opens a string", [] { return code_positions("x = /'/; y"); }, "0,1,2,3,4"},
      {"apostrophe inside a double-quoted string", [] { return code_positions("\"it's\" z"); }, "6,7"},
      // Angle brackets.
      {"matching_angle_close nested", [] { return show(matching_angle_close("Map<A, B<C>> x", 3)); }, "11"},
      {"matching_angle_close at depth 0", [] { return show(matching_angle_close("(a) => b", 0)); }, "none"},
      {"the arrow's > closes nothing", [] { return show(matching_angle_close("f<T = () => void>(x)", 1)); }, "16"},
      {"arrow inside a nested list", [] { return show(matching_angle_close("<A<() => B>>", 0)); }, "11"},
      {"a > in a string is no closer", [] { return show(matching_angle_close("<'>'>", 0)); }, "4"},
      {"a > after = across a comment closes", [] { return show(matching_angle_close("<T =/**/>", 0)); }, "8"},
      {"unclosed", [] { return show(matching_angle_close("<A<B>", 0)); }, "none"},
      {"inside a character", [] { return show(matching_angle_close("\xC3\xA9<a>", 1)); }, "none"},
      // Top-level pieces.
      {"split at top-level commas", [] { return show(split_top_level_ranges("A, B<C, D>, (e, f) => g")); },
       "[0,1)[2,10)[11,23)"},
      {"split of the empty text", [] { return show(split_top_level_ranges("")); }, "[0,0)"},
      {"split with a trailing comma", [] { return show(split_top_level_ranges("a,")); }, "[0,1)[2,2)"},
      {"no split inside strings", [] { return show(split_top_level_ranges("'a,b', c")); }, "[0,5)[6,8)"},
      {"no split inside comments", [] { return show(split_top_level_ranges("a /*,*/ b")); }, "[0,9)"},
      {"an arrow keeps its list open", [] { return show(split_top_level_ranges("X<() => void, Y>, Z")); },
       "[0,16)[17,19)"},
      {"unmatched closers stay at zero", [] { return show(split_top_level_ranges(")], a")); }, "[0,2)[3,5)"},
      {"first = at top level", [] { return show(first_top_level_index_of_any("T extends Record<string, number> = {}", "=")); },
       "33"},
      {"first : or = at top level", [] { return show(first_top_level_index_of_any("x: Map<K, V> = y", ":=")); }, "1"},
      {"no target outside brackets", [] { return show(first_top_level_index_of_any("(a = 1)", "=")); }, "none"},
      {"targets in strings are passed over", [] { return show(first_top_level_index_of_any("'=' = 2", "=")); }, "4"},
      {"first top-level <", [] { return show(first_top_level_opening_angle("(x: Array<T>) => Foo<U>")); }, "20"},
      {"no top-level <", [] { return show(first_top_level_opening_angle("{ a: B<C> }")); }, "none"},
      {"first top-level (", [] { return show(first_top_level_opening_paren("f<T = (a: A) => B>(x)")); }, "18"},
      // Classes.
      {"class_name_before in a later class", [&] { return show(class_name_before(two_classes, in_m)); }, "17"},
      {"class in a comment is not seen", [] { return show(class_name_before("/* class C */ x", 14)); }, "none"},
      {"right after the keyword", [] { return show(class_name_before("class", 5)); }, "none"},
      {"anonymous class takes the next word", [] { return show(class_name_before("class extends Base {", 20)); },
       "6"},
      {"class_name_before at 0", [] { return show(class_name_before("class A", 0)); }, "none"},
      {"a later class without a name clears", [] { return show(class_name_before("class A {} x = class {", 22)); },
       "none"},
      {"subclass is not the keyword", [] { return show(class_name_before("subclass X {", 12)); }, "none"},
      // Keywords and identifiers.
      {"keyword inside a word", [] { return show(matches_keyword("subclass", "class", 3)); }, "false"},
      {"keyword after a dot", [] { return show(matches_keyword("x.class", "class", 2)); }, "true"},
      {"keyword before $", [] { return show(matches_keyword("class$", "class", 0)); }, "false"},
      {"keyword before é", [] { return show(matches_keyword("as\xC3\xA9", "as", 0)); }, "false"},
      {"keyword after é", [] { return show(matches_keyword("\xC3\xA9" "as", "as", 2)); }, "false"},
      {"keyword past the end", [] { return show(matches_keyword("a", "as", 0)); }, "false"},
      {"identifier with $ _ and digits", [] { return show(read_identifier("$foo_1 bar", 0)); }, "[0,6)"},
      {"no identifier at a digit", [] { return show(read_identifier("1abc", 0)); }, "none"},
      {"zero width joiner continues", [] { return show(read_identifier("a\xE2\x80\x8D" "b c", 0)); }, "[0,5)"},
      {"non-ASCII letters", [] { return show(read_identifier("\xC3\xA9t\xC3\xA9 x", 0)); }, "[0,5)"},
      {"ideographs", [] { return show(read_identifier("\xE6\x97\xA5\xE6\x9C\xAC", 0)); }, "[0,6)"},
      {"an emoji ends an identifier", [&] { return show(read_identifier(a_emoji_b, 0)); }, "[0,1)"},
      {"a supplementary letter", [] { return show(read_identifier("\xF0\x9D\x92\xB3y", 0)); }, "[0,5)"},
      {"a combining mark cannot start", [] { return show(read_identifier("\xCC\x81x", 0)); }, "none"},
      {"a combining mark continues", [] { return show(read_identifier("x\xCC\x81", 0)); }, "[0,3)"},
      {"inside a character", [] { return show(read_identifier("\xC3\xA9", 1)); }, "none"},
      {"character classes", [] { return identifier_starts(""); }, "S-P-P-SP--P-"},
      {"first identifier after <", [] { return show(first_identifier_after("<T>", 0)); }, "1"},
      {"first identifier after a digit", [] { return show(first_identifier_after("1abc", 0)); }, "1"},
      {"none after blanks", [] { return show(first_identifier_after(" \t ", 0)); }, "none"},
      {"white space beyond ASCII", [] { return show(std::optional<std::size_t>(skip_whitespace("\xC2\xA0\xE3\x80\x80x", 0))); }, "5"},
      {"member name after modifiers and #", [] { return show(first_member_name_range("  private static readonly #count = 0")); },
       "[27,32)"},
      {"get is a name", [] { return show(first_member_name_range("get size() {}")); }, "[0,3)"},
      {"a generator has no name here", [] { return show(first_member_name_range("*gen() {}")); }, "none"},
      {"a computed name has none", [] { return show(first_member_name_range("[key]: string")); }, "none"},
      {"only modifiers", [] { return show(first_member_name_range("static ")); }, "none"},
      // Texts and UTF-16 positions.
      {"utf16 range around a pair", [&] { return show(utf16_byte_range(a_emoji_b, 1, 3)); }, "[1,5)"},
      {"utf16 start inside a pair", [&] { return show(utf16_byte_range(a_emoji_b, 2, 3)); }, "none"},
      {"utf16 range at the end", [&] { return show(utf16_byte_range(a_emoji_b, 4, 4)); }, "[6,6)"},
      {"utf16 end past the text", [&] { return show(utf16_byte_range(a_emoji_b, 1, 5)); }, "none"},
      {"utf16 inverted range", [&] { return show(utf16_byte_range(a_emoji_b, 3, 1)); }, "none"},
      {"utf16 over a long ASCII run", [] { return show(utf16_byte_range(std::string(20, 'x') + "\xC3\xA9" "y", 17, 22)); },
       "[17,23)"},
      {"utf16 position after the pair", [&] {
         std::vector<std::uint32_t> list;
         // Byte 5 is unit 3. The later calls add nothing for byte 2, inside the emoji, for the
         // repeated 5, for 7, past the end, and for nullopt. Byte 0 goes in last and stays last,
         // so the list keeps the order of insertion and is not sorted.
         push_utf16_position(list, a_emoji_b, 5);
         push_utf16_position(list, a_emoji_b, 2);
         push_utf16_position(list, a_emoji_b, 5);
         push_utf16_position(list, a_emoji_b, 7);
         push_utf16_position(list, a_emoji_b, std::nullopt);
         push_utf16_position(list, a_emoji_b, 0);
         return show(list);
       },
       "3,0"},
      {"normalize removes all white space", [] { return normalize_type_text(" { a: string;\n b: number } "); },
       "{a:string;b:number}"},
      {"normalize beyond ASCII", [] { return normalize_type_text("a\xC2\xA0" "b\xE2\x80\xA8" "c"); }, "abc"},
      {"push_unique_text", [] {
         std::vector<std::string> list = {"x"};
         // Entries are trimmed before they are compared: this one equals the x already there, the
         // blank one is dropped, and the last loses an ideographic space, which is white space
         // beyond ASCII.
         push_unique_text(list, "  x ");
         push_unique_text(list, "   ");
         push_unique_text(list, " y\xE3\x80\x80");
         return show(list);
       },
       "<x><y>"},
      {"unicode version of the tables", [] { return std::string(xid_unicode_version()); }, "15.0.0"},
  };
  // EXPECT_EQ does not stop the loop, so one run reports every failing row, each under its own
  // description.
  for (const Case& c : cases) EXPECT_EQ(c.answer(), c.expected) << c.what;
}

}  // namespace
}  // namespace fenro::api_client
