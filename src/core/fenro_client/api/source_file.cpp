/*
 * Turns one binary payload into an EncodedSourceFile and writes the decoded structs as JSON.
 * decode() opens a PayloadReader, which checks the header and section starts, then follows the
 * root node's data word to the extended record, whose words are string indices, plain numbers or
 * offsets into structured data. Strings come straight from the string sections, while span maps,
 * directives and name lists go through a MsgpackCursor that stops at the node section. Later
 * unchecked word() reads and section subtractions rest on the bounds settled in open(), so it has
 * to run first. Failures travel up as Results and end the decode.
 */
#include "fenro_client/api/source_file.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string_view>
#include <utility>

#include "fenro_core/fast.h"
#include "fenro_core/utf8.h"

namespace fenro {

namespace {

// Extended record words.
constexpr std::uint64_t kText = 0;
// These constants are byte offsets from the start of the extended record, not word numbers. Bytes
// 20 through 47 of the record are not read here.
constexpr std::uint64_t kFileName = 4;
constexpr std::uint64_t kPath = 8;
constexpr std::uint64_t kLanguageVariant = 12;
constexpr std::uint64_t kScriptKind = 16;
constexpr std::uint64_t kOriginalText = 48;
constexpr std::uint64_t kSpanMap = 52;
constexpr std::uint64_t kSupplementalNames = 56;
constexpr std::uint64_t kCanonicalName = 60;
constexpr std::uint64_t kContentMapper = 64;
constexpr std::uint64_t kVirtualFileName = 68;
constexpr std::uint64_t kDiagnosticDirectives = 72;

constexpr std::uint64_t kNodeRecordSize = 28;
// Record 0 takes the first 28 bytes, so the root's data word lies 28 + 20 = 48 bytes into the node
// section: with nodes at 200 it is read at 248.
constexpr std::uint64_t kRootDataWord = kNodeRecordSize + 20;  // record 1, byte 20

// Smallest encodings, for bounding what an array header may ask to reserve.
constexpr std::uint64_t kMinSegmentBytes = 1 + 5;    // fixarray marker and five fixints
constexpr std::uint64_t kMinDirectiveBytes = 1 + 6;  // fixarray marker and six fixints
constexpr std::uint64_t kMinStringBytes = 1;         // an empty fixstr

FenroError fail(SmallString text) { return FenroError::protocol(std::move(text)); }

// "0x" and `digits` lowercase hexadecimal digits, zero-filled.
std::string hex(std::uint64_t v, int digits) {
  // Digits come out most significant first, four bits each: hex(0xC3, 2) shifts by 4, then by 0,
  // and gives "0xc3". Bits above the requested digits are dropped.
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out = "0x";
  for (int i = digits - 1; i >= 0; --i) out.push_back(kDigits[(v >> (4 * i)) & 0xF]);
  return out;
}

// Turns the encoded start and length into an end offset. The sum is made in 64 bits and capped, so
// start 4294967290 with length 10 ends at 4294967295 instead of wrapping to 4, before its own
// start.
std::uint32_t saturating_end(std::uint32_t start, std::uint32_t length) {
  std::uint64_t end = std::uint64_t{start} + length;
  return end > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(end);
}

// An array header may claim far more elements than its bytes can hold, so the reserve is capped by
// what could still fit: a count of 4294967295 with 60 bytes left and a 6-byte minimum reserves 10.
// The element loops still run to the claimed count and fail when the data ends.
std::size_t reservation(std::uint32_t count, std::uint64_t remaining, std::uint64_t min_bytes) {
  return static_cast<std::size_t>(std::min<std::uint64_t>(count, remaining / min_bytes));
}

std::string_view as_chars(const std::uint8_t* p, std::uint64_t n) {
  return {reinterpret_cast<const char*>(p), static_cast<std::size_t>(n)};
}

}  // namespace

// ---- MsgpackCursor ----

Status MsgpackCursor::need(std::uint64_t n) const {
  // The cursor never moves past size_, so this subtraction cannot wrap. Callers run this check
  // before big_endian() or a payload read, neither of which checks bounds itself.
  if (n > size_ - pos_) return fail(fast::compact_format("structured data ended after {} bytes while reading {} more", size_, n));
  return {};
}

Result<std::uint8_t> MsgpackCursor::marker() {
  FENRO_TRY_STATUS(need(1));
  return data_[pos_++];
}

Result<std::uint32_t> MsgpackCursor::array_len() {
  std::uint32_t n;
  // A failed try consumes nothing, so the code below starts again at the same marker and works out
  // which error to report. It then consumes the marker, so the cursor is not at the item's start
  // after an error.
  if (try_array_len(n)) return n;
  FENRO_TRY(std::uint8_t m, marker());
  if (m >= 0x90 && m <= 0x9F) return static_cast<std::uint32_t>(m & 0x0F);
  unsigned width = m == 0xDC ? 2 : m == 0xDD ? 4 : 0;
  if (width == 0) return fail(fast::compact_format("expected a msgpack array marker, got {}", std::string_view(hex(m, 2))));
  FENRO_TRY_STATUS(need(width));
  return static_cast<std::uint32_t>(big_endian(width));
}

Result<std::uint32_t> MsgpackCursor::uint() {
  std::uint32_t n;
  if (try_uint(n)) return n;
  FENRO_TRY(std::uint8_t m, marker());
  if (m <= 0x7F) return static_cast<std::uint32_t>(m);
  // The marker selects how many big-endian bytes follow: 0xCD 0x01 0x00 has width 2 and reads as
  // 256. Width 0 stands for any marker that is not an unsigned number.
  unsigned width = m == 0xCC ? 1 : m == 0xCD ? 2 : m == 0xCE ? 4 : m == 0xCF ? 8 : 0;
  if (width == 0) return fail(fast::compact_format("expected a msgpack uint marker, got {}", std::string_view(hex(m, 2))));
  FENRO_TRY_STATUS(need(width));
  std::uint64_t v = big_endian(width);
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(v, 0xFFFFFFFFu));
}

