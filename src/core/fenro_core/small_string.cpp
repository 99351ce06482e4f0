/*
 * Handles storage for a text that is inline, heap-owned or static, with the tag in the last byte
 * choosing the path. Construction fills a fresh value, and append() writes in place or moves to a
 * larger heap buffer. Each heap buffer has one owner, so copies allocate their own and moves empty
 * the source.
 */
#include "fenro_core/small_string.h"

#include <cstring>
#include <new>

namespace fenro {

namespace {
// A 24-byte text whose last byte could be read as a tag cannot stay inline.
bool fits_inline(std::string_view text) {
  if (text.size() < SmallString::kInlineCapacity) return true;
  return text.size() == SmallString::kInlineCapacity && static_cast<std::uint8_t>(text.back()) < 0xC0;
}
}  // namespace

// Overwrites rep_ without freeing it, so call it only on a value that owns no buffer, as the
// constructors do.
void SmallString::assign(std::string_view text) {
  if (fits_inline(text)) {
    if (!text.empty()) std::memcpy(rep_.buf, text.data(), text.size());
    // For 24 bytes this writes nothing, since the text's own last byte already reads as inline.
    set_inline_len(text.size());
    return;
  }
  char* p = static_cast<char*>(::operator new(text.size()));
  std::memcpy(p, text.data(), text.size());
  rep_.ext.ptr = p;
  rep_.ext.len = text.size();
  rep_.ext.cap_and_tag = text.size() | (std::size_t{kHeapTag} << 56);
}

void SmallString::release() noexcept {
  if (tag() == Tag::Heap) ::operator delete(const_cast<char*>(rep_.ext.ptr));
  set_inline_len(0);
}

SmallString::SmallString(std::string_view text) { assign(text); }

SmallString SmallString::from_static(std::string_view text) noexcept {
  SmallString s;
  s.rep_.ext.ptr = text.data();
  s.rep_.ext.len = text.size();
  s.rep_.ext.cap_and_tag = std::size_t{kStaticTag} << 56;
  return s;
}

SmallString::SmallString(const SmallString& other) {
  if (other.is_static()) {
    rep_ = other.rep_;
  } else {
    assign(other.view());
  }
}

SmallString::SmallString(SmallString&& other) noexcept : rep_(other.rep_) { other.set_inline_len(0); }

SmallString& SmallString::operator=(const SmallString& other) {
  if (this != &other) {
    // Copying first means a failed allocation leaves this value unchanged.
    SmallString copy(other);
    *this = std::move(copy);
  }
  return *this;
}

SmallString& SmallString::operator=(SmallString&& other) noexcept {
  if (this != &other) {
    release();
    rep_ = other.rep_;
    other.set_inline_len(0);
  }
  return *this;
}

void SmallString::append(std::string_view text) {
  if (text.empty()) return;
  std::size_t old = size();
  std::size_t total = old + text.size();
  if (tag() == Tag::Inline) {
    if (total < kInlineCapacity || (total == kInlineCapacity && static_cast<std::uint8_t>(text.back()) < 0xC0)) {
      std::memmove(rep_.buf + old, text.data(), text.size());
      set_inline_len(total);
      return;
    }
  } else if (tag() == Tag::Heap && total <= heap_capacity()) {
    std::memcpy(const_cast<char*>(rep_.ext.ptr) + old, text.data(), text.size());
    rep_.ext.len = total;
    return;
  }
  // Doubling limits reallocations: 24 bytes plus 1 gives max(25, 48) = 48. Static text also comes
  // here, as its bytes are never written.
  std::size_t cap = std::max<std::size_t>(total, old * 2);
  char* p = static_cast<char*>(::operator new(cap));
  std::string_view cur = view();
  std::memcpy(p, cur.data(), old);
  std::memcpy(p + old, text.data(), text.size());
  // Freed only after both copies, because cur, and possibly text, may view the old buffer.
  release();
  rep_.ext.ptr = p;
  rep_.ext.len = total;
  rep_.ext.cap_and_tag = cap | (std::size_t{kHeapTag} << 56);
}

}  // namespace fenro
