/*
 * Checks three pure helpers used when a server process is started: guessing the runtime kind from
 * the executable's path, making a path valid UTF-8, and building the command line. No process is
 * launched. The tables record the order of the rules and the odd paths, including bytes that are
 * not UTF-8.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fenro_client/api/client.h"
#include "fenro_client/api/spawn_stdio.h"

namespace fenro {
namespace {

TEST(InferRuntimeKind, PathTable) {
  struct Case {
    const char* path;
    const char* kind;
  };
  // Directory markers are tested before the file name, so a tsgo under native-preview is not
  // "typescript". Both slash styles separate names, and letter case and an .exe ending do not
  // matter. A bare "fenro" is custom, while "./fenro" is not: that name counts only after a
  // separator.
  const Case cases[] = {
      {"/usr/local/bin/tsgo", "typescript"},
      {"C:\\Tools\\TSC.EXE", "typescript"},
      {"tsgo", "typescript"},
      {"/opt/x/tsgo.exe", "typescript"},
      {"/opt/native-preview/bin/tsgo", "native-preview"},
      {"/work/node_modules/@typescript/native-preview-linux-x64/lib/tsgo", "native-preview"},
      {"/work/mock_fenro/server", "mock-fenro"},
      {"/work/MOCK_FENRO/native-preview/tsgo", "mock-fenro"},  // rule 1 before rule 2
      {"/usr/bin/fenro", "fenro"},
      {"./fenro", "fenro"},
      {"D:\\bin\\Fenro.exe", "fenro"},
      {"D:\\bin\\fenro", "fenro"},
      {"/bin/fenro.exe", "fenro"},
      {"fenro", "custom"},
      {"/usr/bin/tsgo-wrapper", "custom"},
      {"/usr/bin/tsgo/", "custom"},  // empty name
      {"", "custom"},
      {"/opt/\xff/tsc", "typescript"},
  };
  for (const auto& c : cases) EXPECT_EQ(client::infer_runtime_kind(c.path), c.kind) << c.path;
}

TEST(LossyUtf8, ReplacesEachIllFormedSequence) {
  EXPECT_EQ(client::lossy_utf8("/tmp/plain"), "/tmp/plain");
  EXPECT_EQ(client::lossy_utf8("/tmp/\xc3\xa9t\xc3\xa9"), "/tmp/\xc3\xa9t\xc3\xa9");
  // The literals are split because a hex escape takes every hex digit that follows, and "b" is
  // one.
  EXPECT_EQ(client::lossy_utf8("a\xff" "b"), "a\xEF\xBF\xBD" "b");
  // A truncated three-byte sequence is one replacement; a surrogate is three.
  EXPECT_EQ(client::lossy_utf8("a\xe2\x82" "b"), "a\xEF\xBF\xBD" "b");
  // After 0xED a second byte of 0xA0 is not allowed, so no valid prefix forms and each of the
  // three bytes is replaced alone.
  EXPECT_EQ(client::lossy_utf8("\xed\xa0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(client::lossy_utf8("\xf0\x9f\x98\x80!"), "\xf0\x9f\x98\x80!");
}

TEST(StdioArgs, CommandLineForms) {
  using V = std::vector<std::string>;
  // An empty callback list leaves the --callbacks option out entirely.
  std::vector<std::string_view> none;
  EXPECT_EQ(spawn_stdio::stdio_args("/p", false, none, true), (V{"--api", "--async", "--cwd", "/p"}));
  EXPECT_EQ(spawn_stdio::stdio_args("/p", true, none, false), (V{"--api", "--runExternalCode", "--cwd", "/p"}));
  EXPECT_EQ(spawn_stdio::stdio_args("/p", true, none, true),
            (V{"--api", "--async", "--runExternalCode", "--cwd", "/p"}));
  std::vector<std::string_view> all = {"readFile", "fileExists", "directoryExists", "getAccessibleEntries",
                                       "realpath"};
  EXPECT_EQ(spawn_stdio::stdio_args("/p", false, all, false),
            (V{"--api", "--cwd", "/p",
               "--callbacks=readFile,fileExists,directoryExists,getAccessibleEntries,realpath"}));
  // The directory goes out byte for byte, also when it is not UTF-8.
  auto args = spawn_stdio::stdio_args("/tmp/\xff\xfe", false, none, false);
  // Index 2 is the value after "--api" and "--cwd". Replacing its bad bytes would name a different
  // directory.
  EXPECT_EQ(args[2], "/tmp/\xff\xfe");
}

}  // namespace
}  // namespace fenro
