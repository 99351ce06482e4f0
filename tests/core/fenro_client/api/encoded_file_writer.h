#pragma once
// A small writer of encoded source files for tests, benchmarks and fuzz seeds: the layout the
// decoder reads, with every part open to being set wrong on purpose.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fenro::testing {

using Bytes = std::vector<std::uint8_t>;

// Big-endian MessagePack items of the subset the decoder reads.
namespace mp {
inline void put_be(Bytes& out, std::uint64_t v, unsigned width) {
  for (unsigned i = width; i-- > 0;) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
// The shortest array header, or one of `width` bytes after marker 0xdc/0xdd when asked.
inline void array(Bytes& out, std::uint32_t n, unsigned width = 0) {
  if (width == 0) width = n < 16 ? 0 : n <= 0xFFFF ? 2 : 4;
  if (width == 0) {
    out.push_back(static_cast<std::uint8_t>(0x90 | n));
  } else {
    out.push_back(width == 2 ? 0xDC : 0xDD);
    put_be(out, n, width);
  }
}
// The shortest unsigned number, or the uint form of `width` bytes (1, 2, 4 or 8) when asked.
inline void uint(Bytes& out, std::uint64_t v, unsigned width = 0) {
  if (width == 0) width = v < 0x80 ? 0 : v <= 0xFF ? 1 : v <= 0xFFFF ? 2 : v <= 0xFFFFFFFF ? 4 : 8;
  if (width == 0) {
    out.push_back(static_cast<std::uint8_t>(v));
    return;
  }
  out.push_back(width == 1 ? 0xCC : width == 2 ? 0xCD : width == 4 ? 0xCE : 0xCF);
  put_be(out, v, width);
}
inline void str(Bytes& out, std::string_view s) {
  std::size_t n = s.size();
  if (n < 32) {
    out.push_back(static_cast<std::uint8_t>(0xA0 | n));
  } else if (n <= 0xFF) {
    out.push_back(0xD9);
    put_be(out, n, 1);
  } else if (n <= 0xFFFF) {
    out.push_back(0xDA);
    put_be(out, n, 2);
  } else {
    out.push_back(0xDB);
    put_be(out, n, 4);
  }
  out.insert(out.end(), s.begin(), s.end());
}
// [[virtualStart, virtualLength, originalStart, originalLength, kind(, features)], ...]
struct Seg {
  std::uint64_t vs, vl, os, ol, kind;
  std::int64_t features = -1;  // -1: five fields
};
inline Bytes segments(const std::vector<Seg>& segs) {
  Bytes out;
  array(out, static_cast<std::uint32_t>(segs.size()));
  for (const Seg& s : segs) {
    array(out, s.features < 0 ? 5 : 6);
    for (std::uint64_t v : {s.vs, s.vl, s.os, s.ol, s.kind}) uint(out, v);
    if (s.features >= 0) uint(out, static_cast<std::uint64_t>(s.features));
  }
  return out;
}
// [[originalStart, originalLength, virtualStart, virtualLength, policy, unusedCode], ...]
inline Bytes directives(const std::vector<std::array<std::uint64_t, 6>>& ds) {
  Bytes out;
  array(out, static_cast<std::uint32_t>(ds.size()));
  for (const auto& d : ds) {
    array(out, 6);
    for (std::uint64_t v : d) uint(out, v);
  }
  return out;
}
inline Bytes strings(const std::vector<std::string>& names) {
  Bytes out;
  array(out, static_cast<std::uint32_t>(names.size()));
  for (const auto& n : names) str(out, n);
  return out;
}
}  // namespace mp

// Extended record words.
enum Ext : int {
  kExtText = 0,
  kExtFileName = 1,
  kExtPath = 2,
  kExtLanguageVariant = 3,
  kExtScriptKind = 4,
  kExtOriginalText = 12,
  kExtSpanMap = 13,
  kExtSupplemental = 14,
  kExtCanonical = 15,
  kExtContentMapper = 16,
  kExtVirtualFileName = 17,
  kExtDirectives = 18,
};
inline constexpr std::uint32_t kAbsent = 0xFFFFFFFF;

// Where the parts of a built payload are.
struct Layout {
  std::uint32_t string_offsets, string_data, extended, structured, node;
  std::uint32_t record;  // the extended record's payload offset
};

class EncodedFileWriter {
 public:
  explicit EncodedFileWriter(std::uint8_t version = 8) : version_(version) {
    ext_.fill(0);
    for (int w : {kExtSpanMap, kExtSupplemental, kExtCanonical, kExtContentMapper, kExtVirtualFileName, kExtDirectives}) {
      ext_[w] = kAbsent;
    }
  }