Result<std::string> MsgpackCursor::string() {
  FENRO_TRY(std::uint8_t m, marker());
  std::uint64_t len;
  if (m >= 0xA0 && m <= 0xBF) {
    // Short strings keep their length in the marker's low five bits, so 0xA5 announces 5 bytes.
    len = m & 0x1F;
  } else {
    unsigned width = m == 0xD9 ? 1 : m == 0xDA ? 2 : m == 0xDB ? 4 : 0;
    if (width == 0) return fail(fast::compact_format("expected a msgpack string marker, got {}", std::string_view(hex(m, 2))));
    FENRO_TRY_STATUS(need(width));
    len = big_endian(width);
  }
  // The length field and the content need separate checks, because the content size is known only
  // once the length has been read.
  FENRO_TRY_STATUS(need(len));
  std::string out = utf8::lossy(as_chars(data_ + pos_, len));
  // Advances by the encoded length, not out.size(), since replacing ill-formed sequences can
  // change the number of bytes.
  pos_ += len;
  return out;
}

// ---- PayloadReader ----

std::uint32_t PayloadReader::word(std::uint64_t offset) const noexcept {
  std::uint32_t v;
  // Copying avoids an unaligned load, as nothing requires offsets to be multiples of 4. Big-endian
  // hosts then swap the bytes to get the little-endian value.
  std::memcpy(&v, bytes_ + offset, 4);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
  return v;
}

