#pragma once
// The text type of method names, handles, error texts and message fields.
//
// Three machine words. Texts of up to 24 bytes live inside the value; longer ones live in an
// owned heap buffer, or refer to text with static lifetime without copying it. The last byte of
// the value tells the forms apart: a valid UTF-8 text never ends in a byte of 0xC0 or above,
// so a 24-byte inline text can use that byte for its own last character.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace fenro {

class SmallString {
 public:
  static constexpr std::size_t kInlineCapacity = 24;

  SmallString() noexcept { set_inline_len(0); }
  SmallString(std::string_view text);  // NOLINT(google-explicit-constructor): texts convert freely
  SmallString(const char* text) : SmallString(std::string_view(text)) {}  // NOLINT
  SmallString(const std::string& text) : SmallString(std::string_view(text)) {}  // NOLINT

  // Refers to `text` without copying; `text` must outlive every copy (a literal, a global).
  static SmallString from_static(std::string_view text) noexcept;

  SmallString(const SmallString& other);
  SmallString(SmallString&& other) noexcept;
  SmallString& operator=(const SmallString& other);
  SmallString& operator=(SmallString&& other) noexcept;
  ~SmallString() { release(); }

  std::string_view view() const noexcept {
    switch (tag()) {
      case Tag::Heap:
      case Tag::Static: return {rep_.ext.ptr, rep_.ext.len};
      default: return {rep_.buf, inline_len()};
    }
  }
  operator std::string_view() const noexcept { return view(); }  // NOLINT
  const char* data() const noexcept { return view().data(); }
  std::size_t size() const noexcept { return view().size(); }
  bool empty() const noexcept { return size() == 0; }
  std::string str() const { return std::string(view()); }

  bool is_inline() const noexcept { return tag() == Tag::Inline; }
  bool is_heap() const noexcept { return tag() == Tag::Heap; }
  bool is_static() const noexcept { return tag() == Tag::Static; }

  void append(std::string_view text);
  void push_back(char c) { append(std::string_view(&c, 1)); }
  SmallString& operator+=(std::string_view text) {
    append(text);
    return *this;
  }

  friend bool operator==(const SmallString& a, const SmallString& b) noexcept { return a.view() == b.view(); }
  friend bool operator==(const SmallString& a, std::string_view b) noexcept { return a.view() == b; }
  friend bool operator==(const SmallString& a, const char* b) noexcept { return a.view() == std::string_view(b); }
  friend bool operator==(const SmallString& a, const std::string& b) noexcept { return a.view() == b; }
  friend auto operator<=>(const SmallString& a, const SmallString& b) noexcept { return a.view() <=> b.view(); }

 private:
  enum class Tag : std::uint8_t { Inline, Heap, Static };
  static constexpr std::uint8_t kInlineBase = 0xC0;  // 0xC0 + length, for lengths 0..23
  static constexpr std::uint8_t kHeapTag = 0xD8;
  static constexpr std::uint8_t kStaticTag = 0xD9;

  struct External {
    const char* ptr;
    std::size_t len;
    std::size_t cap_and_tag;  // capacity in the low 56 bits, tag in the top byte
  };
  union Rep {
    char buf[kInlineCapacity];
    External ext;
  };
  static_assert(sizeof(Rep) == 3 * sizeof(void*));
  static_assert(std::endian::native == std::endian::little, "the tag byte is the top byte of the last word");

  std::uint8_t last_byte() const noexcept { return static_cast<std::uint8_t>(rep_.buf[kInlineCapacity - 1]); }
  Tag tag() const noexcept {
    std::uint8_t b = last_byte();
    if (b == kHeapTag) return Tag::Heap;
    if (b == kStaticTag) return Tag::Static;
    return Tag::Inline;
  }
  std::size_t inline_len() const noexcept {
    std::uint8_t b = last_byte();
    return b >= kInlineBase && b < kInlineBase + kInlineCapacity ? b - kInlineBase : kInlineCapacity;
  }
  void set_inline_len(std::size_t n) noexcept {
    if (n < kInlineCapacity) rep_.buf[kInlineCapacity - 1] = static_cast<char>(kInlineBase + n);
  }
  std::size_t heap_capacity() const noexcept { return rep_.ext.cap_and_tag & ((std::size_t{1} << 56) - 1); }
  void assign(std::string_view text);
  void release() noexcept;

  Rep rep_;
};

}  // namespace fenro

template <>
struct std::hash<fenro::SmallString> {
  std::size_t operator()(const fenro::SmallString& s) const noexcept { return std::hash<std::string_view>{}(s.view()); }
};