  // A file with a text, a name and a path (each its own string), no content mapping.
  static EncodedFileWriter basic(std::string_view text, std::string_view file_name = "/src/a.ts",
                                 std::string_view path = "/src/a.ts", std::uint8_t version = 8) {
    EncodedFileWriter w(version);
    w.set(kExtText, w.add_string(text));
    w.set(kExtOriginalText, w.ext_[kExtText]);
    w.set(kExtFileName, w.add_string(file_name));
    w.set(kExtPath, w.add_string(path));
    w.set(kExtLanguageVariant, 1);
    w.set(kExtScriptKind, 3);
    return w;
  }

  std::uint32_t add_string(std::string_view s) {
    strings_.emplace_back(s);
    return static_cast<std::uint32_t>(strings_.size() - 1);
  }
  // Appends an item to the structured data section; returns its offset.
  std::uint32_t add_structured(const Bytes& item) {
    auto at = static_cast<std::uint32_t>(structured_.size());
    structured_.insert(structured_.end(), item.begin(), item.end());
    return at;
  }
  EncodedFileWriter& set(int word, std::uint32_t value) {
    ext_[static_cast<std::size_t>(word)] = value;
    return *this;
  }
  // Bytes placed in the extended section before the record (the record's offset inside it).
  EncodedFileWriter& record_offset(std::uint32_t padding) {
    padding_ = padding;
    return *this;
  }
  // The root's node data word; by default 0x80000000 with the record's offset.
  EncodedFileWriter& node_data(std::uint32_t word) {
    node_data_ = word;
    custom_node_data_ = true;
    return *this;
  }

  Bytes build(Layout* layout = nullptr) const {
    Bytes out(44, 0);
    out[0] = 'F';
    out[1] = 'S';
    out[2] = 'F';
    out[3] = version_;
    std::uint32_t string_offsets = 44;
    // String offsets: one boundary per string plus the final one.
    std::vector<std::uint32_t> bounds{0};
    std::string data;
    for (const auto& s : strings_) {
      data += s;
      bounds.push_back(static_cast<std::uint32_t>(data.size()));
    }
    for (std::uint32_t b : bounds) put_le(out, b);
    std::uint32_t string_data = static_cast<std::uint32_t>(out.size());
    out.insert(out.end(), data.begin(), data.end());
    std::uint32_t extended = static_cast<std::uint32_t>(out.size());
    out.insert(out.end(), padding_, 0xEE);
    std::uint32_t record = static_cast<std::uint32_t>(out.size());
    for (std::uint32_t w : ext_) put_le(out, w);
    std::uint32_t structured = static_cast<std::uint32_t>(out.size());
    out.insert(out.end(), structured_.begin(), structured_.end());
    std::uint32_t node = static_cast<std::uint32_t>(out.size());
    out.insert(out.end(), 56, 0);
    std::uint32_t nd = custom_node_data_ ? node_data_ : 0x80000000u | (record - extended);
    patch_le(out, node + 48, nd);
    patch_le(out, 24, string_offsets);
    patch_le(out, 28, string_data);
    patch_le(out, 32, extended);
    patch_le(out, 36, structured);
    patch_le(out, 40, node);
    if (layout) *layout = {string_offsets, string_data, extended, structured, node, record};
    return out;
  }

  static void put_le(Bytes& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  static void patch_le(Bytes& out, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  }

 private:
  std::uint8_t version_;
  std::vector<std::string> strings_;
  Bytes structured_;
  std::array<std::uint32_t, 19> ext_{};
  std::uint32_t padding_ = 0;
  std::uint32_t node_data_ = 0;
  bool custom_node_data_ = false;
};

}  // namespace fenro::testing
