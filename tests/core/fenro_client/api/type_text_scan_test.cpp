/*
 * Checks, row by row, which type texts count as a single generic application spanning the whole
 * text, and which text between its outer angle brackets comes back.
 */
#include "fenro_client/api/type_text_scan.h"

#include <gtest/gtest.h>

namespace fenro {
namespace {

TEST(GenericArgumentText, AcceptsOnlyAFirstAngleClosedByTheFinalOne) {
  struct Case {
    const char* text;
    const char* inner;  // "" when the text is not a generic application
  };
  const Case cases[] = {
      {"Map<string, number>", "string, number"},
      {"  Foo<A>  ", "A"},
      {"Promise<() => void>", "() => void"},
      {"Foo<(x: A) => B, C>", "(x: A) => B, C"},
      {"Foo<'a,b', C>", "'a,b', C"},
      {"Foo<'>', C>", "'>', C"},
      {"Foo<A,>", "A,"},
      {"Outer<Inner<X>, Y>", "Inner<X>, Y"},
      {"Foo<>", ""},
      {"Array<T>[]", ""},
      {"Foo<T> | undefined", ""},
      {"{ a: Foo<T> }", ""},
      {"(Foo<T>)", ""},
      {"A<B> | C<D>", ""},  // never "B> | C<D"
      {"A<B> & C<D>", ""},
      {"Foo<A", ""},
      {"", ""},
      {"string", ""},
  };
  // A refused text and an empty argument list give the same empty result, so `Foo<>` cannot be
  // told from `string` here.
  for (const auto& c : cases) EXPECT_EQ(methods_relations::generic_argument_text(c.text), c.inner) << c.text;
}

}  // namespace
}  // namespace fenro
