// The JSON text reader over arbitrary bytes: what it accepts writes back to text that reads as
// the same value, and the record readers of the server's payload texts agree with reading the
// parsed value (the text path refuses repeated keys, the value path cannot see them).
#include "fenro_client/api/capabilities.h"
#include "fenro_client/api/changes.h"
#include "fenro_client/api/responses.h"
#include "fenro_core/json.h"
#include "fenro_core/record.h"
#include "fuzz_target.h"

namespace {

using fenro::fuzz::check;

template <class T>
void agree(std::string_view text, const fenro::Result<fenro::Json>& parsed) {
  fenro::Result<T> from_text = fenro::record::from_text<T>(text);
  if (!from_text.ok()) {
    check(from_text.error().kind() == fenro::FenroError::Kind::Json, "record text error kind");
    check(from_text.error().json_error().line > 0, "record text error has a position");
    return;
  }
  check(parsed.ok(), "a record text that reads is JSON");
  fenro::Result<T> from_value = fenro::record::from_value<T>(parsed.value());
  check(from_value.ok(), "a record text that reads also reads as a value");
  check(fenro::record::to_value(*from_text) == fenro::record::to_value(*from_value), "text and value paths agree");
}

}  // namespace

FENRO_FUZZ_TARGET(json) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  fenro::Result<fenro::Json> parsed = fenro::json::parse(text);
  if (parsed.ok()) {
    std::string written = fenro::json::dump(*parsed);
    fenro::Result<fenro::Json> again = fenro::json::parse(written);
    check(again.ok(), "written text reads");
    check(*again == *parsed, "written text reads as the same value");
    check(fenro::json::dump(*again) == written, "writing is stable");
  } else {
    check(parsed.error().kind() == fenro::FenroError::Kind::Json, "parse error kind");
    check(parsed.error().json_error().line > 0, "parse error has a position");
  }
  agree<fenro::TypeResponse>(text, parsed);
  agree<fenro::SymbolResponse>(text, parsed);
  agree<fenro::SignatureResponse>(text, parsed);
  agree<fenro::UpdateSnapshotResponse>(text, parsed);
  agree<fenro::ConfigResponse>(text, parsed);
  agree<fenro::CapabilitiesResponse>(text, parsed);
  return 0;
}