Result<PayloadReader> PayloadReader::open(std::span<const std::uint8_t> bytes) {
  PayloadReader r;
  r.bytes_ = bytes.data();
  r.length_ = bytes.size();
  if (r.length_ < kEncodedSourceFileHeaderSize) {
    return fail(fast::compact_format("encoded source file is {} bytes, shorter than the {} byte header", r.length_,
                                     kEncodedSourceFileHeaderSize));
  }
  // Reading this byte and the five words below is valid only after the length check: the last word
  // takes bytes 40 to 43, the end of the 44-byte header.
  r.version_ = bytes[3];
  if (r.version_ < kMinEncodedSourceFileVersion || r.version_ > kMaxEncodedSourceFileVersion) {
    return fail(fast::compact_format("unsupported encoded source file protocol version {} (this build decodes versions {} through {})",
                                     r.version_, kMinEncodedSourceFileVersion, kMaxEncodedSourceFileVersion));
  }
  for (int i = 0; i < 5; ++i) r.starts_[i] = r.word(24 + 4 * i);
  // Equal neighbours are accepted and mean an empty section. With the starts in ascending order,
  // checking the last against the payload length bounds all five.
  bool ordered = true;
  for (int i = 1; i < 5; ++i) ordered = ordered && r.starts_[i - 1] <= r.starts_[i];
  if (!ordered || r.starts_[4] > r.length_) {
    return fail(fast::compact_format("encoded source file sections are out of order or out of bounds: {}, {}, {}, {}, {} in {} bytes",
                                     r.starts_[0], r.starts_[1], r.starts_[2], r.starts_[3], r.starts_[4], r.length_));
  }
  return r;
}

Result<std::string> PayloadReader::string(std::uint32_t index) const {
  // String i runs from table entry i to entry i + 1, so two adjacent words are needed. With the
  // table at 44 and string data at 100, index 2 reads the words at 52 and 56; values 10 and 15
  // select bytes 110 up to 115.
  std::uint64_t e = string_offsets_start() + 4 * std::uint64_t{index};
  if (e + 4 > length_) return fail(fast::compact_format("encoded source file ends before the 4 bytes at {}", e));
  std::uint64_t start = string_data_start() + word(e);
  if (e + 8 > length_) return fail(fast::compact_format("encoded source file ends before the 4 bytes at {}", e + 4));
  std::uint64_t end = string_data_start() + word(e + 4);
  // Only the end is held to the extended data start. A start beyond that point must then exceed
  // the end, and such a reversed span reads as an empty string below.
  if (std::max(start, end) > length_ || end > extended_data_start()) {
    return fail(fast::compact_format("string {} spans {}..{}, outside the string data section", index, start, end));
  }
  if (end <= start) return std::string();
  return utf8::lossy(as_chars(bytes_ + start, end - start));
}

Result<MsgpackCursor> PayloadReader::item(std::uint32_t offset) const {
  std::uint64_t p = structured_data_start() + offset;
  // An offset exactly at the node section passes and gives an empty cursor, whose first read
  // fails. The check also keeps the size subtraction below from wrapping.
  if (p > node_start()) return fail(fast::compact_format("structured data at {} is outside the structured data section", p));
  return MsgpackCursor(bytes_ + p, node_start() - p);
}

Result<SpanMap> PayloadReader::span_map(std::uint32_t offset) const {
  if (offset == kEncodedAbsent) return SpanMap();
  FENRO_TRY(MsgpackCursor c, item(offset));
  FENRO_TRY(std::uint32_t count, c.array_len());
  std::vector<SpanMapSegment> segments;
  segments.reserve(reservation(count, c.remaining(), kMinSegmentBytes));
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint32_t fields;
    // The try call left the cursor in place, so repeating the read through array_len() yields the
    // error for this very spot. The uint() calls below work the same way.
    if (!c.try_array_len(fields)) return c.array_len().error();
    if (fields != 5 && fields != 6) {
      return fail(fast::compact_format("span map segment has {} fields, expected 5 or 6", fields));
    }
    std::uint32_t v[6];
    for (int k = 0; k < 5; ++k) {
      if (!c.try_uint(v[k])) return c.uint().error();
    }
    if (v[4] > 2) return fail(SmallString(content_mapper::unknown_span_map_kind(v[4])));
    // The sixth field is optional, so its default is set first and replaced only when the segment
    // carries one.
    v[5] = kAllFeatures;
    if (fields == 6 && !c.try_uint(v[5])) return c.uint().error();
    segments.push_back({v[0], saturating_end(v[0], v[1]), v[2], saturating_end(v[2], v[3]), static_cast<SpanMapKind>(v[4]), v[5]});
  }
  return SpanMap(std::move(segments));
}

