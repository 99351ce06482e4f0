// Virtual documents over arbitrary URIs, texts and edits: the URI check never fails to answer
// and a URI that passes makes a document; edits (read from JSON as applyChanges reads them, or
// built from the bytes) give exactly what a plain line-and-column walk gives, as one list and
// one call each, and a list that fails leaves the document as it was.
//
// Input: a selector byte, the URI, the text (NUL-terminated), then the edits: JSON when the
// selector is even; otherwise records of a flag byte, four position bytes and a NUL-terminated
// replacement.
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "fenro_core/json.h"
#include "fenro_core/record.h"
#include "fenro_core/utf8.h"
#include "fenro_lsp/lsp/virtual_document.h"
#include "fuzz_target.h"

namespace {

using namespace fenro;
using fuzz::check;

// The byte offset of a line and UTF-16 column by the plain walk: lines first, then characters.
Result<std::size_t> plain_offset(std::string_view text, std::uint32_t line, std::uint32_t character) {
  auto oob = [] { return FenroError::protocol(SmallString("virtual edit is out of bounds")); };
  std::size_t off = 0;
  for (std::uint32_t l = 0; l < line; ++l) {
    std::size_t nl = text.find('\n', off);
    if (nl == std::string_view::npos) return oob();
    off = nl + 1;
  }
  std::uint64_t count = 0;
  for (;;) {
    if (count == character) return off;
    if (off == text.size() || text[off] == '\n') return oob();
    utf8::Char ch = utf8::decode(text.substr(off));
    count += utf8::utf16_length(ch.code_point);
    if (count > character) return FenroError::protocol(SmallString("virtual edit splits a code point"));
    off += ch.length;
  }
}

// The edits applied in order to a copy; the first failure's text.
Result<std::string> plain_apply(std::string text, const std::vector<lsp::VirtualChange>& changes) {
  for (const lsp::VirtualChange& c : changes) {
    if (!c.range) {
      text = c.text;
      continue;
    }
    FENRO_TRY(std::size_t start, plain_offset(text, c.range->start.line, c.range->start.character));
    FENRO_TRY(std::size_t end, plain_offset(text, c.range->end.line, c.range->end.character));
    if (end < start) return FenroError::protocol(SmallString("virtual edit has an inverted range"));
    text.replace(start, end - start, c.text);
  }
  return text;
}

std::vector<lsp::VirtualChange> built_changes(fuzz::Input& in) {
  std::vector<lsp::VirtualChange> out;
  while (!in.empty() && out.size() < 16) {
    std::uint8_t flags = in.byte();
    lsp::VirtualChange c;
    if (flags & 1) {
      // Small lines and columns mostly; a flag bit makes one of them large.
      std::uint32_t v[4] = {in.byte(), in.byte(), in.byte(), in.byte()};
      if (flags & 2) v[flags >> 6] = 0xFFFFFFFFu - v[flags >> 6];
      c.range = lsp::Range{{v[0], v[1]}, {v[2], v[3]}};
      if (flags & 4) c.range_length = v[0];
    }
    c.text = std::string(in.text());
    out.push_back(std::move(c));
  }
  return out;
}

}  // namespace

FENRO_FUZZ_TARGET(virtual_document) {
  fuzz::Input in(data, size);
  std::uint8_t selector = in.byte();
  std::string_view uri = in.text();
  std::string_view text = in.text();

  std::optional<std::string> uri_error = lsp::virtual_document::uri_reference_error(uri);
  Result<lsp::VirtualDocument> doc = lsp::VirtualDocument::parse_uri(uri, "typescript", text);
  check(doc.ok() == !uri_error.has_value(), "a URI that passes the check makes a document");
  if (!doc.ok()) {
    check(doc.error().text().view() == "invalid virtual uri: " + *uri_error, "the refusal names the check's reason");
    doc = lsp::VirtualDocument::parse_uri("untitled:/a.ts", "typescript", text);
    check(doc.ok(), "a plain URI makes a document");
  } else {
    check(doc->uri() == uri, "the URI is kept as given");
  }

  std::vector<lsp::VirtualChange> changes;
  if (selector % 2 == 0) {
    Result<Json> value = json::parse(in.take_rest());
    if (!value.ok()) return 0;
    auto read = record::from_value<std::vector<lsp::VirtualChange>>(std::move(*value));
    if (!read.ok()) return 0;
    changes = std::move(*read);
  } else {
    changes = built_changes(in);
  }

  // The same edits one call each, as typing sends them, on a copy: each is found from where the
  // one before it ended and gives what the plain walk gives, or fails as it does.
  {
    lsp::VirtualDocument typed = *doc;
    std::string plain = typed.text();
    for (const lsp::VirtualChange& c : changes) {
      Result<std::string> next = plain_apply(plain, {c});
      auto r = typed.apply_changes({c});
      check(r.ok() == next.ok(), "one edit fails exactly when the plain walk fails");
      if (next.ok()) plain = std::move(*next);
      check(typed.text() == plain, "one edit at a time gives the plain walk's text");
    }
  }

  std::string before = doc->text();
  std::int32_t version = doc->version();
  Result<std::string> expected = plain_apply(before, changes);
  auto events = doc->apply_changes(changes);
  check(events.ok() == expected.ok(), "edits fail exactly when the plain walk fails");
  if (!events.ok()) {
    check(events.error().to_string() == expected.error().to_string(), "the same refusal");
    check(doc->text() == before && doc->version() == version, "a failed list leaves the document as it was");
    return 0;
  }
  check(doc->text() == *expected, "edits give the plain walk's text");
  check(events->size() == changes.size(), "one event per change");
  check(doc->version() == (changes.empty() ? version : version + 1), "the version rises once per list");
  for (std::uint32_t line : {0u, 1u, 7u}) {
    for (std::uint32_t ch : {0u, 1u, 3u, 0xFFFFFFFFu}) {
      auto a = lsp::virtual_document::byte_offset(doc->text(), line, ch);
      auto b = plain_offset(doc->text(), line, ch);
      check(a.ok() == b.ok() && (!a.ok() || *a == *b), "byte offsets agree");
    }
  }
  return 0;
}
