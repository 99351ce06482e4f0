#pragma once
// The API server's encoded source files: one binary payload per file, decoded into
// EncodedSourceFile. This system only reads the format.
//
// Layout, as far as it is read here (offsets in bytes from the start of the payload, numbers
// little-endian 32-bit unless inside structured data):
//   header (44 bytes): byte 3 protocol version (7 or 8); at 24, 28, 32, 36, 40 the starts of the
//     string offsets, string data, extended data, structured data and node sections, in order;
//   node section: 28-byte records; the root is record 1, its data word at byte 20 of the record;
//     top bits 10 mean the low 24 bits locate the file's extended record in the extended section;
//   extended record (76 bytes, 19 words): string indices, pass-through numbers and offsets into
//     the structured data section (0xFFFFFFFF: absent);
//   structured data: a small big-endian MessagePack subset (arrays, unsigned numbers, strings).
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "fenro_client/api/content_mapper.h"
#include "fenro_core/error.h"

namespace fenro {

inline constexpr std::uint8_t kMinEncodedSourceFileVersion = 7;
inline constexpr std::uint8_t kMaxEncodedSourceFileVersion = 8;
inline constexpr std::uint32_t kEncodedSourceFileHeaderSize = 44;
inline constexpr std::uint32_t kEncodedSourceFileExtendedRecordSize = 76;
inline constexpr std::uint32_t kEncodedAbsent = 0xFFFFFFFF;

// 0 or 1, carried through without interpretation.
using DiagnosticDirectivePolicy = std::uint8_t;

struct DiagnosticDirective {
  content_mapper::TextRange original_range;
  content_mapper::TextRange virtual_range;
  DiagnosticDirectivePolicy policy = 0;
  std::uint32_t unused_code = 0;
  friend bool operator==(const DiagnosticDirective&, const DiagnosticDirective&) = default;
};

struct ContentMapping {
  std::string content_mapper;     // empty when the file names none
  std::string virtual_file_name;  // empty when the file names none
  SpanMap span_map;
  std::vector<DiagnosticDirective> diagnostic_directives;
  std::vector<std::string> supplemental_source_file_names;
  std::optional<std::string> canonical_source_file_name;
};

struct EncodedSourceFile {
  std::uint8_t protocol_version = 0;
  std::string file_name;
  std::string path;
  std::string text;
  std::string original_text;
  std::uint32_t language_variant = 0;
  std::uint32_t script_kind = 0;
  std::optional<ContentMapping> content_mapping;

  // Decodes one payload. Every refusal is FenroError::Protocol; the first failure ends the
  // decode and nothing partial is returned. Offsets are computed in 64 bits, so no payload
  // can make the decoder read outside it.
  static Result<EncodedSourceFile> decode(std::span<const std::uint8_t> bytes);
};

// A position inside one structured item: the item's bytes, from its start up to the node
// section, and how many of them have been consumed.
class MsgpackCursor {
 public:
  MsgpackCursor(const std::uint8_t* data, std::uint64_t size) noexcept : data_(data), size_(size) {}

  Result<std::uint32_t> array_len();
  // An unsigned number; 64-bit values above 0xFFFFFFFF read as 0xFFFFFFFF.
  Result<std::uint32_t> uint();
  // A string item, its bytes as UTF-8 with every ill-formed sequence replaced.
  Result<std::string> string();

  // The same reads without a Result, for the hot loops: false, with nothing consumed, when the
  // read would fail; the failure is then what array_len() or uint() returns at that point.
  bool try_array_len(std::uint32_t& out) noexcept {
    if (pos_ >= size_) return false;
    std::uint8_t m = data_[pos_];
    if (m >= 0x90 && m <= 0x9F) {
      out = m & 0x0F;
      ++pos_;
      return true;
    }
    unsigned width = m == 0xDC ? 2 : m == 0xDD ? 4 : 0;
    if (width == 0 || size_ - pos_ - 1 < width) return false;
    ++pos_;
    out = static_cast<std::uint32_t>(big_endian(width));
    return true;
  }
  bool try_uint(std::uint32_t& out) noexcept {
    if (pos_ >= size_) return false;
    std::uint8_t m = data_[pos_];
    if (m <= 0x7F) {
      out = m;
      ++pos_;
      return true;
    }
    unsigned width = m == 0xCC ? 1 : m == 0xCD ? 2 : m == 0xCE ? 4 : m == 0xCF ? 8 : 0;
    if (width == 0 || size_ - pos_ - 1 < width) return false;
    ++pos_;
    std::uint64_t v = big_endian(width);
    out = v > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(v);
    return true;
  }

  std::uint64_t size() const noexcept { return size_; }
  std::uint64_t remaining() const noexcept { return size_ - pos_; }

 private:
  Status need(std::uint64_t n) const;
  Result<std::uint8_t> marker();
  std::uint64_t big_endian(unsigned width) noexcept {
    std::uint64_t v = 0;
    for (unsigned i = 0; i < width; ++i) v = (v << 8) | data_[pos_ + i];
    pos_ += width;
    return v;
  }

  const std::uint8_t* data_;
  std::uint64_t size_;
  std::uint64_t pos_ = 0;
};

// The decoder's view of one payload; it borrows the bytes for one decode.
class PayloadReader {
 public:
  // Checks the header and the section starts.
  static Result<PayloadReader> open(std::span<const std::uint8_t> bytes);

  std::uint8_t version() const noexcept { return version_; }
  std::uint64_t length() const noexcept { return length_; }
  std::uint64_t string_offsets_start() const noexcept { return starts_[0]; }
  std::uint64_t string_data_start() const noexcept { return starts_[1]; }
  std::uint64_t extended_data_start() const noexcept { return starts_[2]; }
  std::uint64_t structured_data_start() const noexcept { return starts_[3]; }
  std::uint64_t node_start() const noexcept { return starts_[4]; }

  // The 32-bit little-endian word at `offset`, which the caller has checked.
  std::uint32_t word(std::uint64_t offset) const noexcept;

  Result<std::string> string(std::uint32_t index) const;
  Result<SpanMap> span_map(std::uint32_t offset) const;
  Result<std::vector<DiagnosticDirective>> diagnostic_directives(std::uint32_t offset) const;
  Result<std::vector<std::string>> string_array(std::uint32_t offset) const;

 private:
  PayloadReader() = default;
  Result<MsgpackCursor> item(std::uint32_t offset) const;

  const std::uint8_t* bytes_ = nullptr;
  std::uint64_t length_ = 0;
  std::uint64_t starts_[5] = {};
  std::uint8_t version_ = 0;
};

// The JSON forms handed to JavaScript (write only; keys in ascending order):
//   file: "contentMapping" (left out without one), "fileName", "languageVariant",
//     "originalText", "path", "protocolVersion", "scriptKind", "text";
//   mapping: "canonicalSourceFileName" (left out when absent), "contentMapper",
//     "diagnosticDirectives", "spanMap", "supplementalSourceFileNames", "virtualFileName";
//   directive: "originalRange", "policy", "unusedCode", "virtualRange".
namespace record {
template <>
struct Codec<DiagnosticDirective> {
  static Json to_value(const DiagnosticDirective& d);
};
template <>
struct Codec<ContentMapping> {
  static Json to_value(const ContentMapping& m);
};
template <>
struct Codec<EncodedSourceFile> {
  static Json to_value(const EncodedSourceFile& f);
};
}  // namespace record

}  // namespace fenro