Result<std::vector<DiagnosticDirective>> PayloadReader::diagnostic_directives(std::uint32_t offset) const {
  std::vector<DiagnosticDirective> out;
  if (offset == kEncodedAbsent) return out;
  FENRO_TRY(MsgpackCursor c, item(offset));
  FENRO_TRY(std::uint32_t count, c.array_len());
  out.reserve(reservation(count, c.remaining(), kMinDirectiveBytes));
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint32_t fields;
    if (!c.try_array_len(fields)) return c.array_len().error();
    if (fields != 6) return fail(fast::compact_format("diagnostic directive has {} fields, expected 6", fields));
    std::uint32_t v[6];
    // The sixth number is read after the policy check, so an unknown policy is reported even if
    // that number is missing or malformed.
    for (int k = 0; k < 5; ++k) {
      if (!c.try_uint(v[k])) return c.uint().error();
    }
    if (v[4] > 1) {
      return fail(fast::compact_format("unknown diagnostic directive policy {}", std::min<std::uint32_t>(v[4], 255)));
    }
    if (!c.try_uint(v[5])) return c.uint().error();
    out.push_back({{v[0], saturating_end(v[0], v[1])},
                   {v[2], saturating_end(v[2], v[3])},
                   static_cast<DiagnosticDirectivePolicy>(v[4]),
                   v[5]});
  }
  return out;
}

Result<std::vector<std::string>> PayloadReader::string_array(std::uint32_t offset) const {
  std::vector<std::string> out;
  if (offset == kEncodedAbsent) return out;
  FENRO_TRY(MsgpackCursor c, item(offset));
  FENRO_TRY(std::uint32_t count, c.array_len());
  out.reserve(reservation(count, c.remaining(), kMinStringBytes));
  for (std::uint32_t i = 0; i < count; ++i) {
    FENRO_TRY(std::string s, c.string());
    out.push_back(std::move(s));
  }
  return out;
}

// ---- EncodedSourceFile ----

