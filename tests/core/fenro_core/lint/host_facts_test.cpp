/*
 * Checks which fields derive_host_facts adds to a node from the raw facts already in its fields,
 * such as the list of ancestors or the facts about a call. Both helpers build a node from JSON
 * text, derive in place and hand back JSON text: derived gives all the fields, added a single one.
 * The tests compare those strings, so they pin value types as well as values. A key that was not
 * added reads as "absent", and a key the input already holds is expected to keep its value.
 */
#include "fenro_core/lint/host_facts.h"

#include <gtest/gtest.h>

#include <string>

#include "fenro_core/json.h"
#include "lint_test_util.h"

namespace fenro::lint {
namespace {

// The node `kind` [10, 20] with `fields`, after the derivation: its fields as JSON text.
std::string derived(std::string_view kind, std::string_view fields) {
  // The range matters to the try statement cases, whose start and end are measured against [10,
  // 20]. Text that does not read as a node fails the test inside testing::node, which then returns
  // an empty node.
  LintNode n = testing::node(std::string(R"({"kind": ")") + std::string(kind) + R"(", "range": [10, 20], "fields": )" +
                             std::string(fields) + "}");
  host_facts::derive_host_facts(n);
  // Dumps the raw facts along with the derived ones, so an unexpected extra key fails the
  // comparison too. Object keys come out sorted, whatever their order in the input.
  return json::dump(Json(n.fields));
}

// Whether the derivation added `key`, and its value.
std::string added(std::string_view kind, std::string_view fields, std::string_view key) {
  LintNode n = testing::node(std::string(R"({"kind": ")") + std::string(kind) + R"(", "range": [10, 20], "fields": )" +
                             std::string(fields) + "}");
  host_facts::derive_host_facts(n);
  // A field holding JSON null dumps as "null" and so stays distinct from a missing one. Strings
  // keep their quotes, hence expected values such as R"("Inner")".
  const Json* v = n.field(key);
  return v ? json::dump(*v) : "absent";
}

// Ancestors are listed from the outermost inwards, so the last function in the list is the
// nearest. In the first case that is the arrow function with async false, and the async
// declaration around it no longer counts; swapping the two gives true.
TEST(HostFacts, AsyncScopeFromTheNearestFunction) {
  const char* key = "__inAsyncScope";
  EXPECT_EQ(added("ReturnStatement",
                  R"({"__ancestorFacts": [{"kind": "FunctionDeclaration", "async": true}, {"kind": "ArrowFunctionExpression", "async": false}]})",
                  key),
            "absent");
  EXPECT_EQ(added("ReturnStatement",
                  R"({"__ancestorFacts": [{"kind": "ArrowFunctionExpression", "async": false}, {"kind": "FunctionDeclaration", "async": true}]})",
                  key),
            "true");
  // A function without "async" stops the scan; non-objects are skipped.
  EXPECT_EQ(added("ReturnStatement",
                  R"({"__ancestorFacts": [{"kind": "FunctionDeclaration", "async": true}, {"kind": "FunctionExpression"}, 3]})", key),
            "absent");
  // MethodFunctionLike counts as a function too, so the match on kind is wider than the
  // declaration, expression and arrow kinds used above.
  EXPECT_EQ(added("ReturnStatement", R"({"__ancestorFacts": [{"kind": "MethodFunctionLike", "async": true}, "x", null]})", key),
            "true");
  // Only for return statements; a value the host sent wins.
  EXPECT_EQ(added("CallExpression", R"({"__ancestorFacts": [{"kind": "FunctionDeclaration", "async": true}]})", key), "absent");
  EXPECT_EQ(added("ReturnStatement",
                  R"({"__inAsyncScope": false, "__ancestorFacts": [{"kind": "FunctionDeclaration", "async": true}]})", key),
            "false");
}

TEST(HostFacts, NearestClassName) {
  // Read from the end: {} has no className and "Inner" is the first string, so it wins over
  // "Outer". The number 3 stands where a name is expected and must not be taken for one.
  EXPECT_EQ(added("Identifier",
                  R"({"__ancestorFacts": [{"className": "Outer"}, {"className": 3}, {"kind": "X"}, {"className": "Inner"}, {}]})",
                  "__nearestClassName"),
            R"("Inner")");
  // Ancestor facts that are an object instead of an array yield nothing, even with a className
  // inside.
  EXPECT_EQ(added("Identifier", R"({"__ancestorFacts": {"className": "A"}})", "__nearestClassName"), "absent");
}

TEST(HostFacts, ReturnInsideATryStatement) {
  const char* key = "__returnAwaitRequiresAwait";
  // The try statement must cover the whole return statement [10, 20]. An end of 20 still covers
  // it, an end of 19 does not.
  EXPECT_EQ(added("ReturnStatement", R"({"__ancestorFacts": [{"kind": "TryStatement", "start": 5, "end": 20}]})", key), "true");
  EXPECT_EQ(added("ReturnStatement", R"({"__ancestorFacts": [{"kind": "TryStatement", "start": 5, "end": 19}]})", key), "absent");
  // A start given as the string "5" is not converted to a number, so this try statement is not
  // counted.
  EXPECT_EQ(added("ReturnStatement", R"({"__ancestorFacts": [{"kind": "TryStatement", "start": "5", "end": 20}]})", key),
            "absent");
  // The first try statement starts at 11, after the return statement's 10, and does not cover it;
  // the second does. Its end is 2 to the power of 32, which cut to 32 bits would become 0 and lose
  // the match.
  EXPECT_EQ(added("ReturnStatement",
                  R"({"__ancestorFacts": [{"kind": "TryStatement", "start": 11, "end": 30}, {"kind": "TryStatement", "start": 0, "end": 4294967296}]})",
                  key),
            "true");
  EXPECT_EQ(added("ThrowStatement", R"({"__ancestorFacts": [{"kind": "TryStatement", "start": 5, "end": 20}]})", key), "absent");
}

TEST(HostFacts, PromiseExecutorRejectCall) {
  const char* key = "__promiseExecutorRejectCall";
  const std::string call_facts = R"("__callFacts": {"calleeName": "reject"})";
  // Wraps the ancestor text in a list next to a call of reject. The text may hold several entries
  // separated by commas, as the last case does.
  auto with = [&](std::string_view ancestor) {
    return added("CallExpression", "{" + call_facts + R"(, "__ancestorFacts": [)" + std::string(ancestor) + "]}", key);
  };
  EXPECT_EQ(with(R"({"kind": "ArrowFunctionExpression", "paramNames": ["resolve", "reject"], "parentKind": "NewExpression", "parentCalleeName": "Promise"})"),
            "true");
  // The called name has to be the second parameter. Here reject comes first, the place where
  // Promise passes its resolve function.
  EXPECT_EQ(with(R"({"kind": "ArrowFunctionExpression", "paramNames": ["reject"], "parentKind": "NewExpression", "parentCalleeName": "Promise"})"),
            "absent");
  // The new expression may also be one level further up, given by the parentParent fields. The
  // name of the first parameter does not matter.
  EXPECT_EQ(with(R"({"kind": "FunctionExpression", "paramNames": ["ok", "reject"], "parentParentKind": "NewExpression", "parentParentCalleeName": "Promise"})"),
            "true");
  EXPECT_EQ(with(R"({"kind": "ArrowFunctionExpression", "paramNames": ["resolve", "reject"], "parentKind": "NewExpression", "parentCalleeName": "MyPromise"})"),
            "absent");
  // The nearest function decides, even when an outer one would match.
  EXPECT_EQ(with(R"({"kind": "ArrowFunctionExpression", "paramNames": ["resolve", "reject"], "parentKind": "NewExpression", "parentCalleeName": "Promise"}, {"kind": "FunctionExpression"})"),
            "absent");
}

TEST(HostFacts, CallSymbolAndReturnTypeFacts) {
  // Three call facts are lifted to the top level under a "__" prefix, with null and false copied
  // as they are. The key "other" stays where it was, which only the full dump can show.
  EXPECT_EQ(derived("CallExpression",
                    R"({"__callFacts": {"typeParameterCount": null, "expectedArgumentTypeTexts": [["string"]], "lastTypeArgumentIsAny": false, "other": 1}})"),
            R"({"__callFacts":{"expectedArgumentTypeTexts":[["string"]],"lastTypeArgumentIsAny":false,"other":1,"typeParameterCount":null},)"
            R"("__expectedArgumentTypeTexts":[["string"]],"__lastTypeArgumentIsAny":false,"__typeParameterCount":null})");
  // With deprecated false nothing is added, not even the reason that was sent along.
  EXPECT_EQ(derived("X", R"({"__symbolFacts": {"deprecated": false, "deprecationReason": "x"}})"),
            R"({"__symbolFacts":{"deprecated":false,"deprecationReason":"x"}})");
  EXPECT_EQ(added("X", R"({"__symbolFacts": {"deprecated": true}})", "__deprecated"), "true");
  EXPECT_EQ(added("X", R"({"__symbolFacts": {"deprecated": true}})", "__deprecationReason"), "absent");
  EXPECT_EQ(added("X", R"({"__symbolFacts": {"deprecated": true, "deprecationReason": "use y"}})", "__deprecationReason"),
            R"("use y")");
  EXPECT_EQ(added("X", R"({"__returnTypeFacts": {"texts": ["Promise<void>"]}})", "__returnTypeTexts"), R"(["Promise<void>"])");
  // The texts are copied without a look at their type, so null arrives as null and not as a
  // missing field.
  EXPECT_EQ(added("X", R"({"__returnTypeFacts": {"texts": null}})", "__returnTypeTexts"), "null");
  EXPECT_EQ(added("X", R"({"__returnTypeTexts": 1, "__returnTypeFacts": {"texts": []}})", "__returnTypeTexts"), "1");
}

// Facts go into the visited node only.
TEST(HostFacts, ChildrenKeepWhatTheHostSent) {
  // The child carries return type facts of its own, so a derivation that went down the tree would
  // add the key there as well and fail the last check.
  LintNode n = testing::node(R"({"kind": "X", "range": [0, 1], "fields": {"__returnTypeFacts": {"texts": ["A"]}},
      "children": {"c": {"kind": "Y", "range": [0, 1], "fields": {"__returnTypeFacts": {"texts": ["B"]}}}}})");
  host_facts::derive_host_facts(n);
  EXPECT_NE(n.field("__returnTypeTexts"), nullptr);
  EXPECT_EQ(n.child("c")->field("__returnTypeTexts"), nullptr);
}

}  // namespace
}  // namespace fenro::lint
