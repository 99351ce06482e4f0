/*
 * Does the formatter's work that needs no templates. append_until_placeholder copies literal text
 * up to a "{}" and returns the rest, which format_into passes in again after adding an argument.
 */
#include "fenro_core/fast.h"

#include <cmath>

namespace fenro::fast {

void append_value(SmallString& out, std::string_view v) { out.append(v); }

void append_value(SmallString& out, double v) {
  char buf[64];
  // The shortest round-trip form of a double fits well within 64 bytes, so r.ec is not looked at.
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)));
}

void append_value(SmallString& out, bool v) { out.append(v ? "true" : "false"); }

void append_value(SmallString& out, char v) { out.push_back(v); }

namespace detail {

std::string_view append_until_placeholder(SmallString& out, std::string_view tpl, bool& found) {
  std::size_t i = 0;
  std::size_t start = 0;
  while (i < tpl.size()) {
    char c = tpl[i];
    if ((c == '{' || c == '}') && i + 1 < tpl.size() && tpl[i + 1] == c) {
      // Keeps the first brace of the pair: "a{{b" appends "a{" and goes on at "b".
      out.append(tpl.substr(start, i + 1 - start));
      i += 2;
      start = i;
      continue;
    }
    if (c == '{' && i + 1 < tpl.size() && tpl[i + 1] == '}') {
      out.append(tpl.substr(start, i - start));
      found = true;
      return tpl.substr(i + 2);
    }
    ++i;
  }
  out.append(tpl.substr(start));
  found = false;
  return {};
}

}  // namespace detail
}  // namespace fenro::fast
