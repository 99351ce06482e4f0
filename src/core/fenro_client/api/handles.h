#pragma once
// Handles: the opaque texts by which the API server names its snapshots, projects, types,
// symbols, signatures and syntax nodes.
//
// Each kind is a type of its own so that a type handle can never stand where a symbol handle
// is wanted. A handle's text is passed on exactly as received; only NodeHandle::parse looks
// inside one. The server sends snapshot, type, symbol and signature handles as JSON numbers;
// they are held as their decimal text and turned back into numbers on the wire by the params
// encoding of the driver.
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "fenro_core/error.h"
#include "fenro_core/record.h"
#include "fenro_core/small_string.h"

namespace fenro {

namespace handles {

// How each kind of handle is made and read.
struct SnapshotTag {
  static constexpr bool kFromText = true;  // made from a JavaScript string
  static constexpr bool kNumeric = true;   // read from a non-negative JSON integer as well
};
struct ProjectTag {
  static constexpr bool kFromText = true;
  static constexpr bool kNumeric = false;
};
struct TypeTag {
  static constexpr bool kFromText = true;
  static constexpr bool kNumeric = true;
};
struct SymbolTag {
  static constexpr bool kFromText = true;
  static constexpr bool kNumeric = true;
};
struct SignatureTag {
  static constexpr bool kFromText = false;  // only ever read from replies
  static constexpr bool kNumeric = true;
};
struct NodeTag {
  static constexpr bool kFromText = true;
  static constexpr bool kNumeric = false;
};

template <class Tag>
class Handle;

}  // namespace handles

using SnapshotHandle = handles::Handle<handles::SnapshotTag>;
using ProjectHandle = handles::Handle<handles::ProjectTag>;
using TypeHandle = handles::Handle<handles::TypeTag>;
using SymbolHandle = handles::Handle<handles::SymbolTag>;
using SignatureHandle = handles::Handle<handles::SignatureTag>;
using NodeHandle = handles::Handle<handles::NodeTag>;

// The parts of a node handle "<pos>.<end>.<kind>.<path>".
struct ParsedNodeHandle {
  std::uint32_t pos = 0;
  std::uint32_t end = 0;
  std::uint16_t kind = 0;
  SmallString path;
};

namespace handles {

// The reader of snapshot, type, symbol and signature handles: a string is taken unchanged, a
// non-negative integer becomes its decimal text; anything else fails with the expectation
// "a string or non-negative integer handle".
Result<SmallString> deserialize_string_or_number_handle(Json&& value);
// The reader of project and node handles: strings only ("a string").
Result<SmallString> deserialize_string_handle(Json&& value);

// NodeHandle::parse, on the handle's text.
Result<ParsedNodeHandle> parse_node_handle(std::string_view text);

template <class Tag>
class Handle {
 public:
  Handle() = default;

  // A handle with exactly this text: no trimming, no check; an empty text gives an empty handle.
  static Handle from(std::string_view text)
    requires Tag::kFromText
  {
    return Handle(SmallString(text));
  }

  std::string_view text() const noexcept { return text_.view(); }
  const SmallString& small_text() const noexcept { return text_; }
  bool empty() const noexcept { return text_.empty(); }
  Handle clone() const { return *this; }

  // start, end, kind and path of a node handle; `FenroError::InvalidHandle` with the whole
  // text when it is not of that form.
  Result<ParsedNodeHandle> parse() const
    requires std::is_same_v<Tag, NodeTag>
  {
    return parse_node_handle(text_.view());
  }

  friend bool operator==(const Handle& a, const Handle& b) noexcept { return a.text_ == b.text_; }
  friend bool operator==(const Handle& a, std::string_view b) noexcept { return a.text_.view() == b; }
  // Ascending byte order of the texts (project handles key the map of changed projects).
  friend std::strong_ordering operator<=>(const Handle& a, const Handle& b) noexcept {
    int c = a.text_.view().compare(b.text_.view());
    return c < 0 ? std::strong_ordering::less : c > 0 ? std::strong_ordering::greater : std::strong_ordering::equal;
  }

 private:
  explicit Handle(SmallString text) : text_(std::move(text)) {}
  friend struct record::Codec<Handle>;
  friend struct record::MapKey<Handle>;

  SmallString text_;
};

}  // namespace handles
}  // namespace fenro

namespace fenro::record {

template <class Tag>
struct Codec<handles::Handle<Tag>> {
  using H = handles::Handle<Tag>;
  static constexpr std::string_view kExpecting =
      Tag::kNumeric ? std::string_view("a string or non-negative integer handle") : std::string_view("a string");

  static Result<H> from_value(Json&& v) {
    if constexpr (Tag::kNumeric) {
      FENRO_TRY(SmallString text, handles::deserialize_string_or_number_handle(std::move(v)));
      return H(std::move(text));
    } else {
      FENRO_TRY(SmallString text, handles::deserialize_string_handle(std::move(v)));
      return H(std::move(text));
    }
  }
  static Result<H> from_text(json::Reader& r) {
    if (r.peek() != '"') {
      if constexpr (Tag::kNumeric) {
        if (std::optional<std::uint64_t> u = r.read_small_unsigned()) return H(SmallString(std::to_string(*u)));
      }
      return from_text_via_value<H>(r);
    }
    std::string s;
    FENRO_TRY_STATUS(r.read_string(s));
    return H(SmallString(s));
  }
  static Json to_value(const H& h) { return Json(std::string(h.text())); }
};

// Project handles as keys of a JSON map: the key's text, never a number.
template <class Tag>
struct MapKey<handles::Handle<Tag>> {
  static handles::Handle<Tag> from_key(std::string&& key) { return handles::Handle<Tag>(SmallString(key)); }
  static std::string key_text(const handles::Handle<Tag>& h) { return std::string(h.text()); }
};

}  // namespace fenro::record
