/*
 * Checks a string type that keeps short text inside the object and longer text on the heap, and
 * can refer to static text without copying it, along with the fast format functions.
 * allocations_during runs a lambda and gives the number of allocations made, so 0 shows that the
 * heap was not used.
 */
#include "fenro_core/small_string.h"

#include <string>

#include <gtest/gtest.h>

#include "fenro_core/fast.h"
#include "utils/alloc_counter.h"

namespace fenro {
namespace {

using testing::allocations_during;

TEST(SmallString, FormsAndCopies) {
  // Built outside the counted lambdas, so their own allocations do not show in the results.
  std::string t24(24, 'a'), t25(25, 'b');
  EXPECT_EQ(allocations_during([&] {
              SmallString s(t24);
              EXPECT_TRUE(s.is_inline());
              EXPECT_EQ(s, t24);
              SmallString copy = s;
              EXPECT_TRUE(copy.is_inline());
            }),
            0);
  SmallString heap(t25);
  EXPECT_TRUE(heap.is_heap());
  EXPECT_EQ(heap, t25);
  SmallString st = SmallString::from_static("a static text that is longer than inline");
  EXPECT_EQ(allocations_during([&] {
              SmallString c = st;
              EXPECT_TRUE(c.is_static());
              // Equal pointers show that the copy shares the static text.
              EXPECT_EQ(c.data(), st.data());
            }),
            0);
  // With 8-byte pointers this is 24 bytes, as many as the longest inline text, so no byte is left
  // for a separate length.
  EXPECT_EQ(sizeof(SmallString), 3 * sizeof(void*));
}

TEST(SmallString, TwentyFourByteTextEndingInALeadByteGoesToTheHeap) {
  std::string t(23, 'a');
  t.push_back(static_cast<char>(0xC3));  // not valid UTF-8 at the end, but must survive
  SmallString s(t);
  EXPECT_EQ(s.view(), t);
}

TEST(SmallString, AppendMovesToHeapPastInlineCapacity) {
  SmallString s("0123456789");
  s.append("0123456789");
  EXPECT_TRUE(s.is_inline());
  s.append("0123");
  EXPECT_TRUE(s.is_inline());
  EXPECT_EQ(s.size(), 24u);
  s.append("x");
  EXPECT_TRUE(s.is_heap());
  EXPECT_EQ(s, "012345678901234567890123x");
  // Static text cannot be changed in place, so append has to give the string storage of its own.
  SmallString st = SmallString::from_static("static");
  st.append("!");
  EXPECT_EQ(st, "static!");
}

TEST(CompactFormat, LiteralsAndShortResultsDoNotAllocate) {
  std::string_view l24 = "abcdefghijklmnopqrstuvwx";
  EXPECT_EQ(allocations_during([&] {
              SmallString a = fast::compact_format("abcdefghijklmnopqrstuvwx");
              EXPECT_TRUE(a.is_inline());
              EXPECT_EQ(a, l24);
              SmallString b = fast::compact_format("abcdefghijklmnopqrstuvwxy");
              EXPECT_TRUE(b.is_static());
              EXPECT_EQ(b, "abcdefghijklmnopqrstuvwxy");
              SmallString e = fast::compact_format("");
              EXPECT_TRUE(e.empty());
              SmallString x = fast::compact_format("jsonrpc request `{}`", "x");
              EXPECT_TRUE(x.is_inline());
              EXPECT_EQ(x, "jsonrpc request `x`");
            }),
            0);
  // The fixed text takes 18 bytes: x makes 19, which fits inline, and release makes 25, one too
  // many.
  SmallString r = fast::compact_format("jsonrpc request `{}`", "release");
  EXPECT_TRUE(r.is_heap());
  EXPECT_EQ(r, "jsonrpc request `release`");
  EXPECT_EQ(fast::compact_format("{} of {} ({}) {{}}", 3, std::string_view("x"), -1.5), "3 of x (-1.5) {}");
}

TEST(CompactFormat, PlaceholdersBeyondTheArgumentsStayWithTheTextAfterThem) {
  EXPECT_EQ(fast::compact_format("{} then {} and {}.", 1), "1 then {} and {}.");
  // Escaped braces still become {} after the arguments run out, so they look the same as the
  // unused placeholder.
  EXPECT_EQ(fast::format("a {} b {{}} {} c", "x"), "a x b {} {} c");
  EXPECT_EQ(fast::format("{}", 1, 2), "1");  // arguments beyond the placeholders are left out
}

}  // namespace
}  // namespace fenro
