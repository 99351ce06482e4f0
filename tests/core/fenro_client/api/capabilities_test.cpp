/*
 * Checks how a capabilities reply is read into typed records, and how LSP support is derived from
 * the runtime kind. Replies are read through the generic record reader, then flattened to one line
 * by `describe`, so each table row compares the whole record and a flag set by mistake shows up
 * too. Rows that must fail compare the error text instead. The last test covers copying a runtime
 * record.
 */
#include "fenro_client/api/capabilities.h"

#include <gtest/gtest.h>

#include <string>

#include "wire_testing.h"

namespace fenro {
namespace {

using wire_testing::value_outcome;

// Every flag and text of a capabilities record, as one line.
std::string describe(const CapabilitiesResponse& c) {
  // An absent text prints as "-", which keeps it apart from an empty string.
  auto text = [](const std::optional<SmallString>& s) { return s ? s->str() : std::string("-"); };
  auto flag = [](bool b) { return b ? '1' : '0'; };
  std::string out = text(c.runtime.kind) + "," + text(c.runtime.executable) + "," + text(c.runtime.transport) + ",";
  out += flag(c.runtime.capability_endpoint);
  out += std::string(" overlay ") + flag(c.overlay.update_snapshot_overlay_changes);
  out += std::string(" diagnostics ") + flag(c.diagnostics.snapshot) + flag(c.diagnostics.project) + flag(c.diagnostics.file);
  out += std::string(" editor ") + flag(c.editor.hover) + flag(c.editor.definition) + flag(c.editor.references) +
         flag(c.editor.rename) + flag(c.editor.completion);
  out += std::string(" lsp ") + flag(c.lsp.available) + flag(c.lsp.editor.hover) + flag(c.lsp.editor.definition) +
         flag(c.lsp.editor.references) + flag(c.lsp.editor.rename) + flag(c.lsp.editor.completion);
  return out;
}

// A reply that cannot be read comes back as its error with the prefix "error: ", so good and bad
// rows share one table.
std::string read(std::string_view reply) {
  auto r = record::from_value<CapabilitiesResponse>(wire_testing::J(reply));
  return r.ok() ? describe(*r) : "error: " + r.error().to_string();
}

TEST(CapabilitiesResponseTest, ReadsFromValues) {
  constexpr const char* kNothing = "-,-,-,0 overlay 0 diagnostics 000 editor 00000 lsp 000000";
  struct Case {
    const char* reply;
    const char* read;
  };
  // A record may come as an object or as an array of its fields in order. Missing object keys and
  // unknown keys are tolerated, and null stands for absent in an optional text, but null is an
  // error for a flag or a nested record. In array form a runtime needs its three texts while the
  // fourth element may be left out; surplus elements are refused. For example,
  // "lsp":[true,[false,true]] sets available, leaves hover off and sets definition, which prints
  // as 101000.
  const Case cases[] = {
      {"{}", kNothing},
      {"[]", kNothing},
      {R"({"runtime":{},"lsp":{}})", kNothing},
      {R"({"diagnostics":{"hover":true}})", kNothing},
      {R"({"overlay":{"updateSnapshotOverlayChanges":true}})",
       "-,-,-,0 overlay 1 diagnostics 000 editor 00000 lsp 000000"},
      {R"({"runtime":{"kind":null,"transport":"jsonrpc"}})",
       "-,-,jsonrpc,0 overlay 0 diagnostics 000 editor 00000 lsp 000000"},
      {R"({"runtime":["typescript","/bin/tsc","msgpack"]})",
       "typescript,/bin/tsc,msgpack,0 overlay 0 diagnostics 000 editor 00000 lsp 000000"},
      {R"({"runtime":["k","e","t",true],"diagnostics":[true,false,true],"editor":[true,true],"lsp":[true,[false,true]]})",
       "k,e,t,1 overlay 0 diagnostics 101 editor 11000 lsp 101000"},
      {R"({"lsp":{"available":true},"future":{"x":1}})", "-,-,-,0 overlay 0 diagnostics 000 editor 00000 lsp 100000"},
      {"null", "error: invalid type: null, expected struct CapabilitiesResponse"},
      {R"({"overlay":null})", "error: invalid type: null, expected struct OverlayCapabilities"},
      {R"({"lsp":{"editor":"x"}})", "error: invalid type: string \"x\", expected struct EditorCapabilities"},
      {R"({"overlay":{"updateSnapshotOverlayChanges":null}})", "error: invalid type: null, expected a boolean"},
      {R"({"runtime":{"kind":7}})", "error: invalid type: integer `7`, expected a string"},
      {R"({"runtime":[]})", "error: invalid length 0, expected struct RuntimeCapabilities with 4 elements"},
      {R"({"runtime":["a","b"]})", "error: invalid length 2, expected struct RuntimeCapabilities with 4 elements"},
      {R"({"overlay":[true,false]})", "error: invalid length 2, expected fewer elements in array"},
      {R"([{},{},{},{},{},{}])", "error: invalid length 6, expected fewer elements in array"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    EXPECT_EQ(read(c.reply), c.read);
  }
}

TEST(LspCapabilitiesTest, FromRuntimeKind) {
  struct Case {
    std::optional<SmallString> kind;
    bool available;
    bool editor;
  };
  // The kind must match exactly: "Fenro" and "fenro " with a trailing space get nothing.
  // "mock-fenro" is the one kind here with LSP but without editor features, so the two answers are
  // listed separately.
  const Case cases[] = {
      {SmallString("fenro"), true, true},       {SmallString("native-preview"), true, true},
      {SmallString("typescript"), true, true},  {SmallString("mock-fenro"), true, false},
      {SmallString("custom"), false, false},    {std::nullopt, false, false},
      {SmallString("Fenro"), false, false},     {SmallString("fenro "), false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind ? c.kind->str() : "absent");
    RuntimeCapabilities runtime;
    runtime.kind = c.kind;
    auto lsp = LspCapabilities::from_runtime(runtime);
    EXPECT_EQ(lsp.available, c.available);
    // The five editor flags are expected to move together, so one expected value serves for them
    // all.
    for (bool flag : {lsp.editor.hover, lsp.editor.definition, lsp.editor.references, lsp.editor.rename,
                      lsp.editor.completion})
      EXPECT_EQ(flag, c.editor);
  }
}

TEST(RuntimeCapabilitiesTest, CloneIsIndependent) {
  RuntimeCapabilities a;
  a.kind = SmallString("native-preview");
  a.executable = SmallString("/a/very/long/path/to/the/server/executable");
  a.capability_endpoint = true;
  RuntimeCapabilities b = a.clone();
  // Clearing the source after the copy shows that the clone keeps its own path and does not look
  // into the original.
  a.executable.reset();
  EXPECT_EQ(b.kind, SmallString("native-preview"));
  EXPECT_EQ(b.executable, SmallString("/a/very/long/path/to/the/server/executable"));
  EXPECT_TRUE(b.capability_endpoint);
  // Flags take JSON booleans only; the number 1 is not read as true.
  EXPECT_EQ(value_outcome<RuntimeCapabilities>(R"({"capabilityEndpoint":1})"),
            "invalid type: integer `1`, expected a boolean");
}

}  // namespace
}  // namespace fenro
