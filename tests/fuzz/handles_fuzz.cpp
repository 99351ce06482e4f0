// The handle readers over arbitrary input: node handles "<pos>.<end>.<kind>.<path>" against a
// plain reading of the form, and the handle readers of JSON values and of JSON text, which
// must agree.
#include <charconv>
#include <limits>
#include <optional>
#include <string>

#include "fenro_client/api/handles.h"
#include "fenro_core/json.h"
#include "fenro_core/record.h"
#include "fuzz_target.h"

namespace {

using fenro::fuzz::check;

// Digits with an optional leading "+", at most `max`.
std::optional<std::uint64_t> offset(std::string_view s, std::uint64_t max) {
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  // After one "+" there must be a digit: "+7" gives 7, while "+", "++7" and "-7" give nothing.
  if (s.empty() || s[0] == '+' || s[0] == '-') return std::nullopt;
  std::uint64_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // Refuses trailing characters ("12a"), values beyond 64 bits and values above `max`, such as
  // 65536 for a kind.
  if (ec != std::errc() || p != s.data() + s.size() || v > max) return std::nullopt;
  return v;
}

// Splits at the first three dots, so the path may hold more of them. In "3.9.80./a.ts" the dots
// are at 1, 3 and 6, which gives pos 3, end 9, kind 80 and path "/a.ts".
void node_handle(std::string_view text) {
  auto parsed = fenro::handles::parse_node_handle(text);
  std::size_t a = text.find('.');
  // A missing dot is carried along as npos, because npos + 1 wraps to 0 and would restart the
  // search at the front.
  std::size_t b = a == std::string_view::npos ? a : text.find('.', a + 1);
  std::size_t c = b == std::string_view::npos ? b : text.find('.', b + 1);
  bool valid = false;
  if (c != std::string_view::npos && c + 1 < text.size()) {
    auto pos = offset(text.substr(0, a), std::numeric_limits<std::uint32_t>::max());
    auto end = offset(text.substr(a + 1, b - a - 1), std::numeric_limits<std::uint32_t>::max());
    auto kind = offset(text.substr(b + 1, c - b - 1), std::numeric_limits<std::uint16_t>::max());
    // An empty range, with end equal to pos, is still valid.
    valid = pos && end && kind && *end >= *pos;
    if (valid && parsed.ok()) {
      check(parsed->pos == *pos && parsed->end == *end && parsed->kind == *kind, "node handle numbers");
      check(parsed->path.view() == text.substr(c + 1), "node handle path");
    }
  }
  // Catches a disagreement in either direction, as the comparisons above run only when both sides
  // accept.
  check(parsed.ok() == valid, "node handle accepted exactly when it has the form");
  if (!parsed.ok()) {
    check(parsed.error().kind() == fenro::FenroError::Kind::InvalidHandle, "node handle error kind");
    check(parsed.error().text().view() == text, "node handle error names the text");
  }
}

// Reads the same input as JSON text and as the parsed value, and requires the same outcome for
// handle type H.
template <class H>
void handle_value(std::string_view text, const fenro::Result<fenro::Json>& value) {
  fenro::Result<H> from_text = fenro::record::from_text<H>(text);
  if (!value.ok()) {
    check(!from_text.ok(), "handle text that is not JSON");
    return;
  }
  fenro::Result<H> from_value = fenro::record::from_value<H>(*value);
  // A mismatch aborts here, so past the next line both results hold a handle.
  check(from_text.ok() == from_value.ok(), "handle text and value readers agree");
  if (!from_value.ok()) return;
  check(from_text->text() == from_value->text(), "handle text and value readers read the same");
  if (value->is_string()) check(from_value->text() == value->template get_ref<const std::string&>(), "string handle kept");
  check(fenro::record::to_value(*from_value).is_string(), "handles are written as strings");
}

}  // namespace

// The raw bytes go to node_handle as they are, but the typed readers expect JSON, so a handle
// reaches their success path only in quotes. The text is parsed once and the result is shared by
// all four.
FENRO_FUZZ_TARGET(handles) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  node_handle(text);
  fenro::Result<fenro::Json> value = fenro::json::parse(text);
  handle_value<fenro::SnapshotHandle>(text, value);
  handle_value<fenro::TypeHandle>(text, value);
  handle_value<fenro::ProjectHandle>(text, value);
  handle_value<fenro::NodeHandle>(text, value);
  return 0;
}
