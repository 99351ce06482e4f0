#pragma once
// The default texts of a signature's type parameters (the "string" of `T = string`), read from
// the source text of its declaration: a text the caller holds for that file, else the file on
// disk, else the server's copy.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fenro_client/api/handles.h"
#include "fenro_client/api/responses.h"
#include "fenro_core/error.h"

namespace fenro {

class ApiClient;

namespace api_client {

// A file's source text as the caller holds it, read in place of that file.
struct SignatureSourceOverride {
  std::string file;
  std::string source_text;
};

// The largest declaring file read from disk; a larger one is asked of the server instead.
inline constexpr std::size_t kMaxDeclarationFileBytes = std::size_t{512} << 20;

// One default text per type parameter of the signature's declaration, in order, the empty text
// for one without a default; empty when there is no declaration, its handle does not parse, or
// its text holds no type-parameter list. The only failure is that of "getSourceFile".
Result<std::vector<std::string>> type_parameter_default_texts_for_signature(const ApiClient& client,
                                                                            const SnapshotHandle& snapshot,
                                                                            const ProjectHandle& project,
                                                                            const SignatureResponse& signature,
                                                                            const SignatureSourceOverride* source);

// The text of the declaring file at `path`: the override's text when its file name equals or
// ends with `path`; else the file read from disk as UTF-8; else the server's "getSourceFile"
// bytes as text (the empty text when it has none or they are not UTF-8).
Result<std::string> source_text_for_signature_declaration(const ApiClient& client, const SnapshotHandle& snapshot,
                                                          const ProjectHandle& project, std::string_view path,
                                                          const SignatureSourceOverride* source);

// The whole file at `path` as UTF-8 text, or none: when it cannot be opened or read, is not a
// regular file (a FIFO or a device is never waited for), is larger than
// kMaxDeclarationFileBytes, or is not valid UTF-8. Opened non-blocking, so the calling thread
// never waits on anything but the disk.
std::optional<std::string> read_declaring_file(std::string_view path);

// The defaults of the type-parameter list of one declaration text: the list of the first
// top-level "<" when it stands before the parameter list's "(", one text per parameter (the
// trimmed text after its top-level "=", or empty); none when there is no such list.
std::optional<std::vector<std::string>> type_parameter_defaults_in_declaration(std::string_view declaration);

}  // namespace api_client
}  // namespace fenro
