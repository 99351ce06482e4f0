// Writes a seed corpus for the decoder's fuzz target: valid files of both versions, with and
// without content mappings, into the directory given as the only argument.
#include <cstdio>
#include <string>

#include "../core/fenro_client/api/encoded_file_writer.h"

using namespace fenro::testing;

namespace {
// The directory must already exist, since fopen creates none. Mode "wb" truncates a file of the
// same name, so a second run into one directory replaces its seeds, and binary mode keeps the
// bytes exactly as built.
void write(const std::string& dir, const std::string& name, const Bytes& b) {
  std::string path = dir + "/" + name;
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(b.data(), 1, b.size(), f);
    std::fclose(f);
  }
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus directory>\n", argv[0]);
    return 2;
  }
  std::string dir = argv[1];
  // Each pass writes three seeds, so a full run leaves six, from v7-plain to v8-wide.
  for (std::uint8_t v : {7, 8}) {
    std::string tag = "v" + std::to_string(v);
    write(dir, tag + "-plain", EncodedFileWriter::basic("const a = 1;\n", "/a.ts", "/a.ts", v).build());
    // The last character takes two UTF-8 bytes: the text is 13 bytes but 12 characters, so byte
    // and character offsets differ after it.
    EncodedFileWriter m = EncodedFileWriter::basic("let x = 1; \xC3\xA9", "/a.vue", "/a.vue", v);
    m.set(kExtOriginalText, m.add_string("<script>let x = 1;</script>"));
    m.set(kExtContentMapper, m.add_string("mapper"));
    m.set(kExtVirtualFileName, m.add_string("/a.vue.ts"));
    m.set(kExtCanonical, m.add_string("/a.vue"));
    // The first values run 20, 0, 10, so they do not ascend, and the records hold six values or
    // five.
    m.set(kExtSpanMap, m.add_structured(mp::segments({{20, 5, 30, 5, 1, 7}, {0, 10, 8, 10, 0}, {10, 0, 18, 0, 2}})));
    m.set(kExtDirectives, m.add_structured(mp::directives({{1, 2, 3, 4, 1, 2578}, {0, 0, 0, 0, 0, 0}})));
    m.set(kExtSupplemental, m.add_structured(mp::strings({"/b.ts", std::string(40, 'n')})));
    write(dir, tag + "-mapped", m.build());
    EncodedFileWriter w = EncodedFileWriter::basic("x", "/w.ts", "/w.ts", v);
    Bytes wide;
    mp::array(wide, 2, 4);
    mp::array(wide, 6);
    // The count given to mp::array must match the values that follow: six here, five below.
    // 0x100000000 needs 33 bits, one more than a 32-bit position holds.
    for (std::uint64_t x : {0x1ull, 0x100ull, 0x10000ull, 0x100000000ull, 0ull, 0xFFFFFull}) mp::uint(wide, x, 8);
    mp::array(wide, 5);
    for (std::uint64_t x : {1ull, 2ull, 3ull, 4ull, 1ull}) mp::uint(wide, x, 2);
    w.set(kExtSpanMap, w.add_structured(wide)).record_offset(8);
    write(dir, tag + "-wide", w.build());
  }
  return 0;
}
