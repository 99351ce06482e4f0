/*
 * Recovers the default texts of a signature's type parameters from the source of its declaration.
 * The signature's handle gives a path and offsets; the source comes from the caller's override,
 * else from disk, else from the API client. The offsets are tried as UTF-16 and then as bytes, and
 * each candidate slice is scanned for a type parameter list. The number of parameters in the
 * signature decides which candidate is accepted. A missing or unusable source leads to an empty
 * list.
 */
#include "fenro_client/api/type_parameter_defaults.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "fenro_client/api/client.h"
#include "fenro_client/api/source_scan.h"
#include "fenro_core/utf8.h"
#include "fenro_core/utils/split.h"

namespace fenro::api_client {

namespace {

// Closes a descriptor when it goes out of scope.
class Descriptor {
 public:
  // A negative descriptor from a failed open is accepted; the destructor then closes nothing.
  explicit Descriptor(int fd) : fd_(fd) {}
  // Copying is disabled because two owners would close the same descriptor twice, and its number
  // may already belong to another file.
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const noexcept { return fd_; }

 private:
  int fd_;
};

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The candidate byte ranges of a declaration at UTF-16 [start, end) of `text`: the converted
// range, then the offsets taken as bytes when that is another valid range.
std::vector<ByteRange> declaration_ranges(std::string_view text, std::uint32_t start, std::uint32_t end) {
  // In an all-ASCII text both readings agree and one range remains. With one "é" earlier in the
  // file, UTF-16 offset 10 is byte 11, so the two readings differ and both are kept, the converted
  // one first.
  std::vector<ByteRange> out;
  if (auto converted = utf16_byte_range(text, start, end)) out.push_back(*converted);
  ByteRange raw{start, end};
  if (raw.start <= raw.end && raw.end <= text.size() && is_char_boundary(text, raw.start) &&
      is_char_boundary(text, raw.end) && (out.empty() || out.front() != raw)) {
    out.push_back(raw);
  }
  return out;
}

}  // namespace

std::optional<std::string> read_declaring_file(std::string_view path) {
  // c_str() would end at the embedded null, and a different path would be opened.
  if (path.find('\0') != std::string_view::npos) return std::nullopt;
  std::string name(path);
  // Only a regular file is opened at all (opening some devices does something); what was
  // opened is checked again, since the path may have changed in between.
  struct stat info {};
  if (::stat(name.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  // O_NONBLOCK keeps the open from waiting if the path has meanwhile become a FIFO, and O_NOCTTY
  // keeps a terminal from becoming the controlling one.
  Descriptor fd(::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (fd.get() < 0) return std::nullopt;
  if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  // The sign is tested before the cast, which would turn a negative size into a huge one.
  if (info.st_size < 0 || static_cast<std::uint64_t>(info.st_size) > kMaxDeclarationFileBytes) return std::nullopt;
  std::string text;
  text.resize(static_cast<std::size_t>(info.st_size));
  std::size_t have = 0;
  for (;;) {
    // A file that grew since fstat is read on, up to the bound and one byte beyond it.
    if (have == text.size()) {
      if (text.size() > kMaxDeclarationFileBytes) return std::nullopt;
      text.resize(std::min(kMaxDeclarationFileBytes + 1, std::max<std::size_t>(text.size() * 2, 4096)));
    }
    ssize_t n = ::read(fd.get(), text.data() + have, text.size() - have);
    if (n < 0) {
      // A signal interrupted the read before it delivered data, so it is simply repeated.
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (n == 0) break;
    have += static_cast<std::size_t>(n);
  }
  if (have > kMaxDeclarationFileBytes) return std::nullopt;
  // Drops the unused tail left by growth or by a file that shrank after fstat.
  text.resize(have);
  if (!utf8::is_valid(text)) return std::nullopt;
  return text;
}

std::optional<std::vector<std::string>> type_parameter_defaults_in_declaration(std::string_view declaration) {
  std::optional<std::size_t> open = first_top_level_opening_angle(declaration);
  if (!open) return std::nullopt;
  std::optional<std::size_t> parameters = first_top_level_opening_paren(declaration);
  // Without a parameter list, or with the "<" inside it, this is no list of type parameters.
  if (!parameters || *open > *parameters) return std::nullopt;
  std::optional<std::size_t> close = matching_angle_close(declaration, *open);
  if (!close) return std::nullopt;
  std::string_view inner = declaration.substr(*open + 1, *close - *open - 1);
  std::vector<std::string> defaults;
  for (const ByteRange& piece : split_top_level_ranges(inner)) {
    std::string_view text = inner.substr(piece.start, piece.size());
    std::optional<std::size_t> equals = first_top_level_index_of_any(text, "=");
    // A piece without "=" adds an empty string, which keeps entries aligned with the parameters:
    // `f<T, U = string>(x: T)` gives "" and "string".
    defaults.emplace_back(equals ? split::trim(text.substr(*equals + 1)) : std::string_view());
  }
  return defaults;
}

Result<std::string> source_text_for_signature_declaration(const ApiClient& client, const SnapshotHandle& snapshot,
                                                          const ProjectHandle& project, std::string_view path,
                                                          const SignatureSourceOverride* source) {
  // The override also matches when its file name merely ends with `path`, and its text is then
  // returned without touching the disk.
  if (source && (source->file == path || ends_with(source->file, path))) return source->source_text;
  // Any refusal by read_declaring_file, whether for a missing file, its size or its encoding,
  // falls through to the client.
  if (std::optional<std::string> text = read_declaring_file(path)) return std::move(*text);
  FENRO_TRY(std::optional<Bytes> bytes, client.get_source_file(snapshot, project, std::string(path)));
  // An absent file becomes an empty text rather than an error, so the caller finds no declaration
  // in it and reports no defaults.
  if (!bytes) return std::string();
  std::string text(bytes->begin(), bytes->end());
  if (!utf8::is_valid(text)) return std::string();
  return text;
}

Result<std::vector<std::string>> type_parameter_default_texts_for_signature(const ApiClient& client,
                                                                            const SnapshotHandle& snapshot,
                                                                            const ProjectHandle& project,
                                                                            const SignatureResponse& signature,
                                                                            const SignatureSourceOverride* source) {
  if (!signature.declaration) return std::vector<std::string>();
  Result<ParsedNodeHandle> parsed = signature.declaration->parse();
  // A handle that does not parse is treated like a missing declaration, not as a failure.
  if (!parsed.ok()) return std::vector<std::string>();
  FENRO_TRY(std::string text,
            source_text_for_signature_declaration(client, snapshot, project, parsed->path.view(), source));
  std::optional<std::vector<std::string>> fallback;
  for (const ByteRange& range : declaration_ranges(text, parsed->pos, parsed->end)) {
    std::optional<std::vector<std::string>> defaults =
        type_parameter_defaults_in_declaration(std::string_view(text).substr(range.start, range.size()));
    if (!defaults) continue;
    // A matching count accepts the candidate at once. If the signature has two parameters and the
    // converted range yields one default but the byte range yields two, the second wins.
    if (defaults->size() == signature.type_parameters.size()) return std::move(*defaults);
    // Only the first mismatched result is kept, so the converted range takes precedence when
    // neither count fits.
    if (!fallback && !defaults->empty()) fallback = std::move(defaults);
  }
  if (fallback) return std::move(*fallback);
  return std::vector<std::string>();
}

}  // namespace fenro::api_client