Result<EncodedSourceFile> EncodedSourceFile::decode(std::span<const std::uint8_t> bytes) {
  FENRO_TRY(PayloadReader r, PayloadReader::open(bytes));
  std::uint64_t node = r.node_start();
  // Record 0 and the root record must both fit, 56 bytes in all, before the root's data word is
  // read.
  if (node + kNodeRecordSize + kNodeRecordSize > r.length()) {
    return fail(fast::compact_format("encoded source file has no root node record at byte {}", node + kNodeRecordSize));
  }
  std::uint32_t data = r.word(node + kRootDataWord);
  if ((data >> 30) != 0b10) {
    return fail(fast::compact_format("encoded root node does not carry source file extended data (node data {})", std::string_view(hex(data, 8))));
  }
  // Only the low 24 bits are the offset: data word 0x80000010 has top bits 10 and places the
  // record 16 bytes into the extended section. Bits 24 to 29 are ignored.
  std::uint64_t ext = r.extended_data_start() + (data & 0xFFFFFF);
  if (ext + kEncodedSourceFileExtendedRecordSize > r.length()) {
    return fail(fast::compact_format("source file extended data at {}..{} is outside the payload", ext,
                                     ext + kEncodedSourceFileExtendedRecordSize));
  }
  auto w = [&](std::uint64_t field) { return r.word(ext + field); };

  EncodedSourceFile out;
  FENRO_TRY(out.text, r.string(w(kText)));
  // Equal string indices mean the same bytes, so the decoded text is copied rather than decoded
  // again. The comparison is between indices, not contents.
  if (w(kOriginalText) == w(kText)) {
    out.original_text = out.text;
  } else {
    FENRO_TRY(out.original_text, r.string(w(kOriginalText)));
  }
  // Either a span map or a content mapper creates a mapping. The other mapping words do not create
  // one by themselves and are left unread without it.
  if (w(kSpanMap) != kEncodedAbsent || w(kContentMapper) != kEncodedAbsent) {
    ContentMapping m;
    if (w(kContentMapper) != kEncodedAbsent) {
      FENRO_TRY(m.content_mapper, r.string(w(kContentMapper)));
    }
    // string() does not know the absent marker and would take it as an index, so it is tested
    // here. The span map, directive and name list readers below test it themselves and return
    // empty values.
    if (w(kVirtualFileName) != kEncodedAbsent) {
      FENRO_TRY(m.virtual_file_name, r.string(w(kVirtualFileName)));
    }
    FENRO_TRY(m.span_map, r.span_map(w(kSpanMap)));
    FENRO_TRY(m.diagnostic_directives, r.diagnostic_directives(w(kDiagnosticDirectives)));
    FENRO_TRY(m.supplemental_source_file_names, r.string_array(w(kSupplementalNames)));
    if (w(kCanonicalName) != kEncodedAbsent) {
      FENRO_TRY(std::string name, r.string(w(kCanonicalName)));
      m.canonical_source_file_name = std::move(name);
    }
    out.content_mapping = std::move(m);
  }
  FENRO_TRY(out.file_name, r.string(w(kFileName)));
  FENRO_TRY(out.path, r.string(w(kPath)));
  out.language_variant = w(kLanguageVariant);
  out.script_kind = w(kScriptKind);
  out.protocol_version = r.version();
  return out;
}

// ---- JSON forms ----

namespace record {

// The casts store the policy and code as unsigned JSON numbers; the ranges go through their own
// codec.
Json Codec<DiagnosticDirective>::to_value(const DiagnosticDirective& d) {
  Json out(Json::value_t::object);
  out["originalRange"] = record::to_value(d.original_range);
  out["policy"] = static_cast<Json::number_unsigned_t>(d.policy);
  out["unusedCode"] = static_cast<Json::number_unsigned_t>(d.unused_code);
  out["virtualRange"] = record::to_value(d.virtual_range);
  return out;
}

// Lists and the span map are written even when empty. Only the canonical name can be missing,
// which keeps an absent name distinct from an empty one.
Json Codec<ContentMapping>::to_value(const ContentMapping& m) {
  Json out(Json::value_t::object);
  if (m.canonical_source_file_name) out["canonicalSourceFileName"] = *m.canonical_source_file_name;
  out["contentMapper"] = m.content_mapper;
  out["diagnosticDirectives"] = record::to_value(m.diagnostic_directives);
  out["spanMap"] = record::to_value(m.span_map);
  out["supplementalSourceFileNames"] = record::to_value(m.supplemental_source_file_names);
  out["virtualFileName"] = m.virtual_file_name;
  return out;
}

Json Codec<EncodedSourceFile>::to_value(const EncodedSourceFile& f) {
  Json out(Json::value_t::object);
  // The nested mapping goes through the ContentMapping codec, which in turn writes its directives
  // through theirs.
  if (f.content_mapping) out["contentMapping"] = record::to_value(*f.content_mapping);
  out["fileName"] = f.file_name;
  out["languageVariant"] = static_cast<Json::number_unsigned_t>(f.language_variant);
  out["originalText"] = f.original_text;
  out["path"] = f.path;
  out["protocolVersion"] = static_cast<Json::number_unsigned_t>(f.protocol_version);
  out["scriptKind"] = static_cast<Json::number_unsigned_t>(f.script_kind);
  out["text"] = f.text;
  return out;
}

}  // namespace record
}  // namespace fenro
