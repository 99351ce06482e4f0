/*
 * Checks how a type's text is split at its top-level `|` and `&`, how one member is sorted into a
 * category, and how lint fixes and suggestions are built. The splitting test goes through
 * `pieces`, which copies the views into strings so that a whole result compares with a list of
 * literals. The fix-builder test at the end shares nothing with the others and reads its texts
 * from `kMessages`.
 */
#include "fenro_core/lint/type_pieces.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fenro_core/lint/fixes.h"

namespace fenro::lint {
namespace {

std::vector<std::string> pieces(std::string_view text) {
  std::vector<std::string> out;
  for (std::string_view p : type_pieces(text)) out.emplace_back(p);
  return out;
}

TEST(TypePieces, TopLevelUnionAndIntersectionMembers) {
  // Four separators, but the two inside `(...)` and `<...>` do not split, which leaves three
  // pieces. Union and intersection split alike, with no grouping by precedence.
  EXPECT_EQ(pieces(" string | (number & {}) & Foo<A | B> "),
            (std::vector<std::string>{"string", "(number & {})", "Foo<A | B>"}));
  EXPECT_EQ(pieces("'a|b' | `c&d`"), (std::vector<std::string>{"'a|b'", "`c&d`"}));
  EXPECT_TRUE(pieces(" \t").empty());
  // The empty members before and after `a` are dropped, not returned as empty pieces.
  EXPECT_EQ(pieces("| a ||"), (std::vector<std::string>{"a"}));
}

TEST(TypePieces, CategoryOfOnePiece) {
  struct Case {
    const char* piece;
    // nullopt means no category was found. It differs from `Unknown`, which is the answer for
    // `never`.
    std::optional<TypeTextKind> want;
  } cases[] = {
      {"string", TypeTextKind::String},
      {"((number))", TypeTextKind::Number},
      {"-1.5e3", TypeTextKind::Number},
      {"10n", TypeTextKind::BigInt},
      {"'x'", TypeTextKind::String},
      {"never", TypeTextKind::Unknown},
      {"(string | null)", TypeTextKind::Nullish},   // a nullish piece inside the parentheses
      {"(RegExp | Foo)", TypeTextKind::RegExp},
      {"(null) | string", std::nullopt},            // not one piece; its own pieces are not stripped
      {"Foo", std::nullopt},
      {"string[]", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(piece_category(c.piece), c.want) << c.piece;
}

TEST(TypePieces, SomePieceIsAWord) {
  EXPECT_TRUE(some_piece_is({"string", " number | undefined "}, "undefined"));
  EXPECT_TRUE(some_piece_is({"{ a: 1 } & null"}, "null"));
  // Only a piece that is the bare word counts: parentheses, type arguments, quotes or a `[]`
  // suffix each prevent the match.
  EXPECT_FALSE(some_piece_is({"(undefined)", "Foo<undefined>", "'undefined'", "undefined[]"}, "undefined"));
  EXPECT_FALSE(some_piece_is({}, "undefined"));
  // Blank text has no pieces, so even the empty word matches nothing.
  EXPECT_FALSE(some_piece_is({" "}, ""));
}

// `fixIt` is listed twice: a lookup takes the first entry, "Fix it.".
constexpr MessageEntry kMessages[] = {{"fixIt", "Fix it."}, {"other", "Other."}, {"fixIt", "Second text."}};

TEST(LintFixBuilders, SuggestionsAndEdits) {
  LintSuggestion from_table = fixes::suggestion_from_table(kMessages, "fixIt", {LintFix::remove(3, 5)});
  EXPECT_EQ(from_table, (LintSuggestion{"fixIt", "Fix it.", {LintFix{{3, 5}, ""}}}));
  // An id the table lacks serves as its own message.
  EXPECT_EQ(fixes::suggestion_from_table(kMessages, "missing", {}).message, "missing");
  EXPECT_EQ(fixes::suggestion("fixIt", "Own text", {}), (LintSuggestion{"fixIt", "Own text", {}}));

  EXPECT_EQ(fixes::wrap({4, 9}, "await (", ")"),
            (std::vector<LintFix>{LintFix{{4, 4}, "await ("}, LintFix{{9, 9}, ")"}}));
  EXPECT_EQ(fixes::wrap({9, 4}, "(", ")")[1].range, (TextRange{9, 9}));  // never before the opening
  EXPECT_EQ(LintFix::remove(TextRange{7, 2}).range, (TextRange{7, 7}));
  EXPECT_EQ(LintFix::replace(TextRange{1, 2}, "x"), (LintFix{{1, 2}, "x"}));
}

}  // namespace
}  // namespace fenro::lint
