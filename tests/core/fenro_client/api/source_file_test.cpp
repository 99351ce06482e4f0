/*
 * Checks that encoded source files decode to the right fields and that malformed bytes are refused
 * with exact messages. EncodedFileWriter assembles a payload, a test overrides an extended word,
 * adds a structured item or patches the finished bytes, and error_of or decoded runs the decoder
 * on the result. build can also fill a Layout with the section starts, from which the tests work
 * out which bytes to patch and which positions a message has to name. A Layout describes only the
 * build that filled it, so it has to be refreshed when the strings or items change.
 */
#include "fenro_client/api/source_file.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "encoded_file_writer.h"

namespace fenro {
namespace {

using testing::Bytes;
using testing::EncodedFileWriter;
using testing::Layout;
namespace mp = testing::mp;

Result<EncodedSourceFile> decode(const Bytes& b) { return EncodedSourceFile::decode(b); }

// The refusal's text without the "protocol error: " of its display, or "" when it decoded.
std::string error_of(const Bytes& b) {
  auto r = decode(b);
  if (r.ok()) return "";
  // The kind is checked here for each refusal, so the tables below need to compare texts only.
  // EXPECT_EQ records a mismatch and carries on, which means the text still reaches the caller's
  // own comparison.
  EXPECT_EQ(r.error().kind(), FenroError::Kind::Protocol);
  return std::string(r.error().text().view());
}

// For bytes that should decode. ADD_FAILURE records the decoder's message without leaving the
// function, and a default-constructed file is returned, so the caller's remaining expectations
// still run.
EncodedSourceFile decoded(const Bytes& b) {
  auto r = decode(b);
  if (!r.ok()) ADD_FAILURE() << r.error().to_string();
  return r.ok() ? std::move(r).value() : EncodedSourceFile{};
}

// A file with every part of a content mapping.
EncodedFileWriter mapped(std::uint8_t version) {
  EncodedFileWriter w = EncodedFileWriter::basic("let x = 1;", "/src/a.vue", "/src/a.vue", version);
  // The add_ calls return the number that the extended word has to hold, so each part is added to
  // the file before its word is set.
  w.set(testing::kExtOriginalText, w.add_string("<script>let x = 1;</script>"));
  w.set(testing::kExtContentMapper, w.add_string("vue-mapper"));
  w.set(testing::kExtVirtualFileName, w.add_string("/src/a.vue.ts"));
  w.set(testing::kExtCanonical, w.add_string("/src/a.vue"));
  // The numbers are virtual start, virtual length, original start, original length, kind and,
  // optionally, features. {20, 5, 30, 5, 1, 7} thus means virtual 20 to 25 and original 30 to 35.
  // The later segment is stored first to make the sorting visible, and the other one leaves out
  // its features to show the default.
  w.set(testing::kExtSpanMap, w.add_structured(mp::segments({{20, 5, 30, 5, 1, 7}, {0, 10, 8, 10, 0}})));
  // A directive stores its original range before its virtual one, the reverse of a segment. The
  // pairs are again start and length: 1, 2 becomes 1 to 3 and 3, 4 becomes 3 to 7. The policy and
  // the unused code follow.
  w.set(testing::kExtDirectives, w.add_structured(mp::directives({{1, 2, 3, 4, 1, 2578}})));
  w.set(testing::kExtSupplemental, w.add_structured(mp::strings({"/src/b.ts", "/src/c.ts"})));
  return w;
}

TEST(EncodedSourceFileTest, DecodesVersionsSevenAndEightAlike) {
  for (std::uint8_t version : {7, 8}) {
    // The cast makes the trace print 7 or 8; a std::uint8_t would be streamed as a character.
    SCOPED_TRACE(int(version));
    EncodedSourceFile plain = decoded(EncodedFileWriter::basic("const a = 1;\n", "/p/a.ts", "/p/a.ts", version).build());
    EXPECT_EQ(plain.protocol_version, version);
    EXPECT_EQ(plain.text, "const a = 1;\n");
    EXPECT_EQ(plain.original_text, plain.text);  // same index: the text twice
    EXPECT_EQ(plain.file_name, "/p/a.ts");
    EXPECT_EQ(plain.path, "/p/a.ts");
    EXPECT_EQ(plain.language_variant, 1u);
    EXPECT_EQ(plain.script_kind, 3u);
    EXPECT_FALSE(plain.content_mapping.has_value());

    EncodedSourceFile f = decoded(mapped(version).build());
    EXPECT_EQ(f.original_text, "<script>let x = 1;</script>");
    ASSERT_TRUE(f.content_mapping.has_value());
    const ContentMapping& m = *f.content_mapping;
    EXPECT_EQ(m.content_mapper, "vue-mapper");
    EXPECT_EQ(m.virtual_file_name, "/src/a.vue.ts");
    EXPECT_EQ(m.canonical_source_file_name, "/src/a.vue");
    // Sorted by virtualStart; the stored order was 20 then 0.
    ASSERT_EQ(m.span_map.size(), 2u);
    // Lengths have turned into ends, 0 + 10 and 8 + 10, and the missing sixth number reads as
    // kAllFeatures.
    EXPECT_EQ(m.span_map.segments()[0], (SpanMapSegment{0, 10, 8, 18, SpanMapKind::Linear, kAllFeatures}));
    EXPECT_EQ(m.span_map.segments()[1], (SpanMapSegment{20, 25, 30, 35, SpanMapKind::Opaque, 7}));
    ASSERT_EQ(m.diagnostic_directives.size(), 1u);
    EXPECT_EQ(m.diagnostic_directives[0], (DiagnosticDirective{{1, 3}, {3, 7}, 1, 2578}));
    EXPECT_EQ(m.supplemental_source_file_names, (std::vector<std::string>{"/src/b.ts", "/src/c.ts"}));
  }
}

// Either a span map or a mapper name is enough for a mapping to exist. String parts that were left
// out read as empty, except for the canonical name: it is an optional and stays unset, so absence
// can be told from an empty name.
TEST(EncodedSourceFileTest, ContentMappingNeedsASpanMapOrAMapperName) {
  EncodedFileWriter only_map = EncodedFileWriter::basic("x");
  only_map.set(testing::kExtSpanMap, only_map.add_structured(mp::segments({{0, 1, 0, 1, 0}})));
  EncodedSourceFile a = decoded(only_map.build());
  ASSERT_TRUE(a.content_mapping);
  EXPECT_EQ(a.content_mapping->content_mapper, "");
  EXPECT_EQ(a.content_mapping->virtual_file_name, "");
  EXPECT_FALSE(a.content_mapping->canonical_source_file_name);

  EncodedFileWriter only_name = EncodedFileWriter::basic("x");
  only_name.set(testing::kExtContentMapper, only_name.add_string("m"));
  EncodedSourceFile b = decoded(only_name.build());
  ASSERT_TRUE(b.content_mapping);
  EXPECT_TRUE(b.content_mapping->span_map.empty());

  // Without either, the other mapping words are never read, even when they hold nonsense.
  EncodedFileWriter neither = EncodedFileWriter::basic("x");
  neither.set(testing::kExtDirectives, 0x12345678).set(testing::kExtVirtualFileName, 0x7FFFFFFF);
  EXPECT_FALSE(decoded(neither.build()).content_mapping);
}

// The header holds five section starts as little-endian words at bytes 24, 28, 32, 36 and 40:
// string offsets, string data, extended data, structured data and nodes. They must not decrease
// and must not pass the end of the payload, though neighbours may be equal.
TEST(EncodedSourceFileTest, HeaderAndSectionRefusals) {
  Layout l;
  Bytes good = EncodedFileWriter::basic("abc").build(&l);
  // Patches a copy, so that the cases stay independent of each other and of the good file.
  auto with_word = [&](std::size_t at, std::uint32_t v) {
    Bytes b = good;
    EncodedFileWriter::patch_le(b, at, v);
    return b;
  };
  Bytes v9 = good;
  // The version is byte 3 of the file. 9 and 6 are the nearest values on either side of the
  // supported range.
  v9[3] = 9;
  Bytes v6 = good;
  v6[3] = 6;
  std::string n = std::to_string(good.size());
  // Builds the tail of the section message: the five starts in file order, then the payload size.
  // Only the first two are parameters, because the case using it moves the string data and leaves
  // the other three as built.
  auto starts = [&](std::uint32_t a, std::uint32_t b) {
    return std::to_string(a) + ", " + std::to_string(b) + ", " + std::to_string(l.extended) + ", " +
           std::to_string(l.structured) + ", " + std::to_string(l.node) + " in " + n + " bytes";
  };
  // A node record takes 28 bytes and the root is the second one, at the node start plus 28.
  // Cutting one byte from the 56 bytes of both records leaves the section starts valid but the
  // root incomplete, so that case gets past the section check and fails at the root.
  struct Case {
    const char* name;
    Bytes bytes;
    std::string error;
  } cases[] = {
      {"empty", {}, "encoded source file is 0 bytes, shorter than the 44 byte header"},
      {"43 bytes", Bytes(good.begin(), good.begin() + 43), "encoded source file is 43 bytes, shorter than the 44 byte header"},
      {"version 9", v9, "unsupported encoded source file protocol version 9 (this build decodes versions 7 through 8)"},
      {"version 6", v6, "unsupported encoded source file protocol version 6 (this build decodes versions 7 through 8)"},
      {"string data before string offsets", with_word(28, 40),
       "encoded source file sections are out of order or out of bounds: " + starts(l.string_offsets, 40)},
      {"node start past the end", with_word(40, static_cast<std::uint32_t>(good.size() + 1)),
       "encoded source file sections are out of order or out of bounds: 44, " + std::to_string(l.string_data) + ", " +
           std::to_string(l.extended) + ", " + std::to_string(l.structured) + ", " + std::to_string(good.size() + 1) +
           " in " + n + " bytes"},
      {"55 bytes of nodes", Bytes(good.begin(), good.end() - 1),
       "encoded source file has no root node record at byte " + std::to_string(l.node + 28)},
  };
  for (const Case& c : cases) EXPECT_EQ(error_of(c.bytes), c.error) << c.name;

  // 44 bytes pass the header check and stop at the root record.
  Bytes header_only(good.begin(), good.begin() + 44);
  // Zeroes all five section starts. The copied ones would point past byte 44 and be refused as out
  // of bounds; zeros are in order, and the root is then looked for at 0 + 28.
  for (std::size_t i = 24; i < 44; ++i) header_only[i] = 0;
  EXPECT_EQ(error_of(header_only), "encoded source file has no root node record at byte 28");
  // Equal section starts are fine: with the string data starting at the offsets, the text's
  // boundaries 0 and 3 now cover the first bytes of the offsets table itself.
  EXPECT_EQ(decoded(with_word(28, l.string_offsets)).text, std::string("\0\0\0", 3));
}

// The top two bits of the root's data word must be 10, and the low 24 bits are the record's offset
// from the start of the extended section. The first three words carry 01, 11 and 00 on top and are
// refused for that alone. The offset 0xFFFFFF passes this check and fails on the bounds of the 76
// byte record. The last word points at the real record with bits 24 to 29 set and decodes.
TEST(EncodedSourceFileTest, RootNodeData) {
  Layout l;
  EncodedFileWriter w = EncodedFileWriter::basic("abc");
  w.build(&l);
  struct Case {
    std::uint32_t word;
    std::string error;
  } cases[] = {
      {0x40000000, "encoded root node does not carry source file extended data (node data 0x40000000)"},
      {0xC0000000, "encoded root node does not carry source file extended data (node data 0xc0000000)"},
      {0x00000abc, "encoded root node does not carry source file extended data (node data 0x00000abc)"},
      // Top bits 10 with every other bit set: offset 0xFFFFFF, bits 24 to 29 ignored.
      {0xBFFFFFFF, "source file extended data at " + std::to_string(l.extended + 0xFFFFFFull) + ".." +
                       std::to_string(l.extended + 0xFFFFFFull + 76) + " is outside the payload"},
      {0xBF000000 | (l.record - l.extended), ""},
  };
  for (const Case& c : cases) {
    EncodedFileWriter x = EncodedFileWriter::basic("abc");
    EXPECT_EQ(error_of(x.node_data(c.word).build()), c.error) << std::hex << c.word;
  }
}

// The record is checked against the payload, not against the end of the extended section. Moving
// the structured start down to the record leaves the extended section empty, and the text is still
// found.
TEST(EncodedSourceFileTest, ExtendedRecordBeyondItsSectionIsRead) {
  Layout l;
  Bytes b = EncodedFileWriter::basic("abc").build(&l);
  // Guards the setup: only if the record opens its section does the patch below put all of it
  // outside.
  ASSERT_EQ(l.record, l.extended);
  EncodedFileWriter::patch_le(b, 36, l.extended);  // the structured section now starts at the record
  EXPECT_EQ(decoded(b).text, "abc");
}

TEST(EncodedSourceFileTest, Strings) {
  // The literal is split because a hex escape takes in every hex digit that follows, and b is one.
  // The text holds a stray byte and a sequence that stops after two bytes; each decodes to a
  // single U+FFFD, which is EF BF BD in UTF-8.
  EncodedFileWriter w = EncodedFileWriter::basic("a\xFF" "b\xE2\x82", "n", "p");
  Layout l;
  Bytes b = w.build(&l);
  EncodedSourceFile f = decoded(b);
  EXPECT_EQ(f.text, "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
  // The path is string 2; an end boundary before its start reads as the empty text.
  EncodedFileWriter::patch_le(b, l.string_offsets + 12, 0);
  EXPECT_EQ(decoded(b).path, "");

  // Overrides one extended word of a small file. It also refreshes l, which then describes the
  // file just built.
  auto with_ext = [&](int word, std::uint32_t v) {
    EncodedFileWriter x = EncodedFileWriter::basic("abc", "n", "p");
    x.set(word, v);
    return x.build(&l);
  };
  // The offset word of a huge index lies beyond the payload; the sum is kept in 64 bits.
  Bytes huge = with_ext(testing::kExtText, 0x40000000);
  // 4 * 0x40000000 is 2 to the power of 32. In 32 bits it would wrap to 0 and the index would
  // quietly read string 0; in 64 bits the position is 4294967340 and is refused.
  EXPECT_EQ(error_of(huge), "encoded source file ends before the 4 bytes at " + std::to_string(44 + 4ull * 0x40000000));
  // An index whose first boundary is the payload's last word: its second one is missing.
  // (Eight bytes of strings keep the payload a whole number of words long.)
  EncodedFileWriter even = EncodedFileWriter::basic("abcdef", "n", "p");
  Bytes tail = even.build(&l);
  ASSERT_EQ((tail.size() - l.string_offsets) % 4, 0u);
  // Solves string_offsets + 4 * index = size - 4 for the index. The division has to be exact,
  // which the assertion before it secures. Replacing a word does not change the file's length, so
  // tail.size() holds for the second build too.
  even.set(testing::kExtFileName, static_cast<std::uint32_t>((tail.size() - 4 - l.string_offsets) / 4));
  EXPECT_EQ(error_of(even.build()), "encoded source file ends before the 4 bytes at " + std::to_string(tail.size()));
  // A boundary past the string data section.
  Bytes past = EncodedFileWriter::basic("abc", "n", "p").build(&l);
  // Boundary 1 is the end of string 0. The message shows the full sum, since string_data +
  // 0xFFFFFFF0 can exceed 32 bits.
  EncodedFileWriter::patch_le(past, l.string_offsets + 4, 0xFFFFFFF0);
  EXPECT_EQ(error_of(past), "string 0 spans " + std::to_string(l.string_data) + ".." +
                                std::to_string(l.string_data + 0xFFFFFFF0ull) + ", outside the string data section");
  // An end at the start of the extended section is inside; one byte further is not.
  Bytes edge = EncodedFileWriter::basic("abc", "n", "p").build(&l);
  // The three strings fill 3 + 1 + 1 = 5 bytes, so an end of 5 is exactly where the extended
  // section begins and 6 is the first value refused. The path's own start is 4, hence string_data
  // + 4 in the message.
  EncodedFileWriter::patch_le(edge, l.string_offsets + 12, l.extended - l.string_data);
  EXPECT_EQ(decoded(edge).path, "p");
  EncodedFileWriter::patch_le(edge, l.string_offsets + 12, l.extended - l.string_data + 1);
  EXPECT_EQ(error_of(edge), "string 2 spans " + std::to_string(l.string_data + 4) + ".." +
                                std::to_string(l.extended + 1) + ", outside the string data section");
}

// One structured item under the span map word.
Bytes with_span_map_item(const Bytes& item) {
  EncodedFileWriter w = EncodedFileWriter::basic("x");
  w.set(testing::kExtSpanMap, w.add_structured(item));
  return w.build();
}
// The mapper name is needed here: without it or a span map the directives word would never be
// read, and a malformed item would decode without an error.
Bytes with_directives_item(const Bytes& item) {
  EncodedFileWriter w = EncodedFileWriter::basic("x");
  w.set(testing::kExtContentMapper, w.add_string("m"));
  w.set(testing::kExtDirectives, w.add_structured(item));
  return w.build();
}
// Needs the mapper name for the same reason as the directives.
Bytes with_names_item(const Bytes& item) {
  EncodedFileWriter w = EncodedFileWriter::basic("x");
  w.set(testing::kExtContentMapper, w.add_string("m"));
  w.set(testing::kExtSupplemental, w.add_structured(item));
  return w.build();
}

// Takes ints so that markers such as 0xDD, numbers and characters can be listed without casts;
// each is narrowed to one byte.
Bytes raw(std::initializer_list<int> bytes) {
  Bytes out;
  for (int b : bytes) out.push_back(static_cast<std::uint8_t>(b));
  return out;
}

// The field count is checked before any field is read, so a bare 0x97 is enough for the case with
// 7 fields. In "ended after N bytes" N is the length of the data from the item's start, not the
// read position: the overlong string has used 4 of its 5 bytes when it asks for 256 more.
TEST(EncodedSourceFileTest, StructuredDataRefusals) {
  // In the raw items 0x90 plus a count opens a short array, so 0x91, 0x95 starts a list of one
  // element with five fields. Kind and policy saturate at 8 bits before they are checked, which is
  // why 300 and 70000 are both reported as 255.
  struct Case {
    const char* name;
    // An oversized count is not refused up front. The huge array 32 has 5 bytes of header and 6 of
    // a complete segment; that segment is read, and the failure comes at the marker of the next
    // one, after 11 bytes.
    Bytes payload;
    std::string error;  // "" when it decodes
  } cases[] = {
      {"nil for an array", with_span_map_item(raw({0xC0})), "expected a msgpack array marker, got 0xc0"},
      {"0xff for a number", with_span_map_item(raw({0x91, 0x95, 0xFF})), "expected a msgpack uint marker, got 0xff"},
      {"negative fixint", with_span_map_item(raw({0x91, 0x95, 0xE0})), "expected a msgpack uint marker, got 0xe0"},
      {"4 fields", with_span_map_item(raw({0x91, 0x94, 0, 0, 0, 0})), "span map segment has 4 fields, expected 5 or 6"},
      {"7 fields", with_span_map_item(raw({0x91, 0x97})), "span map segment has 7 fields, expected 5 or 6"},
      {"kind 3", with_span_map_item(mp::segments({{0, 1, 0, 1, 3}})), "unknown span map kind 3"},
      {"kind 300", with_span_map_item(mp::segments({{0, 1, 0, 1, 300}})), "unknown span map kind 255"},
      // The kind is checked before the sixth number, which here is not even a number.
      {"kind before features", with_span_map_item(raw({0x91, 0x96, 0, 1, 0, 1, 3, 0xC0})), "unknown span map kind 3"},
      {"5 directive fields", with_directives_item(raw({0x91, 0x95, 0, 0, 0, 0, 0})),
       "diagnostic directive has 5 fields, expected 6"},
      {"policy 2", with_directives_item(mp::directives({{0, 0, 0, 0, 2, 0}})), "unknown diagnostic directive policy 2"},
      {"policy 70000", with_directives_item(mp::directives({{0, 0, 0, 0, 70000, 0}})),
       "unknown diagnostic directive policy 255"},
      {"policy before unused code", with_directives_item(raw({0x91, 0x96, 0, 0, 0, 0, 5, 0xC0})),
       "unknown diagnostic directive policy 5"},
      {"a number for a string", with_names_item(raw({0x91, 0x01})), "expected a msgpack string marker, got 0x01"},
      {"string longer than the item", with_names_item(raw({0x91, 0xDA, 0x01, 0x00, 'a'})),
       "structured data ended after 5 bytes while reading 256 more"},
      {"array header cut", with_span_map_item(raw({0xDD, 0x00})), "structured data ended after 2 bytes while reading 4 more"},
      {"uint 64 cut", with_span_map_item(raw({0x91, 0x95, 0xCF, 0, 0})),
       "structured data ended after 5 bytes while reading 8 more"},
      // A header may claim more elements than the bytes could hold; that ends when they run out.
      {"huge array 32", with_span_map_item(raw({0xDD, 0xFF, 0xFF, 0xFF, 0xFF, 0x95, 0, 1, 0, 1, 0})),
       "structured data ended after 11 bytes while reading 1 more"},
      {"huge names array", with_names_item(raw({0xDD, 0xFF, 0xFF, 0xFF, 0xFF})),
       "structured data ended after 5 bytes while reading 1 more"},
      {"bytes after the last element are ignored", with_span_map_item(raw({0x90, 0xC1, 0xC1})), ""},
      {"str 8 and str 16 names", with_names_item(raw({0x92, 0xD9, 1, 'a', 0xDA, 0, 2, 'b', 'c'})), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(error_of(c.payload), c.error) << c.name;
}

// Structured words are offsets from the start of the structured section, and an item may be read
// up to the start of the nodes. An offset equal to the section's length is accepted but leaves 0
// bytes, so reading the first marker fails. A larger one is refused by position, again summed in
// 64 bits.
TEST(EncodedSourceFileTest, StructuredOffsets) {
  Layout l;
  EncodedFileWriter probe = EncodedFileWriter::basic("x");
  probe.build(&l);
  std::uint32_t to_node = l.node - l.structured;  // 0: the section is empty
  EncodedFileWriter at_node = EncodedFileWriter::basic("x");
  at_node.set(testing::kExtSpanMap, to_node);
  EXPECT_EQ(error_of(at_node.build()), "structured data ended after 0 bytes while reading 1 more");
  EncodedFileWriter beyond = EncodedFileWriter::basic("x");
  beyond.set(testing::kExtSpanMap, 0xFFFFFFFE);
  EXPECT_EQ(error_of(beyond.build(&l)),
            "structured data at " + std::to_string(l.structured + 0xFFFFFFFEull) + " is outside the structured data section");
}

TEST(EncodedSourceFileTest, NumbersAndSaturation) {
  Bytes item;
  mp::array(item, 2);
  mp::array(item, 5);
  mp::uint(item, 0x100000000ull, 8);  // above 32 bits: read as 0xFFFFFFFF
  // The last argument sets the width in bytes. One segment mixes widths of 8, 1, 2 and 4, so a
  // small number is accepted in a wide encoding as well.
  mp::uint(item, 0, 8);
  mp::uint(item, 7, 1);
  mp::uint(item, 3, 2);
  mp::uint(item, 2, 4);
  mp::array(item, 5);
  // The ends saturate too: 4294967290 + 10 and 4294967295 + 1 both stop at 4294967295, where 32
  // bit sums would wrap to 4 and 0 and put the end before the start.
  for (std::uint64_t v : {4294967290ull, 10ull, 4294967295ull, 1ull, 0ull}) mp::uint(item, v);
  auto f = decoded(with_span_map_item(item));
  ASSERT_TRUE(f.content_mapping);
  const auto& segs = f.content_mapping->span_map.segments();
  ASSERT_EQ(segs.size(), 2u);
  // The segment stored second comes first after sorting, as its virtual start is 5 lower.
  EXPECT_EQ(segs[0], (SpanMapSegment{4294967290u, 4294967295u, 4294967295u, 4294967295u, SpanMapKind::Linear, kAllFeatures}));
  EXPECT_EQ(segs[1], (SpanMapSegment{4294967295u, 4294967295u, 7, 10, SpanMapKind::OpaqueAlt, kAllFeatures}));
}

// The sort by virtual start has to be stable. The original starts 1, 2 and 3 serve as labels in
// stored order: the segment at 0 moves to the front, and the two at 10 remain as 1 before 3.
TEST(EncodedSourceFileTest, SegmentsKeepTheirOrderAmongEqualStarts) {
  auto f = decoded(with_span_map_item(mp::segments({{10, 1, 1, 0, 0}, {0, 1, 2, 0, 0}, {10, 2, 3, 0, 0}})));
  const auto& segs = f.content_mapping->span_map.segments();
  EXPECT_EQ(segs[0].original_start, 2u);
  EXPECT_EQ(segs[1].original_start, 1u);
  EXPECT_EQ(segs[2].original_start, 3u);
}

TEST(EncodedSourceFileTest, JsonForm) {
  EncodedFileWriter w = mapped(8);
  // Compares the whole value, so an extra or missing key fails as well. 1048575 is the number
  // written for kAllFeatures, given to the segment stored without features.
  EXPECT_EQ(record::to_value(decoded(w.build())), Json::parse(R"({
      "contentMapping": {
        "canonicalSourceFileName": "/src/a.vue",
        "contentMapper": "vue-mapper",
        "diagnosticDirectives": [
          {"originalRange": {"end": 3, "pos": 1}, "policy": 1, "unusedCode": 2578, "virtualRange": {"end": 7, "pos": 3}}],
        "spanMap": [
          {"features": 1048575, "kind": 0, "originalEnd": 18, "originalStart": 8, "virtualEnd": 10, "virtualStart": 0},
          {"features": 7, "kind": 1, "originalEnd": 35, "originalStart": 30, "virtualEnd": 25, "virtualStart": 20}],
        "supplementalSourceFileNames": ["/src/b.ts", "/src/c.ts"],
        "virtualFileName": "/src/a.vue.ts"},
      "fileName": "/src/a.vue", "languageVariant": 1, "originalText": "<script>let x = 1;</script>",
      "path": "/src/a.vue", "protocolVersion": 8, "scriptKind": 3, "text": "let x = 1;"})"));
  Json plain = record::to_value(decoded(EncodedFileWriter::basic("x", "/a.ts", "/a.ts", 7).build()));
  // An unset optional leaves its key out altogether instead of writing null; the canonical name
  // below behaves the same way.
  EXPECT_FALSE(plain.contains("contentMapping"));
  EXPECT_EQ(plain["protocolVersion"], 7);
  EncodedFileWriter only_name = EncodedFileWriter::basic("x");
  only_name.set(testing::kExtContentMapper, only_name.add_string("m"));
  EXPECT_FALSE(record::to_value(decoded(only_name.build()))["contentMapping"].contains("canonicalSourceFileName"));
}

// Every shortened and every byte-altered variant of each kind of file fails cleanly or decodes:
// no read outside the payload (the sanitizer build checks), no crash, no partial result.
TEST(EncodedSourceFileTest, TruncatedAndCorruptedVariants) {
  // A plain and a fully mapped file in both versions, so that the damage also reaches the
  // structured items and the optional strings.
  std::vector<Bytes> files;
  for (std::uint8_t v : {7, 8}) {
    files.push_back(EncodedFileWriter::basic("function f() {}\n", "/a.ts", "/a.ts", v).build());
    files.push_back(mapped(v).build());
  }
  for (const Bytes& good : files) {
    ASSERT_EQ(error_of(good), "");
    // Stops one short of the full size, since the complete file decodes.
    for (std::size_t n = 0; n < good.size(); ++n) {
      Bytes cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
      auto r = EncodedSourceFile::decode(cut);
      ASSERT_FALSE(r.ok()) << n;  // the root record is at the very end
      ASSERT_EQ(r.error().kind(), FenroError::Kind::Protocol);
    }
    for (std::size_t i = 0; i < good.size(); ++i) {
      // The masks flip the lowest bit, the highest bit and all eight bits of one byte. An altered
      // file may still decode, for instance when a letter of the text changes, so only the kind of
      // a refusal is asserted.
      for (std::uint8_t x : {0x01, 0x80, 0xFF}) {
        Bytes bad = good;
        bad[i] ^= x;
        auto r = EncodedSourceFile::decode(bad);
        if (!r.ok()) {
          ASSERT_EQ(r.error().kind(), FenroError::Kind::Protocol);
        }
      }
    }
  }
}

}  // namespace
}  // namespace fenro
