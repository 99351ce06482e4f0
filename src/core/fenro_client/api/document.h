#pragma once
// DocumentIdentifier: one source document named for the API server, by a plain file name (a
// JSON string) or by a URI (an object with the single key "uri"). Neither text is checked or
// normalised.
#include <string_view>
#include <utility>
#include <variant>

#include "fenro_core/record.h"
#include "fenro_core/small_string.h"

namespace fenro {

struct DocumentIdentifier {
  struct FileName {
    SmallString name;
  };
  // The URI form, read from an object by its key "uri" (other keys ignored).
  struct Uri {
    SmallString uri;
    static constexpr std::string_view kName = "Uri";
    static constexpr std::string_view kExpecting = "struct variant DocumentIdentifier::Uri";
    static constexpr bool kObjectOnly = true;
    static constexpr auto kFields = std::make_tuple(record::required("uri", &Uri::uri));
  };

  std::variant<FileName, Uri> form;

  DocumentIdentifier() = default;
  DocumentIdentifier(FileName f) : form(std::move(f)) {}  // NOLINT: either form is an identifier
  DocumentIdentifier(Uri u) : form(std::move(u)) {}       // NOLINT

  static DocumentIdentifier file_name(std::string_view name) { return FileName{SmallString(name)}; }
  static DocumentIdentifier uri(std::string_view uri) { return Uri{SmallString(uri)}; }

  bool is_file_name() const noexcept { return form.index() == 0; }
  bool is_uri() const noexcept { return form.index() == 1; }
  // The file name or the URI.
  std::string_view text() const noexcept {
    return is_file_name() ? std::get<FileName>(form).name.view() : std::get<Uri>(form).uri.view();
  }
};

}  // namespace fenro

namespace fenro::record {

template <>
struct Codec<DocumentIdentifier::FileName> {
  static Result<DocumentIdentifier::FileName> from_value(Json&& v) {
    FENRO_TRY(SmallString name, Codec<SmallString>::from_value(std::move(v)));
    return DocumentIdentifier::FileName{std::move(name)};
  }
  static Json to_value(const DocumentIdentifier::FileName& f) { return Codec<SmallString>::to_value(f.name); }
};

template <>
struct Codec<DocumentIdentifier> {
  // The string form first, then the URI object; the single forms' errors are not reported.
  static Result<DocumentIdentifier> from_value(Json&& v) {
    return untagged_from_value<DocumentIdentifier, DocumentIdentifier::FileName, DocumentIdentifier::Uri>(
        std::move(v), "DocumentIdentifier");
  }
  static Json to_value(const DocumentIdentifier& d) {
    return std::visit([](const auto& f) { return Codec<std::remove_cvref_t<decltype(f)>>::to_value(f); }, d.form);
  }
};

}  // namespace fenro::record
