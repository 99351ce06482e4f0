/*
 * Checks both directions of the updateSnapshot exchange: arguments turned into request params, and
 * server replies turned into the form handed to JavaScript. Arguments go through the record
 * reader, the request type and the driver's serializer, and the final JSON text is compared.
 * Replies are read by two routes, from a parsed JSON value and straight from text, which must
 * agree on the result. Failures are compared by message, so the tables also fix which part of the
 * input gets blamed.
 */
#include "fenro_client/api/changes.h"

#include <gtest/gtest.h>

#include <string>

#include "fenro_client/api/driver.h"
#include "fenro_client/api/requests_core.h"
#include "wire_testing.h"

namespace fenro {
namespace {

using wire_testing::text_outcome;
using wire_testing::text_round_trip;
using wire_testing::value_outcome;
using wire_testing::value_round_trip;

// The params of "updateSnapshot" for a JavaScript argument (as a JSON value).
std::string update_params(std::string_view argument) {
  // Two steps can fail, reading the argument and serializing the request, and both report through
  // the same "error: " prefix. The params are moved into the request, so `p` must not be read
  // afterwards.
  auto p = record::from_value<UpdateSnapshotParams>(wire_testing::J(argument));
  if (!p.ok()) return "error: " + p.error().to_string();
  auto params = driver::serialize_api_params("updateSnapshot", UpdateSnapshotRequest::from_params(std::move(*p)));
  if (!params.ok()) return "error: " + params.error().to_string();
  return params->dump();
}

TEST(UpdateSnapshotParamsTest, ArgumentsBecomeWireParams) {
  struct Case {
    const char* argument;
    const char* params;
  };
  // Null and absent fields are both left out, and the single openProject becomes a list. File
  // changes are tried as an invalidateAll record first: a boolean there wins and drops the lists
  // beside it, while "yes" does not fit, so the lists are read and the flag is ignored. If neither
  // form fits, the error names only the enum and not the inner cause. Overlay changes have one
  // form and keep exact errors. A version must fit in 32 signed bits, so 2147483648, one past the
  // maximum, is refused.
  const Case cases[] = {
      {"{}", "{}"},
      {"[null, null, null]", "{}"},
      {R"({"openProject":"/p/tsconfig.json"})", R"({"openProjects":["/p/tsconfig.json"]})"},
      {R"({"openProject":null,"fileChanges":null,"overlayChanges":null})", "{}"},
      {R"({"fileChanges":{"invalidateAll":true}})", R"({"fileChanges":{"invalidateAll":true}})"},
      {R"({"fileChanges":{"invalidateAll":false}})", R"({"fileChanges":{"invalidateAll":false}})"},
      {R"({"fileChanges":{"invalidateAll":true,"changed":["a.ts"]}})", R"({"fileChanges":{"invalidateAll":true}})"},
      {R"({"fileChanges":{"changed":["a.ts"]}})", R"({"fileChanges":{"changed":["a.ts"]}})"},
      {R"({"fileChanges":{"changed":[],"created":[{"uri":"file:///b.ts","x":1}],"deleted":["c.ts"]}})",
       R"({"fileChanges":{"created":[{"uri":"file:///b.ts"}],"deleted":["c.ts"]}})"},
      {R"({"fileChanges":{}})", R"({"fileChanges":{}})"},
      {R"({"fileChanges":[]})", R"({"fileChanges":{}})"},
      {R"({"fileChanges":[["a.ts"]]})", R"({"fileChanges":{"changed":["a.ts"]}})"},
      {R"({"fileChanges":{"invalidateAll":"yes","changed":["a.ts"]}})", R"({"fileChanges":{"changed":["a.ts"]}})"},
      {R"({"fileChanges":"a.ts"})", "error: data did not match any variant of untagged enum FileChanges"},
      {R"({"fileChanges":5})", "error: data did not match any variant of untagged enum FileChanges"},
      {R"({"fileChanges":{"changed":[1]}})", "error: data did not match any variant of untagged enum FileChanges"},
      {R"({"overlayChanges":{}})", R"({"overlayChanges":{}})"},
      {R"({"overlayChanges":{"upsert":[{"document":"a.ts","text":"x","version":3,"languageId":null}]}})",
       R"({"overlayChanges":{"upsert":[{"document":"a.ts","text":"x","version":3}]}})"},
      {R"({"overlayChanges":{"upsert":[["a.ts","x",null,"typescript"]],"delete":[{"uri":"file:///b.ts"}]}})",
       R"({"overlayChanges":{"delete":[{"uri":"file:///b.ts"}],"upsert":[{"document":"a.ts","languageId":"typescript","text":"x"}]}})"},
      {R"({"overlayChanges":{"upsert":[{"document":"a.ts"}]}})", "error: missing field `text`"},
      {R"({"overlayChanges":{"upsert":[["a.ts","x",1]]}})",
       "error: invalid length 3, expected struct OverlayUpdate with 4 elements"},
      {R"({"overlayChanges":{"upsert":[{"document":"a.ts","text":"x","version":2147483648}]}})",
       "error: invalid value: integer `2147483648`, expected i32"},
      {R"({"overlayChanges":{"upsert":null}})", "error: invalid type: null, expected a sequence"},
      {R"({"overlayChanges":{"delete":[7]}})", "error: data did not match any variant of untagged enum DocumentIdentifier"},
      {R"({"openProject":1})", "error: invalid type: integer `1`, expected a string"},
      {"[]", "error: invalid length 0, expected struct UpdateSnapshotParams with 3 elements"},
      {"[null, null, null, null]", "error: invalid length 4, expected fewer elements in array"},
      {"\"p\"", "error: invalid type: string \"p\", expected struct UpdateSnapshotParams"},
  };
  for (const auto& c : cases) {
    // The trace names the argument on a failure, since the loop would otherwise point at the same
    // line for every row.
    SCOPED_TRACE(c.argument);
    EXPECT_EQ(update_params(c.argument), c.params);
  }
}

TEST(UpdateSnapshotParamsTest, EmptyOverlayChangesAreStillPresent) {
  // The client checks the server's overlay support whenever overlay changes are present.
  auto p = record::from_value<UpdateSnapshotParams>(wire_testing::J(R"({"overlayChanges":{}})"));
  ASSERT_TRUE(p.ok());
  // An empty object must not collapse into absence here, as null does, or that check would be
  // skipped.
  EXPECT_TRUE(p->overlay_changes.has_value());
}

TEST(UpdateSnapshotResponseTest, ReadsFromValueAndTextAndWritesTheJavaScriptForm) {
  struct Case {
    const char* reply;
    const char* written;  // or the error, as read from a value
  };
  // A numeric snapshot is written as a string, so 17 becomes "17". For `changes`, null means
  // absent, but an empty object survives as {}; empty lists and maps inside it are dropped.
  // `compilerOptions` may be null yet must be present. Project keys come out in text order, so
  // "12" precedes "p10", and "p10" precedes "p9". In array form the optional last element still
  // has to be there, as null if need be, which is why a reply of two elements fails.
  const Case cases[] = {
      {R"({"snapshot":17,"projects":[]})", R"({"projects":[],"snapshot":"17"})"},
      {R"({"snapshot":"s1","projects":[],"changes":null})", R"({"projects":[],"snapshot":"s1"})"},
      {R"({"snapshot":"s1","projects":[],"changes":{}})", R"({"changes":{},"projects":[],"snapshot":"s1"})"},
      {R"({"snapshot":"s1","projects":[],"changes":{"changedProjects":{},"removedProjects":[]}})",
       R"({"changes":{},"projects":[],"snapshot":"s1"})"},
      {R"(["s1", [], null])", R"({"projects":[],"snapshot":"s1"})"},
      {R"({"snapshot":1,"projects":[{"id":"p","configFileName":"p","compilerOptions":null,"rootFiles":[]}]})",
       R"({"projects":[{"compilerOptions":null,"configFileName":"p","id":"p","rootFiles":[]}],"snapshot":"1"})"},
      {R"({"snapshot":1,"projects":[],"changes":{"changedProjects":{"p9":{},"p10":[["a"]],"12":{"deletedFiles":["b"]}}}})",
       R"({"changes":{"changedProjects":{"12":{"deletedFiles":["b"]},"p10":{"changedFiles":["a"]},"p9":{}}},"projects":[],"snapshot":"1"})"},
      {R"({"snapshot":1,"projects":[],"changes":{"removedProjects":["p","q"]}})",
       R"({"changes":{"removedProjects":["p","q"]},"projects":[],"snapshot":"1"})"},
      {"null", "error: invalid type: null, expected struct UpdateSnapshotResponse"},
      {"{}", "error: missing field `snapshot`"},
      {R"({"snapshot":1})", "error: missing field `projects`"},
      {R"(["s1", []])", "error: invalid length 2, expected struct UpdateSnapshotResponse with 3 elements"},
      {R"({"snapshot":1,"projects":[{"id":7}]})", "error: invalid type: integer `7`, expected a string"},
      {R"({"snapshot":1,"projects":[{"id":"p","configFileName":"p","rootFiles":[]}]})",
       "error: missing field `compilerOptions`"},
      {R"({"snapshot":1,"projects":[["p","p",{}]]})",
       "error: invalid length 3, expected struct ProjectResponse with 4 elements"},
      {R"({"snapshot":1,"projects":[],"changes":{"changedProjects":null}})", "error: invalid type: null, expected a map"},
      {R"({"snapshot":1,"projects":[],"changes":{"changedProjects":[]}})",
       "error: invalid type: sequence, expected a map"},
      {R"({"snapshot":1,"projects":[],"changes":{"changedProjects":{"p":5}}})",
       "error: invalid type: integer `5`, expected struct ProjectFileChanges"},
      {R"({"snapshot":1,"projects":[],"changes":{"removedProjects":[1]}})",
       "error: invalid type: integer `1`, expected a string"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    EXPECT_EQ(value_round_trip<UpdateSnapshotResponse>(c.reply), c.written);
    std::string from_text = text_round_trip<UpdateSnapshotResponse>(c.reply);
    // Errors read from text end with a line and column that errors read from a value lack, so only
    // the leading part is compared here. The value route above is compared in full.
    EXPECT_EQ(from_text.substr(0, std::string_view(c.written).size()), c.written);
  }
}

// Repeated keys are treated in two ways: in a map keyed by project the later entry replaces the
// earlier one, while a repeated field of the record itself is an error.
TEST(UpdateSnapshotResponseTest, TextKeepsTheLaterEntryOfARepeatedProject) {
  EXPECT_EQ(text_round_trip<UpdateSnapshotResponse>(
                R"({"snapshot":1,"projects":[],"changes":{"changedProjects":{"p":{"changedFiles":["a"]},"p":{"changedFiles":["b"]}}}})"),
            R"({"changes":{"changedProjects":{"p":{"changedFiles":["b"]}}},"projects":[],"snapshot":"1"})");
  // Counting from 1, the second "snapshot" key fills columns 15 to 24, so column 25 is the colon
  // after it.
  EXPECT_EQ(text_outcome<UpdateSnapshotResponse>(R"({"snapshot":1,"snapshot":2,"projects":[]})"),
            "duplicate field `snapshot` at line 1 column 25");
  EXPECT_EQ(text_outcome<UpdateSnapshotResponse>("null"),
            "invalid type: null, expected struct UpdateSnapshotResponse at line 1 column 4");
}

TEST(UpdateSnapshotResponseTest, RepliesOfTheRealServer) {
  struct Case {
    const char* fixture;
    const char* written;
  };
  // The three replies follow one project through being opened, changed and closed, with snapshots
  // 1, 2 and 3. The first has no `changes` at all, the second lists the changed file under its
  // project, and the third names the project as removed.
  const Case cases[] = {
      {"update_snapshot_open",
       R"({"projects":[{"compilerOptions":{"configFilePath":"/project/tsconfig.json","lib":["lib.es2022.d.ts"],"module":99,"noEmit":true,"strict":true,"target":9},"configFileName":"/project/tsconfig.json","id":"/project/tsconfig.json","rootFiles":["/project/src/a.ts","/project/src/b.ts"]}],"snapshot":"1"})"},
      {"update_snapshot_changed",
       R"({"changes":{"changedProjects":{"/project/tsconfig.json":{"changedFiles":["/project/src/a.ts"]}}},"projects":[{"compilerOptions":{"configFilePath":"/project/tsconfig.json","lib":["lib.es2022.d.ts"],"module":99,"noEmit":true,"strict":true,"target":9},"configFileName":"/project/tsconfig.json","id":"/project/tsconfig.json","rootFiles":["/project/src/a.ts","/project/src/b.ts"]}],"snapshot":"2"})"},
      {"update_snapshot_closed", R"({"changes":{"removedProjects":["/project/tsconfig.json"]},"projects":[],"snapshot":"3"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fixture);
    std::string reply = wire_testing::reply_fixture(c.fixture);
    // Stops at once when the fixture gives no text, so that the cause is not hidden behind two
    // parse errors.
    ASSERT_FALSE(reply.empty());
    EXPECT_EQ(text_round_trip<UpdateSnapshotResponse>(reply), c.written);
    // Both routes must give the full expected text here, since none of these replies is meant to
    // fail.
    EXPECT_EQ(value_round_trip<UpdateSnapshotResponse>(reply), c.written);
  }
}

}  // namespace
}  // namespace fenro
