/*
 * Pins down how type texts are cut at separators, trimmed, unwrapped and taken apart as generics.
 * The tables fix the rule that a separator counts only outside brackets and quotes, and the
 * Nesting test checks the counters behind that rule one character at a time. Results are mostly
 * views, so the texts must outlive them. Random texts compare the one-scan parenthesis stripping
 * with a slow loop that removes a layer at a time, and very long inputs check that deep nesting is
 * handled.
 */
#include "fenro_core/utils/split.h"

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "alloc_counter.h"
#include "fenro_core/utils/type_text.h"

namespace fenro {
namespace {

using Pieces = std::vector<std::string_view>;

// Copies the views and not the characters, so the result is valid only while the split text lives.
Pieces to_vector(const split::PieceList& list) { return Pieces(list.begin(), list.end()); }

struct SplitCase {
  std::string_view text;
  char32_t first;
  // A second separator that cuts just like the first; kNoSeparator turns it off. With both '|' and
  // '&', "A & B | C" gives three pieces, with '|' alone two.
  char32_t second;
  Pieces expected;
};

TEST(SplitRefs, TopLevelPieces) {
  constexpr char32_t none = split::kNoSeparator;
  const SplitCase cases[] = {
      {"", '|', none, {}},
      {" \t\n ", '|', none, {}},
      {"A | | B", '|', none, {"A", "B"}},
      {"|A|", '|', none, {"A"}},
      {"  A  |  B  ", '|', none, {"A", "B"}},
      {"Foo<A | B> | C", '|', none, {"Foo<A | B>", "C"}},
      {"{ a: A | B } | C", '|', none, {"{ a: A | B }", "C"}},
      {"(A | B)[] | C", '|', none, {"(A | B)[]", "C"}},
      {"[A | B] | C", '|', none, {"[A | B]", "C"}},
      // Quotes: closed only by the same quote character, and a backslash escapes nothing.
      {"'a|b' | c", '|', none, {"'a|b'", "c"}},
      {"'a\\' | b", '|', none, {"'a\\'", "b"}},
      {"\"a'|\" | `b\"|` | c", '|', none, {"\"a'|\"", "`b\"|`", "c"}},
      // The arrow's ">" closes the angle bracket; the final ">" then finds the counter at zero.
      {"Array<() => A | B>", '|', none, {"Array<() => A", "B>"}},
      // A top-level arrow owns the rest of the text: a function type is one piece, its return
      // type's union included; only a comma ends the return type.
      {"() => string | null | undefined", '|', none, {"() => string | null | undefined"}},
      {"(x: A) => B & C | null", '|', '&', {"(x: A) => B & C | null"}},
      {"<T>(x: T) => T | undefined", '|', none, {"<T>(x: T) => T | undefined"}},
      {"new () => Foo | null", '|', none, {"new () => Foo | null"}},
      {"A | (x: B) => C | D", '|', none, {"A", "(x: B) => C | D"}},
      {"(() => A) | null", '|', none, {"(() => A)", "null"}},
      {"Foo<() => A> | null", '|', none, {"Foo<() => A>", "null"}},
      {"'=>' | null", '|', none, {"'=>'", "null"}},
      {"() => A | B, C, (d: D) => E | F", ',', none, {"() => A | B", "C", "(d: D) => E | F"}},
      // A stray closer is absorbed; an unclosed opener hides every later separator.
      {"A> | B", '|', none, {"A>", "B"}},
      {"A) | B] | C} | D", '|', none, {"A)", "B]", "C}", "D"}},
      {"Foo<A | B", '|', none, {"Foo<A | B"}},
      {"A & B | C", '|', '&', {"A", "B", "C"}},
      {"A & B | C", '|', none, {"A & B", "C"}},
      {"A & B | C", '&', none, {"A", "B | C"}},
      {"A, B<C, D>, [E, F], { g: G, h: H }, (I, J) => K", ',', none,
       {"A", "B<C, D>", "[E, F]", "{ g: G, h: H }", "(I, J) => K"}},
      {"a | b | c | d | e | f", '|', none, {"a", "b", "c", "d", "e", "f"}},
  };
  for (const SplitCase& c : cases) {
    EXPECT_EQ(to_vector(split::split_refs(c.text, c.first, c.second)), c.expected) << c.text;
  }
}

TEST(SplitRefs, PiecesAreViewsIntoTheText) {
  std::string text = "A | B";
  split::PieceList pieces = split::split_refs(text, '|');
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_EQ(pieces[0].data(), text.data());
  // In "A | B" the second piece starts after the letter, a blank, the bar and a blank, so at byte
  // 4. A copied piece would have some other address.
  EXPECT_EQ(pieces[1].data(), text.data() + 4);
}

// Blanks must be matched as whole UTF-8 sequences. U+00A0 is C2 A0, so a lone A0 byte after "x" is
// no blank and has to stay.
TEST(SplitRefs, TrimsUnicodeWhiteSpaceAndCountsBytes) {
  // U+00A0, U+3000, U+2028, U+0085, U+1680, U+205F around ASCII and non-ASCII pieces.
  std::string text = "\u00A0A\u3000|\u2028\u00e9t\u00e9\u0085|\u1680\u205F\U0001F600 |\u200B";
  EXPECT_EQ(to_vector(split::split_refs(text, '|')),
            (Pieces{"A", "\u00e9t\u00e9", "\U0001F600", "\u200B"}));  // U+200B is not White_Space
  EXPECT_EQ(split::trim("\u2000\u200Ax\u202F\u3000"), "x");
  EXPECT_EQ(split::trim("\u00A0\u00A0"), "");
  // Bytes that merely look like the end of a blank are kept.
  EXPECT_EQ(split::trim("x\xA0"), "x\xA0");
}

// Two of the three arrows split; the one inside the angle brackets is nested. In the second text
// U+00E9 is C3 A9 and the separator U+00A9 is C2 A9, so comparing only the last byte would cut a
// character in half.
TEST(SplitRefs, NonAsciiSeparator) {
  EXPECT_EQ(to_vector(split::split_refs("A \u2192 B<\u2192> \u2192 C", U'\u2192')), (Pieces{"A", "B<\u2192>", "C"}));
  // The separator's last byte inside another character is no split point.
  EXPECT_EQ(to_vector(split::split_refs("a\u00e9b", U'\u00a9')), (Pieces{"a\u00e9b"}));
}

TEST(SplitRefs, FourPiecesStayInlineAndMoreAreAllKept) {
  std::string four = "A | B<C> | 'd' | E";
  std::string six = "A | B | C | D | E | F";
  split::PieceList pieces;
  // The text and the list exist before counting starts, so the zero covers just the split and the
  // assignment to pieces.
  EXPECT_EQ(testing::allocations_during([&] { pieces = split::split_refs(four, '|'); }), 0);
  EXPECT_TRUE(pieces.is_inline());
  EXPECT_EQ(pieces.size(), 4u);
  // Two pieces more than fit inline move the list to other storage. Reusing the same list also
  // shows that its four old pieces are replaced and not added to.
  pieces = split::split_refs(six, '|');
  EXPECT_FALSE(pieces.is_inline());
  EXPECT_EQ(to_vector(pieces), (Pieces{"A", "B", "C", "D", "E", "F"}));
}

TEST(Nesting, StepRule) {
  Nesting n;
  // Closers come first, while every counter is zero. A counter that went below zero would swallow
  // the next opener, and a later separator would wrongly look top-level.
  for (char c : std::string_view(")]>}")) n.step(static_cast<char32_t>(c));
  EXPECT_TRUE(n.at_top_level()) << "counters never go below zero";
  for (char c : std::string_view("(<[{")) n.step(static_cast<char32_t>(c));
  EXPECT_EQ(n.paren + n.angle + n.square + n.brace, 4u);
  n.step('"');
  // The double quote is open here, so this parenthesis leaves the count at 1, and the single quote
  // after it neither closes nor replaces the open quote.
  n.step(')');
  n.step('\'');
  EXPECT_EQ(n.quote, U'"');
  EXPECT_EQ(n.paren, 1u) << "brackets inside a quote are not counted";
  n.step('"');
  EXPECT_EQ(n.quote, Nesting::kNoQuote);
  // The closers do not mirror the order of the openers, yet all counters return to zero: each
  // bracket kind is counted on its own, with no check that pairs nest properly.
  for (char c : std::string_view(")]>}")) n.step(static_cast<char32_t>(c));
  EXPECT_TRUE(n.at_top_level());
}

// True only when the last character closes the opener at the start, so "(A)(B)" fails although
// both ends fit. Only the given pair and quotes matter: "([)" passes with its square bracket still
// open, while the open quote in "("a)" hides the closer.
TEST(IsWrappedBy, Cases) {
  struct Case {
    std::string_view text;
    bool expected;
  };
  const Case cases[] = {
      {"(A | B)", true}, {"(A) | (B)", false}, {"(')')", true}, {"(A)(B)", false}, {"()", true},
      {"(", false},      {"", false},          {"A", false},    {"((A))", true},   {"(A))", false},
      {"((A)", false},   {"(`(`)", true},      {"([)", true},   {"(\"a)", false},
  };
  for (const Case& c : cases) EXPECT_EQ(split::is_wrapped_by(c.text, '(', ')'), c.expected) << c.text;
  EXPECT_TRUE(split::is_wrapped_by("[A, [B]]", '[', ']'));
  EXPECT_FALSE(split::is_wrapped_by("[A][B]", '[', ']'));
}

// A layer goes only if its two parentheses belong together. "((A) | (B))" loses one layer and
// stops at "(A) | (B)", whose ends are not a pair. With one parenthesis too many, as in "(((A))",
// nothing is stripped at all.
TEST(StripWrappingParens, Cases) {
  struct Case {
    std::string_view text;
    std::string_view expected;
  };
  const Case cases[] = {
      {"((A | B))", "A | B"},  {"( (A) )", "A"},           {"(A) | (B)", "(A) | (B)"}, {"()", ""},
      {"  (  )  ", ""},        {"(())", ""},               {"((A) | (B))", "(A) | (B)"}, {"(A)(B)", "(A)(B)"},
      {"(((A))", "(((A))"},      {"((A)))", "((A)))"},       {"(')')", "')'"},           {"('(' | B)", "'(' | B"},
      {"(\u00A0(A)\u3000)", "A"}, {"((A) )", "A"},         {"( (A)(B) )", "(A)(B)"},   {"string", "string"},
  };
  for (const Case& c : cases) EXPECT_EQ(split::strip_wrapping_parens(c.text), c.expected) << c.text;
}

// Stripping one layer at a time, as the rule reads; the real function does it in one scan.
std::string_view strip_one_layer_at_a_time(std::string_view text) {
  // Trimming comes first because a leading blank would hide the parenthesis from is_wrapped_by,
  // and it is repeated after each layer for the same reason: "( (A) )" becomes " (A) ", then
  // "(A)", then "A".
  text = split::trim(text);
  while (!text.empty() && split::is_wrapped_by(text, '(', ')')) text = split::trim(text.substr(1, text.size() - 2));
  return text;
}

TEST(StripWrappingParens, AgreesWithLayerByLayerStripping) {
  // The fixed seed makes a failing text come back on the next run.
  std::mt19937 rng(12345);
  // Eight of the 14 characters are parentheses, so many random texts are wrapped or nearly so; the
  // quotes and blanks hit the cases where a parenthesis does not count or is not at the end.
  const std::string_view alphabet = "(((()))) \t'\"A|";
  for (int round = 0; round < 200000; ++round) {
    std::string text;
    std::size_t len = rng() % 12;
    for (std::size_t i = 0; i < len; ++i) text.push_back(alphabet[rng() % alphabet.size()]);
    ASSERT_EQ(split::strip_wrapping_parens(text), strip_one_layer_at_a_time(text)) << "[" << text << "]";
  }
}

TEST(StripWrappingParens, DeepParenthesesInLinearTime) {
  // Stripping layer by layer would rescan the rest for each of the 100000 layers, about 10^10
  // steps in all, so a return to that method shows up as a very slow test.
  const std::size_t depth = 100000;
  std::string text = std::string(depth, '(') + "A" + std::string(depth, ')');
  EXPECT_EQ(split::strip_wrapping_parens(text), "A");
  // With the last closer gone the first parenthesis has no partner, so no layer may be removed and
  // only the new blank is trimmed.
  text.back() = ' ';
  EXPECT_EQ(split::strip_wrapping_parens(text), split::trim(text));
}

// The name is what stands before the first "<", trimmed, and must not be blank; the arguments are
// what lies between it and the final ">". "Foo<>" still matches, with empty arguments.
TEST(SplitGeneric, Cases) {
  struct Case {
    std::string_view text;
    bool matches;
    std::string_view name;
    std::string_view arguments;
  };
  const Case cases[] = {
      {"Map<K, V>", true, "Map", "K, V"},
      {"Foo<>", true, "Foo", ""},
      {"<T>() => T", false, "", ""},
      {"Foo<A>[]", false, "", ""},
      // The first "<" must be closed by the last character.
      {"A<B>.C<D>", false, "", ""},
      {"T extends Map<any, string> ? 1 : Set<T>", false, "", ""},
      {"Foo<() => void>", false, "", ""},  // the arrow's ">" closes the "<"
      // A function type whose return type is generic.
      {"() => Promise<T>", false, "", ""},
      {"(x: A<B>) => C<D>", false, "", ""},
      {"Foo <A>", true, "Foo", "A"},
      {"Promise<Array<string>>", true, "Promise", "Array<string>"},
      {"Foo<A", false, "", ""},
      {"{ a: B<C> }", false, "", ""},
      {"'x'<A>", true, "'x'", "A"},  // the quote is closed before the "<"
      {"'<'", false, "", ""},
      {" <A>", false, "", ""},
  };
  for (const Case& c : cases) {
    auto got = split::split_generic(c.text);
    ASSERT_EQ(got.has_value(), c.matches) << c.text;
    if (got) {
      EXPECT_EQ(got->first, c.name) << c.text;
      EXPECT_EQ(got->second, c.arguments) << c.text;
    }
  }
}

TEST(SplitTopLevelTypeText, OwnedPieces) {
  EXPECT_EQ(type_text::split_top_level_type_text("A, B<C, D>, [E, F]", ','),
            (std::vector<std::string>{"A", "B<C, D>", "[E, F]"}));
  // A blank text gives an empty list, not a list holding one empty string.
  EXPECT_EQ(type_text::split_top_level_type_text("  ", ','), std::vector<std::string>{});
  EXPECT_EQ(type_text::split_top_level_type_text("A | B", ','), std::vector<std::string>{"A | B"});
}

TEST(SplitRefs, HundredThousandOpenBrackets) {
  // None of the brackets is closed, so the bar stays nested and the whole text is one piece. The
  // depth would strain the stack if each bracket cost a call.
  std::string text(100000, '[');
  text += " | x";
  EXPECT_EQ(split::split_refs(text, '|').size(), 1u);
}

}  // namespace
}  // namespace fenro
