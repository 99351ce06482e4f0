#pragma once
// Formatting of short messages into SmallString values without allocating when they are short.
//
//   fast::compact_format("jsonrpc request `{}`", method)
//
// Each "{}" in the template takes the next argument; "{{" and "}}" stand for literal braces.
// A "{}" beyond the last argument is kept as written.
// A template with no arguments is a literal: it is copied inline (at most 24 bytes) or
// referenced as static text, never formatted.
#include <charconv>
#include <concepts>
#include <cstddef>
#include <string_view>
#include <type_traits>

#include "fenro_core/small_string.h"

namespace fenro::fast {

// Appends the text form of a value. Overloads exist for texts, integers, floating-point
// numbers (shortest round-trip form), booleans and characters.
void append_value(SmallString& out, std::string_view v);
void append_value(SmallString& out, double v);
void append_value(SmallString& out, bool v);
void append_value(SmallString& out, char v);
inline void append_value(SmallString& out, const SmallString& v) { out.append(v.view()); }
inline void append_value(SmallString& out, const char* v) { out.append(std::string_view(v)); }
template <std::integral I>
  requires(!std::same_as<I, bool> && !std::same_as<I, char>)
void append_value(SmallString& out, I v) {
  char buf[48];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)));
}
template <class T>
  requires(std::is_enum_v<T>)
void append_value(SmallString& out, T v) {
  append_value(out, static_cast<std::underlying_type_t<T>>(v));
}

namespace detail {
// Appends the literal part of `tpl` up to the next placeholder and returns the rest after
// it, or an empty view with `found` false when there is none.
std::string_view append_until_placeholder(SmallString& out, std::string_view tpl, bool& found);

// No argument left: a placeholder beyond the arguments stays as written, and so does the
// text after it.
inline void format_into(SmallString& out, std::string_view tpl) {
  for (bool found = true; found;) {
    tpl = append_until_placeholder(out, tpl, found);
    if (found) out.append("{}");
  }
}
template <class A, class... R>
void format_into(SmallString& out, std::string_view tpl, const A& a, const R&... rest) {
  bool found = false;
  std::string_view after = append_until_placeholder(out, tpl, found);
  if (found) append_value(out, a);
  format_into(out, after, rest...);
}
}  // namespace detail

// A literal: copied inline up to 24 bytes, referenced as static text beyond.
template <std::size_t N>
SmallString compact_format(const char (&literal)[N]) {
  std::string_view text(literal, N - 1);
  if (text.size() <= SmallString::kInlineCapacity) return SmallString(text);
  return SmallString::from_static(text);
}

template <std::size_t N, class A, class... R>
SmallString compact_format(const char (&tpl)[N], const A& a, const R&... rest) {
  SmallString out;
  detail::format_into(out, std::string_view(tpl, N - 1), a, rest...);
  return out;
}

// The same formatting, for a template known only at run time.
template <class... A>
SmallString format(std::string_view tpl, const A&... args) {
  SmallString out;
  detail::format_into(out, tpl, args...);
  return out;
}

}  // namespace fenro::fast
