#pragma once
// A borrowed, read-only list of texts, whatever the caller keeps them in.
//
// The type-text tests take lists of type texts from JavaScript arrays (std::string), from lint
// nodes and from literals in tests. TextList lets one function serve all of them without copying:
// it refers to the caller's contiguous storage and reads each element as a std::string_view.
// It must not outlive that storage; pass it by value.
#include <cstddef>
#include <initializer_list>
#include <string_view>
#include <type_traits>

namespace fenro {

class TextList {
 public:
  constexpr TextList() noexcept = default;

  // Any contiguous range whose elements convert to std::string_view: std::vector<std::string>,
  // std::vector<SmallString>, std::span<const std::string_view>, std::array<...>, a C array.
  template <class R>
    requires(!std::is_same_v<std::remove_cvref_t<R>, TextList> && requires(const R& r) {
      { std::data(r) };
      { std::size(r) };
      std::string_view(*std::data(r));
    })
  TextList(const R& range) noexcept  // NOLINT(google-explicit-constructor): lists convert freely
      : data_(std::data(range)), size_(std::size(range)), get_(&get<std::remove_cvref_t<decltype(*std::data(range))>>) {}

  // The array of an initializer list lives until the end of the full expression, so
  // `f({"any", "string"})` is fine; keeping such a TextList beyond that is not.
  TextList(std::initializer_list<std::string_view> list) noexcept
      : data_(list.begin()), size_(list.size()), get_(&get<std::string_view>) {}

  std::size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }
  std::string_view operator[](std::size_t i) const noexcept { return get_(data_, i); }

  class iterator {
   public:
    using value_type = std::string_view;
    using difference_type = std::ptrdiff_t;
    iterator() = default;
    iterator(const TextList* list, std::size_t i) : list_(list), i_(i) {}
    std::string_view operator*() const noexcept { return (*list_)[i_]; }
    iterator& operator++() noexcept {
      ++i_;
      return *this;
    }
    iterator operator++(int) noexcept {
      iterator old = *this;
      ++i_;
      return old;
    }
    bool operator==(const iterator& o) const noexcept { return i_ == o.i_; }

   private:
    const TextList* list_ = nullptr;
    std::size_t i_ = 0;
  };
  iterator begin() const noexcept { return {this, 0}; }
  iterator end() const noexcept { return {this, size_}; }

 private:
  template <class T>
  static std::string_view get(const void* data, std::size_t i) noexcept {
    return std::string_view(static_cast<const T*>(data)[i]);
  }
  static std::string_view get_none(const void*, std::size_t) noexcept { return {}; }

  const void* data_ = nullptr;
  std::size_t size_ = 0;
  std::string_view (*get_)(const void*, std::size_t) noexcept = &get_none;
};

}  // namespace fenro
