// The native stages of one lint call, on the workloads of bench/native_lint_bench.js: a bare
// identifier, a 40-node subtree with type texts and host facts, a 200-node subtree.
//   Copy      copying the JSON value (the baseline of Read, which consumes its input)
//   Read      JSON value -> LintNode (the reader of fenro_core/lint/types.h), copy included
//   Facts     host fact derivation into the visited node, with a fresh copy of its fields each
//             time (FieldsCopy alone is that copy)
//   Check     no-floating-promises on the node (facts derived), through registry::run_rule
//   RuleRead  the node of each rule's busiest listener, read from its JSON value: the
//             marshalling floor of that rule's calls (the any-safety nodes are also those of
//             bench/native_lint_bench.js)
//   RuleCheck that rule on that node, through registry::run_rule (facts derived, diagnostics and
//             fixes built)
//
//   build/bench/fenro_lint_bench [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <deque>
#include <iterator>
#include <string>

#include "fenro_core/lint/host_facts.h"
#include "fenro_core/lint/registry.h"
#include "fenro_core/lint/types.h"

namespace {

using fenro::Json;
using fenro::lint::LintNode;

// Kinds and type texts are both picked by index modulo 5, so a node's kind and its first type text
// go together: nodes 0, 5 and 10 are calls typed Promise<void>.
const char* const kKinds[] = {"CallExpression", "MemberExpression", "Identifier", "ArrowFunctionExpression", "Literal"};
const char* const kTypes[] = {"Promise<void>", "string", "(value: number) => Promise<string>", "number | undefined",
                              "Map<string, Foo>"};

// Builds node number `i` from its number alone, so a workload is the same on each run. Node 12 is
// an Identifier at [120, 129] named name12, with two type texts and the three property names.
Json make(int i) {
  Json n = {{"kind", kKinds[i % 5]},
            {"range", Json::array({i * 10, i * 10 + 9})},
            {"fields", {{"name", "name" + std::to_string(i)}, {"computed", false}}}};
  // Each third node gets a second type text, the next in the table with wrap-around: node 12 gets
  // entries 2 and 3, and node 9 gets entries 4 and 0.
  n["typeTexts"] = i % 3 == 0 ? Json::array({kTypes[i % 5], kTypes[(i + 1) % 5]}) : Json::array({kTypes[i % 5]});
  // A quarter of the nodes carry the member names of a promise, whatever their type text says.
  if (i % 4 == 0) n["propertyNames"] = Json::array({"then", "catch", "finally"});
  return n;
}

// The statement of the JavaScript benchmark with `count` nodes, filled breadth first.
Json subtree(int count, bool with_facts) {
  // The root spans count * 10, which covers all descendants: with 40 nodes it is [0, 400], and the
  // last node, number 39, ends at 399.
  Json root = {{"kind", "ExpressionStatement"}, {"range", Json::array({0, count * 10})}, {"fields", Json::object()}};
  if (with_facts) {
    // Ancestors are listed from the outermost inwards, each range nested in the one before it. The
    // nearest function is the async FunctionExpression in fourth place.
    root["fields"]["__ancestorFacts"] = Json::parse(R"([
      {"kind": "Program", "start": 0, "end": 100000},
      {"kind": "ClassDeclaration", "className": "Service", "start": 0, "end": 90000},
      {"kind": "MethodDefinition", "start": 10, "end": 80000},
      {"kind": "FunctionExpression", "async": true, "paramNames": ["a", "b"], "start": 20, "end": 70000},
      {"kind": "BlockStatement", "start": 30, "end": 60000}])");
    // The outer array holds two lists of expected types, as many as the arguments that a fully
    // filled call node gets below.
    root["fields"]["__callFacts"] = Json::parse(R"({"calleeName": "then", "expectedArgumentTypeTexts": [["string"], ["number"]]})");
  }
  // Without this, a count of 1 would still receive the expression child and come out one node too
  // large.
  if (count <= 1) return root;
  // The root counts as the first node, so the generated ones are numbered from 1 to count - 1.
  int made = 1;
  root["children"]["expression"] = make(made++);
  // The queue holds pointers into the growing tree. They stay valid because a node is queued when
  // it already sits in its final place, and the object or array holding it gains no further
  // element.
  std::deque<Json*> queue{&root["children"]["expression"]};
  // Each parent taken from the queue gets one callee and up to two arguments, all queued in turn.
  // Node 1 gets 2, 3 and 4, then node 2 gets 5, 6 and 7. For 40 nodes, twelve parents are filled
  // completely and a thirteenth gets a callee and one argument.
  while (!queue.empty() && made < count) {
    Json* parent = queue.front();
    queue.pop_front();
    (*parent)["children"]["callee"] = make(made++);
    queue.push_back(&(*parent)["children"]["callee"]);
    Json args = Json::array();
    // The budget is checked again for each argument, because the callee may have used the last
    // number. With a count of 3 the callee is node 2 and no argument follows.
    for (int k = 0; k < 2 && made < count; ++k) args.push_back(make(made++));
    // An empty list is left out altogether, so a node without arguments has no `childLists` key.
    if (!args.empty()) {
      (*parent)["childLists"]["arguments"] = std::move(args);
      // Walks the stored list, not `args`, which has been moved from. Pointers taken before the
      // move would not be a sound basis for the queue.
      for (Json& a : (*parent)["childLists"]["arguments"]) queue.push_back(&a);
    }
  }
  return root;
}

// Each benchmark argument from 0 to 2 selects one tree. The host facts are present in the 40-node
// tree alone, so the other two show the cost without them.
Json workload(int which) {
  switch (which) {
    case 0: return Json::parse(R"({"kind": "Identifier", "range": [0, 1], "fields": {"name": "p"}})");
    case 1: return subtree(40, true);
    default: return subtree(200, false);
  }
}

// Indexed by the same argument as workload(), so the order here must follow its cases.
const char* const kLabels[] = {"identifier", "40 nodes with facts", "200 nodes"};

// The copy is destroyed at the end of each pass, so this baseline contains the release of the tree
// as well as its construction.
void Copy(benchmark::State& state) {
  const Json v = workload(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    Json copy = v;
    benchmark::DoNotOptimize(copy);
  }
  state.SetLabel(kLabels[state.range(0)]);
}

// Subtract the Copy result for the same argument to estimate the reader's own share.
void Read(benchmark::State& state) {
  const Json v = workload(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // The reader takes its input by consuming it, so each pass hands over a temporary copy and `v`
    // survives for the next one.
    auto node = fenro::lint::read_lint_node(Json(v));
    benchmark::DoNotOptimize(node);
  }
  state.SetLabel(kLabels[state.range(0)]);
}

// Shows what derivation costs once the FieldsCopy time for the same workload is subtracted.
void Facts(benchmark::State& state) {
  // A pristine set of fields, taken from a separate read of the same workload, so that nothing
  // derived into `node` can reach it. value() relies on the read having succeeded, which holds for
  // these fixed inputs.
  const Json::object_t fields = std::move(fenro::lint::read_lint_node(workload(static_cast<int>(state.range(0))))).value().fields;
  LintNode node = std::move(fenro::lint::read_lint_node(workload(static_cast<int>(state.range(0))))).value();
  for (auto _ : state) {
    // Puts the fields back to their underived state. Without this, passes after the first would
    // start from fields that already hold the derived facts and would measure something else.
    node.fields = fields;
    fenro::lint::host_facts::derive_host_facts(node);
    benchmark::DoNotOptimize(node.fields);
  }
  state.SetLabel(kLabels[state.range(0)]);
}

// Mirrors the assignment inside Facts on the same data, which is what makes the two results
// subtractable.
void FieldsCopy(benchmark::State& state) {
  const Json::object_t fields = std::move(fenro::lint::read_lint_node(workload(static_cast<int>(state.range(0))))).value().fields;
  // Lives outside the loop, so each assignment also releases the previous contents, just as
  // assigning to `node.fields` does in Facts.
  Json::object_t copy;
  for (auto _ : state) {
    copy = fields;
    benchmark::DoNotOptimize(copy);
  }
  state.SetLabel(kLabels[state.range(0)]);
}

// Runs one fixed rule over the three trees, so the differences between the results come from the
// size and facts of the tree and not from the rule.
void Check(benchmark::State& state) {
  // Looked up once, outside the loop, so the search in the registry is not timed. The pointer is
  // dereferenced below, so the name has to be a registered one.
  const auto* rule = fenro::lint::registry::default_type_aware_registry().find("no-floating-promises");
  // Reading happens before the loop too; its cost is what Read measures. The same node is then
  // passed to the rule on each pass.
  LintNode node = std::move(fenro::lint::read_lint_node(workload(static_cast<int>(state.range(0))))).value();
  for (auto _ : state) {
    auto out = fenro::lint::registry::run_rule(*rule, node);
    benchmark::DoNotOptimize(out);
  }
  state.SetLabel(kLabels[state.range(0)]);
}

// ---- One node per rule: the listener kind it meets most, shaped as the host sends it ----

// `count` expression statements `objN.methodN(argN, 1)`, with type texts on the calls.
Json statements(int count) {
  // Fills function bodies with ordinary code, so that a rule which walks a body has many nodes to
  // pass through.
  Json list = Json::array();
  for (int i = 0; i < count; ++i) {
    // Each statement has a slot of 20 positions: number 0 covers [100, 119] and number 1 covers
    // [120, 139]. Starting at 100 leaves the space before it to the function header and the return
    // added by function().
    const int at = 100 + i * 20;
    std::string n = std::to_string(i);
    // The type text alternates, number for even and void for odd statements. The ranges are
    // nominal slots: the object has four positions even when its name is obj12, so they give order
    // and nesting, not exact text lengths.
    Json call = {{"kind", "CallExpression"},
                 {"range", {at, at + 18}},
                 {"typeTexts", {i % 2 ? "void" : "number"}},
                 {"children",
                  {{"callee",
                    {{"kind", "MemberExpression"},
                     {"range", {at, at + 10}},
                     {"children",
                      {{"object", {{"kind", "Identifier"}, {"range", {at, at + 4}}, {"fields", {{"name", "obj" + n}}}}},
                       {"property",
                        {{"kind", "Identifier"}, {"range", {at + 5, at + 10}}, {"fields", {{"name", "method" + n}}}}}}}}}}},
                 {"childLists",
                  {{"arguments",
                    {{{"kind", "Identifier"}, {"range", {at + 11, at + 14}}, {"typeTexts", {"string"}}, {"fields", {{"name", "arg"}}}},
                     {{"kind", "Literal"}, {"range", {at + 16, at + 17}}, {"typeTexts", {"1"}}, {"fields", {{"value", 1}}}}}}}}};
    // The statement ends one position after its call, which leaves room for the semicolon.
    list.push_back({{"kind", "ExpressionStatement"}, {"range", {at, at + 19}}, {"children", {{"expression", call}}}});
  }
  return list;
}

// A function of `kind` whose block body holds `count` statements, the last a return of `returned`.
Json function(const char* kind, int count, Json returned, Json fields) {
  // The body starts with the filler statements, so a rule that looks for the return meets `count`
  // other statements first.
  Json body = statements(count);
  // The fixed range [90, 99] lies inside the block, which starts at 10, and clear of the
  // statements, which start at 100. Its place at the end comes from the list order. Callers keep
  // the returned expression within that range by using [97, 98].
  body.push_back({{"kind", "ReturnStatement"}, {"range", {90, 99}}, {"children", {{"argument", returned}}}});
  // The end follows from the slots: 30 statements give [0, 700], and the last of them, at 680,
  // ends at 699.
  return {{"kind", kind},
          {"range", {0, 100 + count * 20}},
          {"fields", std::move(fields)},
          {"children", {{"body", {{"kind", "BlockStatement"}, {"range", {10, 100 + count * 20}}, {"childLists", {{"body", body}}}}}}}};
}

// Pairs a registry name with a builder for one node of the kind that the rule listens to. RuleRead
// and RuleCheck both take their input from here.
struct RuleWorkload {
  const char* rule;
  // A plain function pointer, so the lambdas in the table must not capture anything. The JSON is
  // built when a benchmark asks for it and not while the table is initialised.
  Json (*node)();
};

// The position in this table is the benchmark argument, so inserting a row renumbers the rows
// after it. The label carries the rule name, which is the steadier way to compare results.
const RuleWorkload kRuleWorkloads[] = {
    {"consistent-return",
     [] {
       // The function returns the value 1 at its end, while the host fact says that it can also
       // finish without a return. That pairing is what makes its returns inconsistent.
       return function("FunctionDeclaration", 30, Json::parse(R"({"kind": "Literal", "range": [97, 98], "fields": {"value": 1}})"),
                       {{"__hasImplicitReturn", true}});
     }},
    {"no-confusing-void-expression",
     [] {
       // Stands for something like `const x = ready && (log())`, where a void call is used as a
       // value. This chain runs from the nearest parent outwards, the reverse of
       // `__ancestorFacts`, where the outermost node comes first.
       return Json::parse(R"({"kind": "CallExpression", "range": [10, 20], "typeTexts": ["void"],
         "fields": {"__ancestorChain": [{"kind": "ParenthesizedExpression"}, {"kind": "LogicalExpression", "operator": "&&",
           "childIsRight": true}, {"kind": "VariableDeclarator"}, {"kind": "VariableDeclaration"}]},
         "children": {"callee": {"kind": "Identifier", "range": [10, 13], "fields": {"name": "log"}}}})");
     }},
    {"await-thenable",
     [] {
       // Awaits a value that is not a promise: neither part of the type text names one, and the
       // property names have no "then". The operand starts at 6, directly after "await ".
       return Json::parse(R"({"kind": "AwaitExpression", "range": [0, 20],
         "children": {"argument": {"kind": "CallExpression", "range": [6, 20], "typeTexts": ["Map<string, Job> | undefined"],
           "propertyNames": ["get", "set", "has", "delete", "size"],
           "children": {"callee": {"kind": "Identifier", "range": [6, 10], "typeTexts": ["() => Map<string, Job>"]}}}}})");
     }},
    {"no-implied-eval",
     [] {
       // Stands for `window.setTimeout(code, 100)`. The function is reached through a member
       // access on window, and the first argument is typed as a string where a callback would
       // normally be passed.
       return Json::parse(R"({"kind": "CallExpression", "range": [0, 30],
         "children": {"callee": {"kind": "MemberExpression", "range": [0, 17], "children": {
           "object": {"kind": "Identifier", "range": [0, 6], "fields": {"name": "window"}},
           "property": {"kind": "Identifier", "range": [7, 17], "fields": {"name": "setTimeout"}}}}},
         "childLists": {"arguments": [{"kind": "Identifier", "range": [18, 22], "typeTexts": ["string"]},
           {"kind": "Literal", "range": [24, 27], "typeTexts": ["100"], "fields": {"value": 100}}]}})");
     }},
    {"no-meaningless-void-operator",
     [] {
       // Stands for `void f()` on a call that already gives void or undefined, so the operator
       // discards nothing. The operand starts at 5, after "void ".
       return Json::parse(R"({"kind": "UnaryExpression", "range": [0, 12], "fields": {"operator": "void"},
         "children": {"argument": {"kind": "CallExpression", "range": [5, 12], "typeTexts": ["void | undefined"]}}})");
     }},
    {"no-misused-promises",
     [] {
       // The outer array of expected return types is indexed by argument, the inner one lists the
       // accepted types. The async arrow meets void, the identifier returns Promise<number> where
       // number or string is expected, and the third function returns void as asked: two
       // mismatches and one match.
       return Json::parse(R"({"kind": "CallExpression", "range": [0, 60],
         "fields": {"__expectedArgumentReturnTypeTexts": [["void"], ["number", "string"], ["void"]]},
         "children": {"callee": {"kind": "MemberExpression", "range": [0, 16]}},
         "childLists": {"arguments": [
           {"kind": "ArrowFunctionExpression", "range": [17, 35], "fields": {"async": true}},
           {"kind": "Identifier", "range": [37, 40], "fields": {"__returnTypeTexts": ["Promise<number>"]}},
           {"kind": "FunctionExpression", "range": [42, 58], "fields": {"async": false, "__returnTypeTexts": ["void"]}}]}})");
     }},
    {"only-throw-error",
     [] {
       // Rethrows a caught value: the thrown name err equals the `catchParamName` of the enclosing
       // catch clause. Its type is unknown, so the type text alone does not settle whether it is
       // an error.
       return Json::parse(R"({"kind": "ThrowStatement", "range": [0, 10],
         "fields": {"__ancestorFacts": [{"kind": "Program"}, {"kind": "FunctionDeclaration", "async": true},
           {"kind": "BlockStatement"}, {"kind": "TryStatement", "start": 5, "end": 90}, {"kind": "CatchClause", "catchParamName": "err"},
           {"kind": "BlockStatement"}]},
         "children": {"argument": {"kind": "Identifier", "range": [6, 9], "typeTexts": ["unknown"], "fields": {"name": "err"}}}})");
     }},
    {"prefer-promise-reject-errors",
     [] {
       // Stands for `Promise.reject(new HttpError())`. The type name is not Error itself, but the
       // property names include message, name and stack, the members that an Error has.
       return Json::parse(R"({"kind": "CallExpression", "range": [0, 30],
         "children": {"callee": {"kind": "MemberExpression", "range": [0, 14], "children": {
           "object": {"kind": "Identifier", "range": [0, 7], "fields": {"name": "Promise"}},
           "property": {"kind": "Identifier", "range": [8, 14], "fields": {"name": "reject"}}}}},
         "childLists": {"arguments": [{"kind": "NewExpression", "range": [15, 29], "typeTexts": ["HttpError"],
           "propertyNames": ["message", "name", "stack", "status"],
           "children": {"callee": {"kind": "Identifier", "range": [19, 28], "fields": {"name": "HttpError"}}}}]}})");
     }},
    {"promise-function-async",
     [] {
       // One signature whose promise is just a part of a union and has a nested generic with a
       // comma inside. The type text therefore has to be split at the top level only. The function
       // has no `async` field.
       return Json::parse(R"({"kind": "ArrowFunctionExpression", "range": [0, 40],
         "fields": {"__signatureReturnTypeTexts": [["Promise<Map<string, number>> | undefined"]]},
         "children": {"body": {"kind": "CallExpression", "range": [6, 40]}}})");
     }},
    {"related-getter-setter-pairs",
     [] {
       // Builds a class of five accessor pairs. Ten members at steps of 60 end at 610, inside the
       // class body that runs to 700.
       Json members = Json::array();
       for (int i = 0; i < 10; ++i) {
         const int at = 20 + i * 60;
         // Integer division gives a getter and the setter after it the same name: members 6 and 7
         // are both field3.
         std::string name = "field" + std::to_string(i / 2);
         Json key = {{"kind", "Identifier"}, {"range", {at + 4, at + 10}}, {"fields", {{"name", name}}}};
         // The getter's type includes undefined and the setter's parameter below does not, so the
         // types differ in each of the five pairs.
         Json type = {{"kind", "TSUnionType"}, {"range", {at + 14, at + 30}}, {"typeTexts", {"string | number | undefined"}}};
         if (i % 2 == 0) {
           // A getter carries its type three levels down, under value, returnType and
           // typeAnnotation, and the type text sits on the innermost node.
           members.push_back({{"kind", "MethodDefinition"}, {"range", {at, at + 50}}, {"fields", {{"kind", "get"}}},
                              {"children", {{"key", key}, {"value", {{"kind", "FunctionExpression"}, {"range", {at + 10, at + 50}},
                                {"children", {{"returnType", {{"kind", "TSTypeAnnotation"}, {"range", {at + 12, at + 30}},
                                  {"children", {{"typeAnnotation", type}}}}}}}}}}}});
         } else {
           // A setter has its type text directly on the parameter, in the list `params` of its
           // function, so the two halves of a pair are found along different paths.
           members.push_back({{"kind", "MethodDefinition"}, {"range", {at, at + 50}}, {"fields", {{"kind", "set"}}},
                              {"children", {{"key", key}, {"value", {{"kind", "FunctionExpression"}, {"range", {at + 10, at + 50}},
                                {"childLists", {{"params", {{{"kind", "Identifier"}, {"range", {at + 11, at + 30}},
                                  {"typeTexts", {"string | number"}}}}}}}}}}}});
         }
       }
       // The members go into the class body's `childLists`, not into the class node itself, so a
       // rule has to step through the ClassBody to reach them.
       return Json{{"kind", "ClassDeclaration"}, {"range", {0, 700}},
                   {"children", {{"body", {{"kind", "ClassBody"}, {"range", {10, 700}}, {"childLists", {{"body", members}}}}}}}};
     }},
    {"require-await",
     [] {
       // An async function in which none of the 30 statements nor the returned identifier contains
       // an await. A search for one finds no early exit and has to cover the whole body.
       return function("FunctionDeclaration", 30, Json::parse(R"({"kind": "Identifier", "range": [97, 98], "typeTexts": ["number"]})"),
                       {{"async", true}});
     }},
    {"return-await",
     [] {
       // Returns from inside a try block of an async function. The two branches differ on purpose:
       // the first is a promise that is not awaited, the second awaits one, so a rule that treats
       // the branches separately has one of each kind to judge.
       return Json::parse(R"({"kind": "ReturnStatement", "range": [0, 30],
         "fields": {"__ancestorFacts": [{"kind": "Program"}, {"kind": "FunctionDeclaration", "async": true},
           {"kind": "BlockStatement"}, {"kind": "TryStatement", "start": 0, "end": 90}, {"kind": "BlockStatement"}]},
         "children": {"argument": {"kind": "ConditionalExpression", "range": [7, 29], "children": {
           "test": {"kind": "Identifier", "range": [7, 8]},
           "consequent": {"kind": "CallExpression", "range": [11, 18], "typeTexts": ["Promise<number>"]},
           "alternate": {"kind": "AwaitExpression", "range": [21, 29], "children": {
             "argument": {"kind": "Identifier", "range": [27, 29], "typeTexts": ["Promise<number>"]}}}}}}})");
     }},
    {"strict-void-return",
     [] {
       // A callback that returns the literal 1 although the host expects void. The twenty
       // statements before the return add nodes to be walked before it is found.
       Json fn = function("ArrowFunctionExpression", 20, Json::parse(R"({"kind": "Literal", "range": [97, 98], "typeTexts": ["1"]})"),
                          {{"__voidReturnExpected", true}, {"__functionApparentReturnTypeTexts", {"number"}}});
       // The callback is the single argument of the call, and its range [0, 500] fits in the
       // call's [0, 600]. Moving it avoids copying the whole body once more.
       return Json{{"kind", "CallExpression"}, {"range", {0, 600}},
                   {"children", {{"callee", {{"kind", "Identifier"}, {"range", {0, 7}}}}}},
                   {"childLists", {{"arguments", {std::move(fn)}}}}};
     }},
    {"unbound-method",
     [] {
       // A method read from its object without a call around it. The info marks it as a method
       // whose first parameter is not `this`, and the object is flagged as not imported.
       return Json::parse(R"({"kind": "MemberExpression", "range": [0, 12],
         "fields": {"__objectNotImported": true, "__unboundMethodInfo": {"isMethod": true, "firstParamIsThis": false}},
         "children": {"object": {"kind": "Identifier", "range": [0, 7], "typeTexts": ["Console"], "fields": {"name": "console"}},
           "property": {"kind": "Identifier", "range": [8, 12], "fields": {"name": "table"}}}})");
     }},
    {"use-unknown-in-catch-callback-variable",
     [] {
       // Stands for `p.catch((e) => ...)`. The parameter has neither a type annotation child nor
       // type texts, so it is a callback variable with no declared type.
       return Json::parse(R"({"kind": "CallExpression", "range": [0, 40],
         "children": {"callee": {"kind": "MemberExpression", "range": [0, 7], "children": {
           "object": {"kind": "Identifier", "range": [0, 1], "fields": {"name": "p"}},
           "property": {"kind": "Identifier", "range": [2, 7], "fields": {"name": "catch"}}}}},
         "childLists": {"arguments": [{"kind": "ArrowFunctionExpression", "range": [8, 39],
           "childLists": {"params": [{"kind": "Identifier", "range": [9, 10], "fields": {"name": "e"}}]}}]}})");
     }},
    // The any-safety rules on ordinary cases, most of them reporting.
    {"no-unsafe-argument", [] { return Json::parse(R"({"kind": "CallExpression", "range": [0, 20],
        "fields": {"__expectedArgumentTypeTexts": [["string"], ["number"], ["string"]]},
        "children": {"callee": {"kind": "Identifier", "range": [0, 1], "typeTexts": ["(a: string, b: number, ...c: string[]) => void"]}},
        "childLists": {"arguments": [{"kind": "Identifier", "range": [2, 3], "typeTexts": ["any"]},
          {"kind": "Identifier", "range": [5, 6], "typeTexts": ["number"]},
          {"kind": "SpreadElement", "range": [8, 12], "children": {"argument": {"kind": "Identifier", "range": [11, 12], "typeTexts": ["string[]"]}}}]}})"); }},
    {"no-unsafe-assignment", [] { return Json::parse(R"({"kind": "VariableDeclarator", "range": [6, 40],
        "children": {"id": {"kind": "Identifier", "range": [6, 34], "fields": {"__typeAnnotationText": "Map<string, number[]>"},
          "typeTexts": ["Map<string, number[]>"], "children": {"typeAnnotation": {"kind": "TSTypeAnnotation", "range": [7, 34]}}},
          "init": {"kind": "Identifier", "range": [37, 38], "typeTexts": ["Map<string, any[]>"]}}})"); }},
    {"no-unsafe-call", [] { return Json::parse(R"({"kind": "CallExpression", "range": [0, 9],
        "children": {"callee": {"kind": "MemberExpression", "range": [0, 7], "typeTexts": ["(value: number) => Promise<string>"]}},
        "childLists": {"arguments": [{"kind": "Literal", "range": [8, 9], "fields": {"value": 1}, "typeTexts": ["1"]}]}})"); }},
    {"no-unsafe-member-access", [] { return Json::parse(R"({"kind": "MemberExpression", "range": [0, 5], "fields": {"computed": false, "optional": false},
        "children": {"object": {"kind": "Identifier", "range": [0, 1], "typeTexts": ["Map<string, Foo>"]},
          "property": {"kind": "Identifier", "range": [2, 5], "fields": {"name": "get"}, "typeTexts": ["(key: string) => Foo | undefined"]}}})"); }},
    {"no-unsafe-return", [] { return Json::parse(R"({"kind": "ReturnStatement", "range": [0, 9], "fields": {"__returnTypeTexts": ["Promise<string[]>"]},
        "children": {"argument": {"kind": "Identifier", "range": [7, 8], "typeTexts": ["Promise<Array<any>>"]}}})"); }},
    {"no-unsafe-type-assertion", [] { return Json::parse(R"({"kind": "TSAsExpression", "range": [0, 15], "fields": {"__typeAnnotationText": "Array<\"a\">"},
        "children": {"expression": {"kind": "Identifier", "range": [0, 1], "typeTexts": ["Array<\"a\" | \"b\">"]},
          "typeAnnotation": {"kind": "TSTypeReference", "range": [5, 15]}}})"); }},
    {"no-unsafe-unary-minus", [] { return Json::parse(R"({"kind": "UnaryExpression", "range": [0, 2], "fields": {"operator": "-", "prefix": true},
        "children": {"argument": {"kind": "Identifier", "range": [1, 2], "typeTexts": ["number | undefined"]}}})"); }},
    // The other type-safety rules.
    {"strict-boolean-expressions",
     [] {
       // Stands for `if (s && f)`, with two kinds of nullable operand: the string may be empty as
       // well as undefined, whereas the object type can be falsy only through null. The rule has
       // to look through the logical expression to reach them.
       return Json::parse(R"({"kind": "IfStatement", "range": [0, 20], "children": {"test": {"kind": "LogicalExpression", "range": [4, 10],
         "fields": {"operator": "&&"}, "children": {
           "left": {"kind": "Identifier", "range": [4, 5], "typeTexts": ["string | undefined"]},
           "right": {"kind": "Identifier", "range": [9, 10], "typeTexts": ["Foo | null"]}}}}})");
     }},
    {"switch-exhaustiveness-check",
     [] {
       // The missing branches come as two parallel lists: entry 0 is the type text "c" in double
       // quotes and the case test 'c' in single quotes. The indent of two spaces is supplied with
       // them. The two existing cases are plain literals.
       return Json::parse(R"({"kind": "SwitchStatement", "range": [0, 60], "fields": {"__missingBranchTexts": ["\"c\"", "\"d\""],
         "__missingBranchCaseTests": ["'c'", "'d'"], "__caseIndent": "  "},
         "children": {"discriminant": {"kind": "Identifier", "range": [8, 9]}},
         "childLists": {"cases": [{"kind": "SwitchCase", "range": [15, 31], "children": {"test": {"kind": "Literal", "range": [20, 23]}}},
                                  {"kind": "SwitchCase", "range": [34, 50], "children": {"test": {"kind": "Literal", "range": [39, 42]}}}]}})");
     }},
    {"restrict-plus-operands",
     [] {
       // The left operand is a plain string and the right one a union, so the right type has to be
       // split to see that undefined can take part in the addition.
       return Json::parse(R"({"kind": "BinaryExpression", "range": [0, 5], "fields": {"operator": "+"}, "children": {
         "left": {"kind": "Identifier", "range": [0, 1], "typeTexts": ["string"]},
         "right": {"kind": "Identifier", "range": [4, 5], "typeTexts": ["number | undefined"]}}})");
     }},
    {"restrict-template-expressions",
     [] {
       // Three expressions of different shape: a plain string, a union with undefined and an
       // intersection with an object type. The text pieces between them are left out, so the node
       // has an `expressions` list and no `quasis`.
       return Json::parse(R"({"kind": "TemplateLiteral", "range": [0, 30], "fields": {"__parentKind": "VariableDeclarator"}, "childLists": {"expressions": [
         {"kind": "Identifier", "range": [3, 4], "typeTexts": ["string"]},
         {"kind": "Identifier", "range": [8, 9], "typeTexts": ["number | undefined"]},
         {"kind": "MemberExpression", "range": [13, 18], "typeTexts": ["Foo & { id: string }"]}]}})");
     }},
    {"no-base-to-string",
     [] {
       // The string literal on the left makes this a concatenation, so the right operand gets
       // converted to text. Its type is a union of an object, an array and undefined, and its
       // property names have no toString.
       return Json::parse(R"({"kind": "BinaryExpression", "range": [0, 9], "fields": {"operator": "+"}, "children": {
         "left": {"kind": "Literal", "range": [0, 3], "fields": {"value": "a"}, "typeTexts": ["\"a\""]},
         "right": {"kind": "Identifier", "range": [6, 9], "typeTexts": ["Foo | Bar[] | undefined"], "propertyNames": ["id", "name", "size"]}}})");
     }},
    {"no-misused-spread",
     [] {
       // Stands for `{...m}` with m a Map. The object literal covers [4, 10] and the spread [5,
       // 9]; the three dots put the argument at 8. A property count of 1 means that the spread is
       // all the literal contains.
       return Json::parse(R"({"kind": "SpreadElement", "range": [5, 9], "fields": {"__parentKind": "ObjectExpression", "__objectPropertyCount": 1,
         "__objectStart": 4, "__objectEnd": 10}, "children": {"argument": {"kind": "Identifier", "range": [8, 9],
         "typeTexts": ["Map<string, number>"], "propertyNames": ["size", "get", "set"], "fields": {"__spreadIsMap": true}}}})");
     }},
    {"no-unsafe-enum-comparison",
     [] {
       // Compares a value of the enum E with the number literal 1. The left side carries enum ids
       // and its two members as union parts; the right side is marked number-like and has no enum
       // id, so the sides share no enum.
       return Json::parse(R"({"kind": "BinaryExpression", "range": [0, 7], "fields": {"operator": "==="}, "children": {
         "left": {"kind": "Identifier", "range": [0, 1], "fields": {"__enumTypeIds": ["E"], "__unionPartTypeIds": ["E.A", "E.B"],
                  "__unionPartEnumValueKinds": ["number"]}},
         "right": {"kind": "Literal", "range": [6, 7], "fields": {"__isNumberLike": true, "__unionPartTypeIds": ["1"]}}}})");
     }},
    {"no-deprecated",
     [] {
       // The allow list has one entry as a plain string and one as an object with a name. Neither
       // matches oldApi, so both forms are tried before the deprecated symbol can be reported.
       return Json::parse(R"({"kind": "Identifier", "range": [4, 10], "fields": {"name": "oldApi", "__parentKind": "CallExpression",
         "__symbolFacts": {"deprecated": true, "deprecationReason": "use newApi"},
         "__ruleOptions": [{"allow": ["legacy", {"name": "other"}]}]}})");
     }},
    {"no-array-delete",
     [] {
       // Stands for `delete arr[i]`. The operand starts at 7, after "delete "; the access is
       // computed, the object is an array and the index is a number.
       return Json::parse(R"({"kind": "UnaryExpression", "range": [0, 13], "fields": {"operator": "delete"}, "children": {"argument": {
         "kind": "MemberExpression", "range": [7, 13], "fields": {"computed": true}, "children": {
           "object": {"kind": "Identifier", "range": [7, 10], "typeTexts": ["string[]"]},
           "property": {"kind": "Identifier", "range": [11, 12], "typeTexts": ["number"]}}}}})");
     }},
    {"no-for-in-array",
     [] {
       // Stands for `for (const k in xs) {}`, which is exactly the 22 positions of the range. The
       // readonly modifier in the type text means that the array has to be recognised behind a
       // prefix.
       return Json::parse(R"({"kind": "ForInStatement", "range": [0, 22], "children": {
         "left": {"kind": "VariableDeclaration", "range": [5, 12]},
         "right": {"kind": "Identifier", "range": [16, 18], "typeTexts": ["readonly string[]"]}}})");
     }},
    {"no-mixed-enums",
     [] {
       // Five members: one without initialiser, the number 2, a computed expression typed number,
       // another without initialiser, and the string "e". The string comes last, so the walk has
       // to reach the final member before numbers and strings are seen to mix.
       return Json::parse(R"({"kind": "TSEnumDeclaration", "range": [0, 60], "children": {"body": {"kind": "TSEnumBody", "range": [7, 60], "childLists": {"members": [
         {"kind": "TSEnumMember", "range": [9, 10]},
         {"kind": "TSEnumMember", "range": [12, 17], "children": {"initializer": {"kind": "Literal", "range": [16, 17], "fields": {"value": 2}}}},
         {"kind": "TSEnumMember", "range": [19, 28], "children": {"initializer": {"kind": "BinaryExpression", "range": [23, 28], "typeTexts": ["number"]}}},
         {"kind": "TSEnumMember", "range": [30, 31]},
         {"kind": "TSEnumMember", "range": [33, 40], "children": {"initializer": {"kind": "Literal", "range": [37, 40], "fields": {"value": "e"}}}}]}}}})");
     }},
    {"require-array-sort-compare",
     [] {
       // Stands for `xs.sort()` on a number array. The call has no `childLists` at all, which is
       // how a call without a compare function appears here.
       return Json::parse(R"({"kind": "CallExpression", "range": [0, 9], "children": {"callee": {"kind": "MemberExpression", "range": [0, 7],
         "fields": {"computed": false}, "children": {
           "object": {"kind": "Identifier", "range": [0, 2], "typeTexts": ["number[]"]},
           "property": {"kind": "Identifier", "range": [3, 7], "fields": {"name": "sort"}}}}}})");
     }},
    // The redundancy rules.
    {"no-unnecessary-type-arguments",
     [] {
       // Stands for `useState<string>('')`. The list range [8, 16] includes the angle brackets and
       // the argument range [9, 15] does not. One type parameter with a default, and a last
       // argument equal to that default, make the whole list redundant.
       return Json::parse(R"({"kind": "CallExpression", "range": [0, 22],
      "children": {"callee": {"kind": "Identifier", "range": [0, 8], "fields": {"name": "useState"}}},
      "childLists": {"arguments": [{"kind": "Literal", "range": [17, 19], "fields": {"value": "", "raw": "''"}}]},
      "fields": {"optional": false, "__callFacts": {"typeArgumentRanges": [{"start": 9, "end": 15}],
        "typeArgumentListRange": {"start": 8, "end": 16}, "typeParameterCount": 1, "lastTypeParameterHasDefault": true,
        "lastTypeArgumentEqualsDefault": true, "expectedArgumentTypeTexts": [["string"]]}}})");
     }},
    {"no-unnecessary-type-parameters",
     [] {
       // Three type parameters take different paths: the first is used three times, the second
       // once, and the third has a count of 1 but is marked as repeated. The removal range of the
       // second starts at 12, the end of the first, so it takes the comma along with [14, 29].
       return Json::parse(R"({"kind": "TSTypeParameterDeclaration", "range": [10, 35], "childLists": {"params": [
      {"kind": "TSTypeParameter", "range": [11, 12], "fields": {"__typeParameterUsageCount": 3}},
      {"kind": "TSTypeParameter", "range": [14, 29], "fields": {"__typeParameterUsageCount": 1, "__constraintText": "A | B",
        "__constraintIsComplex": true, "__listRemovalRange": {"start": 12, "end": 29},
        "__references": [{"start": 14, "end": 15}, {"start": 40, "end": 41, "hasMatchingAncestorType": true}]}},
      {"kind": "TSTypeParameter", "range": [31, 34], "fields": {"__repeatedInAst": true, "__typeParameterUsageCount": 1}}]}})");
     }},
    {"no-unnecessary-qualifier",
     [] {
       // Stands for `A.B.c`. Both flags are needed for the qualifier to be redundant: the code
       // sits inside the namespace, and the plain name c already reaches the same thing there.
       return Json::parse(R"({"kind": "MemberExpression", "range": [0, 5],
      "fields": {"computed": false, "optional": false, "__qualifierNamespaceInScope": true, "__accessedNameAlreadyInScope": true},
      "children": {"object": {"kind": "MemberExpression", "range": [0, 3], "fields": {"computed": false},
        "children": {"object": {"kind": "Identifier", "range": [0, 1], "fields": {"name": "A"}},
                     "property": {"kind": "Identifier", "range": [2, 3], "fields": {"name": "B"}}}},
        "property": {"kind": "Identifier", "range": [4, 5], "fields": {"name": "c"}}}})");
     }},
    {"no-useless-default-assignment",
     [] {
       // A default for a parameter whose type, string | number, does not include undefined. With
       // strict null checks on, a typed caller cannot pass the undefined that would trigger the
       // default.
       return Json::parse(R"({"kind": "AssignmentPattern", "range": [11, 25],
      "fields": {"__parentKind": "FunctionDeclaration", "__strictNullChecks": true, "__targetTypeTexts": ["string | number"]},
      "children": {"left": {"kind": "Identifier", "range": [11, 20], "fields": {"name": "x", "__typeAnnotationText": "string | number"},
                            "children": {"typeAnnotation": {"kind": "TSTypeAnnotation", "range": [12, 20]}}},
                   "right": {"kind": "Literal", "range": [23, 25], "fields": {"value": "", "raw": "''"}}}})");
     }},
    {"no-redundant-type-constituents",
     [] {
       // Seven members of one union. The literals 'a' and 'b' and the template literal are
       // absorbed by string, and the flags of the type reference place its parts under number and
       // string. Nothing absorbs boolean or null, which sit one level down in parentheses.
       return Json::parse(R"({"kind": "TSUnionType", "range": [9, 70], "fields": {"__parentKind": "TSTypeAliasDeclaration"},
      "childLists": {"types": [
        {"kind": "TSStringKeyword", "range": [9, 15]},
        {"kind": "TSLiteralType", "range": [18, 21], "children": {"literal": {"kind": "Literal", "range": [18, 21], "fields": {"value": "a", "raw": "'a'"}}}},
        {"kind": "TSLiteralType", "range": [24, 27], "children": {"literal": {"kind": "Literal", "range": [24, 27], "fields": {"value": "b", "raw": "'b'"}}}},
        {"kind": "TSNumberKeyword", "range": [30, 36]},
        {"kind": "TSTypeReference", "range": [39, 42], "fields": {"__typePartFlags": [{"flag": "numberLiteral"}, {"flag": "stringLiteral"}]}},
        {"kind": "TSParenthesizedType", "range": [45, 60], "children": {"typeAnnotation": {"kind": "TSUnionType", "range": [46, 59],
          "childLists": {"types": [{"kind": "TSBooleanKeyword", "range": [46, 53]}, {"kind": "TSNullKeyword", "range": [56, 60]}]}}}},
        {"kind": "TSTemplateLiteralType", "range": [63, 70], "text": "`x${string}`"}]}})");
     }},
    {"no-duplicate-type-constituents",
     [] {
       // The repeated type is number, once at the top level and once inside the parenthesised
       // union, so the nested union has to be flattened before the duplicate shows. The type
       // reference is identified by a resolved type id, the keywords by their kind.
       return Json::parse(R"({"kind": "TSUnionType", "range": [9, 70],
      "childLists": {"types": [
        {"kind": "TSStringKeyword", "range": [9, 15]},
        {"kind": "TSLiteralType", "range": [18, 21], "children": {"literal": {"kind": "Literal", "range": [18, 21], "fields": {"value": "a", "raw": "'a'"}}}},
        {"kind": "TSLiteralType", "range": [24, 27], "children": {"literal": {"kind": "Literal", "range": [24, 27], "fields": {"value": 1, "raw": "1"}}}},
        {"kind": "TSNumberKeyword", "range": [30, 36]},
        {"kind": "TSTypeReference", "range": [39, 42], "fields": {"__resolvedTypeId": "42"}},
        {"kind": "TSParenthesizedType", "range": [45, 60], "children": {"typeAnnotation": {"kind": "TSUnionType", "range": [46, 59],
          "childLists": {"types": [{"kind": "TSBooleanKeyword", "range": [46, 53]}, {"kind": "TSNumberKeyword", "range": [56, 59]}]}}}},
        {"kind": "TSTemplateLiteralType", "range": [63, 70], "text": "`x${string}`"}]}})");
     }},
    {"no-unnecessary-template-expression",
     [] {
       // Stands for a template with the variable b and the literal 'd' between the texts a, c and
       // e. Two expressions need three text pieces, and just the last piece has `tail` set. The
       // literal could be written into the text, while the variable could not.
       return Json::parse(R"({"kind": "TemplateLiteral", "range": [10, 26], "fields": {"__parentKind": "VariableDeclarator"},
      "childLists": {
        "quasis": [{"kind": "TemplateElement", "range": [10, 14], "fields": {"value": {"cooked": "a", "raw": "a"}, "tail": false}},
                   {"kind": "TemplateElement", "range": [15, 19], "fields": {"value": {"cooked": "c", "raw": "c"}, "tail": false}},
                   {"kind": "TemplateElement", "range": [22, 26], "fields": {"value": {"cooked": "e", "raw": "e"}, "tail": true}}],
        "expressions": [{"kind": "Identifier", "range": [14, 15], "fields": {"name": "b"}, "typeTexts": ["string"]},
                        {"kind": "Literal", "range": [19, 22], "fields": {"value": "d", "raw": "'d'"}, "typeTexts": ["'d'"]}]}})");
     }},
    {"dot-notation",
     [] {
       // Stands for `props['key']`. The key is a valid identifier, so it could follow a dot. The
       // bracket at 5 lies outside the ranges of both children, [0, 5] and [6, 11], so its
       // position is given as a field.
       return Json::parse(R"({"kind": "MemberExpression", "range": [0, 12],
      "fields": {"computed": true, "optional": false, "__leftBracketStart": 5},
      "children": {"object": {"kind": "Identifier", "range": [0, 5], "fields": {"name": "props"}},
                   "property": {"kind": "Literal", "range": [6, 11], "fields": {"value": "key", "raw": "'key'"}}}})");
     }},
    {"prefer-string-starts-ends-with", [] { return Json::parse(R"({"kind": "BinaryExpression", "range": [0, 24], "fields": {"operator": "==="},
      "children": {"left": {"kind": "MemberExpression", "range": [0, 15], "fields": {"computed": true, "optional": false},
        "children": {"object": {"kind": "Identifier", "range": [0, 1], "fields": {"name": "s"}, "typeTexts": ["string"]},
                     "property": {"kind": "BinaryExpression", "range": [2, 14], "fields": {"operator": "-"},
                       "children": {"left": {"kind": "MemberExpression", "range": [2, 10], "fields": {"computed": false, "optional": false},
                                      "children": {"object": {"kind": "Identifier", "range": [2, 3], "fields": {"name": "s"}},
                                                   "property": {"kind": "Identifier", "range": [4, 10], "fields": {"name": "length"}}}},
                                    "right": {"kind": "Literal", "range": [13, 14], "fields": {"value": 1, "raw": "1"}}}}}},
        "right": {"kind": "Literal", "range": [20, 23], "fields": {"value": "a", "raw": "'a'"}}}})"); }},
    {"prefer-includes", [] { return Json::parse(R"({"kind": "BinaryExpression", "range": [0, 19], "fields": {"operator": "!=="},
      "children": {"left": {"kind": "CallExpression", "range": [0, 12], "fields": {"optional": false},
        "children": {"callee": {"kind": "MemberExpression", "range": [0, 9], "fields": {"computed": false, "optional": false},
          "children": {"object": {"kind": "Identifier", "range": [0, 1], "fields": {"name": "s"}},
                       "property": {"kind": "Identifier", "range": [2, 9], "fields": {"name": "indexOf"}}}}},
        "childLists": {"arguments": [{"kind": "Identifier", "range": [10, 11], "fields": {"name": "t"}}]}},
        "right": {"kind": "UnaryExpression", "range": [17, 19], "fields": {"operator": "-", "prefix": true},
          "children": {"argument": {"kind": "Literal", "range": [18, 19], "fields": {"value": 1, "raw": "1"}}}}}})"); }},
    {"prefer-find", [] { return Json::parse(R"({"kind": "CallExpression", "range": [0, 18], "fields": {"optional": false},
      "children": {"callee": {"kind": "MemberExpression", "range": [0, 15], "fields": {"computed": false, "optional": false},
        "children": {"object": {"kind": "CallExpression", "range": [0, 12], "fields": {"optional": false},
          "children": {"callee": {"kind": "MemberExpression", "range": [0, 9], "fields": {"computed": false, "optional": false},
            "children": {"object": {"kind": "Identifier", "range": [0, 2], "fields": {"name": "xs"}},
                         "property": {"kind": "Identifier", "range": [3, 9], "fields": {"name": "filter"}}}}},
          "childLists": {"arguments": [{"kind": "Identifier", "range": [10, 11], "fields": {"name": "f"}}]}},
                     "property": {"kind": "Identifier", "range": [13, 15], "fields": {"name": "at"}}}}},
      "childLists": {"arguments": [{"kind": "Literal", "range": [16, 17], "fields": {"value": 0, "raw": "0"}}]}})"); }},
    {"prefer-regexp-exec", [] { return Json::parse(R"({"kind": "CallExpression", "range": [0, 14], "fields": {"optional": false},
      "children": {"callee": {"kind": "MemberExpression", "range": [0, 7], "fields": {"computed": false, "optional": false},
        "children": {"object": {"kind": "Identifier", "range": [0, 1], "fields": {"name": "s"}},
                     "property": {"kind": "Identifier", "range": [2, 7], "fields": {"name": "match"}}}}},
      "childLists": {"arguments": [{"kind": "Literal", "range": [8, 13], "fields": {"raw": "/ab/i", "regex": {"pattern": "ab", "flags": "i"}}}]}})"); }},
    {"prefer-return-this-type", [] { return Json::parse(R"({"kind": "FunctionExpression", "range": [13, 58], "fields": {"async": false,
        "__ancestorFacts": [{"kind": "ClassDeclaration", "className": "Foo", "start": 0, "end": 60}, {"kind": "ClassBody", "start": 10, "end": 60}]},
      "children": {"returnType": {"kind": "TSTypeAnnotation", "range": [15, 32], "children": {"typeAnnotation": {"kind": "TSUnionType", "range": [17, 32],
          "childLists": {"types": [{"kind": "TSUndefinedKeyword", "range": [17, 26]},
            {"kind": "TSTypeReference", "range": [29, 32], "children": {"typeName": {"kind": "Identifier", "range": [29, 32], "fields": {"name": "Foo"}}}}]}}}},
        "body": {"kind": "BlockStatement", "range": [33, 58], "childLists": {"body": [
          {"kind": "IfStatement", "range": [35, 56], "children": {"test": {"kind": "Identifier", "range": [39, 40], "fields": {"name": "x"}},
            "consequent": {"kind": "BlockStatement", "range": [42, 56], "childLists": {"body": [
              {"kind": "ExpressionStatement", "range": [44, 46], "children": {"expression": {"kind": "Identifier", "range": [44, 45], "fields": {"name": "y"}}}},
              {"kind": "ReturnStatement", "range": [47, 55], "children": {"argument": {"kind": "ThisExpression", "range": [50, 54]}}}]}}}}]}}},
      "childLists": {"params": [{"kind": "Identifier", "range": [14, 15], "fields": {"name": "a"}}]}})"); }},
    {"prefer-reduce-type-parameter", [] { return Json::parse(R"({"kind": "CallExpression", "range": [0, 58], "fields": {"optional": false},
      "children": {"callee": {"kind": "MemberExpression", "range": [0, 9], "fields": {"computed": false, "optional": false},
        "children": {"object": {"kind": "Identifier", "range": [0, 2], "fields": {"name": "xs"}, "typeTexts": ["string[]"]},
                     "property": {"kind": "Identifier", "range": [3, 9], "fields": {"name": "reduce"}}}}},
      "childLists": {"arguments": [
        {"kind": "ArrowFunctionExpression", "range": [10, 26], "childLists": {"params": [
          {"kind": "Identifier", "range": [11, 12], "fields": {"name": "a"}}, {"kind": "Identifier", "range": [14, 15], "fields": {"name": "x"}}]}},
        {"kind": "TSAsExpression", "range": [28, 57], "fields": {"__typeAnnotationText": "Record<string, number>"},
         "children": {"expression": {"kind": "ObjectExpression", "range": [28, 30], "typeTexts": ["{}"], "childLists": {"properties": []}},
                      "typeAnnotation": {"kind": "TSTypeReference", "range": [34, 57]}}}]}})"); }},
    {"prefer-readonly", [] { return Json::parse(R"({"kind": "PropertyDefinition", "range": [10, 28], "fields": {"accessibility": "private", "computed": false,
        "readonly": false, "static": false, "__memberIsReassigned": false},
      "children": {"key": {"kind": "Identifier", "range": [18, 23], "fields": {"name": "count"}},
                   "value": {"kind": "Literal", "range": [26, 27], "fields": {"value": 0, "raw": "0"}}}})"); }},
    {"prefer-readonly-parameter-types", [] { return Json::parse(R"({"kind": "FunctionDeclaration", "range": [0, 60], "childLists": {"params": [
        {"kind": "Identifier", "range": [11, 22], "typeTexts": ["string[]"], "fields": {"name": "a"},
         "children": {"typeAnnotation": {"kind": "TSTypeAnnotation", "range": [12, 22]}}},
        {"kind": "Identifier", "range": [24, 44], "typeTexts": ["readonly string[]"], "fields": {"name": "b", "__typeIsReadonly": true},
         "children": {"typeAnnotation": {"kind": "TSTypeAnnotation", "range": [25, 44]}}},
        {"kind": "Identifier", "range": [46, 56], "typeTexts": ["Element | null"], "fields": {"name": "e"},
         "children": {"typeAnnotation": {"kind": "TSTypeAnnotation", "range": [47, 56]}}}]},
      "fields": {"__ruleOptions": [{"allow": ["Element", {"from": "lib", "name": ["HTMLElement", "Node"]}]}]}})"); }},
    {"consistent-type-exports", [] { return Json::parse(R"({"kind": "ExportNamedDeclaration", "range": [0, 30], "fields": {"exportKind": "value"},
      "childLists": {"specifiers": [
        {"kind": "ExportSpecifier", "range": [9, 10], "fields": {"exportKind": "value", "__isTypeBasedSymbol": true}},
        {"kind": "ExportSpecifier", "range": [12, 13], "fields": {"exportKind": "value", "__isTypeBasedSymbol": true}},
        {"kind": "ExportSpecifier", "range": [15, 21], "fields": {"exportKind": "type"}},
        {"kind": "ExportSpecifier", "range": [23, 24], "fields": {"exportKind": "value", "__isTypeBasedSymbol": false}}]}})"); }},
    // The redundancy rules, each on its busiest listener; all but no-unnecessary-condition report.
    // foo && foo.bar && foo.bar.baz, reported
    {"prefer-optional-chain", [] { return Json::parse(R"({"kind": "LogicalExpression", "range": [0, 29], "fields": {"operator": "&&"}, "children": {
      "left": {"kind": "LogicalExpression", "range": [0, 14], "fields": {"operator": "&&"}, "children": {
        "left": {"kind": "Identifier", "range": [0, 3], "fields": {"name": "foo", "__nullishParts": {"hasUndefined": true}}},
        "right": {"kind": "MemberExpression", "range": [7, 14], "fields": {"computed": false, "optional": false}, "children": {
          "object": {"kind": "Identifier", "range": [7, 10], "fields": {"name": "foo"}},
          "property": {"kind": "Identifier", "range": [11, 14], "fields": {"name": "bar"}}}}}},
      "right": {"kind": "MemberExpression", "range": [18, 29], "fields": {"computed": false, "optional": false}, "children": {
        "object": {"kind": "MemberExpression", "range": [18, 25], "fields": {"computed": false, "optional": false}, "children": {
          "object": {"kind": "Identifier", "range": [18, 21], "fields": {"name": "foo"}},
          "property": {"kind": "Identifier", "range": [22, 25], "fields": {"name": "bar"}}}},
        "property": {"kind": "Identifier", "range": [26, 29], "fields": {"name": "baz"}}}}}})"); }},
    // a || b, reported
    {"prefer-nullish-coalescing", [] { return Json::parse(R"({"kind": "LogicalExpression", "range": [0, 6],
      "fields": {"operator": "||", "__isStrictNullChecks": true, "__parentKind": "VariableDeclarator"}, "children": {
        "left": {"kind": "Identifier", "range": [0, 1], "fields": {"name": "a"}, "typeTexts": ["string | undefined"]},
        "right": {"kind": "Identifier", "range": [5, 6], "fields": {"name": "b"}, "typeTexts": ["string"]}}})"); }},
    // x === 1, not reported
    {"no-unnecessary-condition", [] { return Json::parse(R"({"kind": "BinaryExpression", "range": [0, 7], "fields": {"operator": "==="}, "children": {
        "left": {"kind": "Identifier", "range": [0, 1], "fields": {"name": "x"}, "typeTexts": ["number | undefined"]},
        "right": {"kind": "Literal", "range": [6, 7], "fields": {"value": 1, "raw": "1"}, "typeTexts": ["1"]}}})"); }},
    // x === true, reported with its suggestion
    {"no-unnecessary-boolean-literal-compare", [] { return Json::parse(R"({"kind": "BinaryExpression", "range": [0, 10], "fields": {"operator": "==="},
      "children": {
        "left": {"kind": "Identifier", "range": [0, 1], "text": "x", "fields": {"name": "x"}, "typeTexts": ["boolean"]},
        "right": {"kind": "Literal", "range": [6, 10], "fields": {"value": true, "raw": "true"}, "typeTexts": ["true"]}}})"); }},
    // String(s), reported with its two suggestions
    {"no-unnecessary-type-conversion", [] { return Json::parse(R"({"kind": "CallExpression", "range": [0, 9],
      "fields": {"optional": false, "__parentKind": "VariableDeclarator"}, "children": {
        "callee": {"kind": "Identifier", "range": [0, 6], "fields": {"name": "String"}}},
      "childLists": {"arguments": [{"kind": "Identifier", "range": [7, 8], "text": "s", "fields": {"name": "s"},
        "typeTexts": ["string"]}]}})"); }},
    // x!, reported
    {"no-unnecessary-type-assertion", [] { return Json::parse(R"({"kind": "TSNonNullExpression", "range": [0, 2],
      "fields": {"__expressionTypeFlags": ["undefined"], "__contextualTypeFlags": ["null", "undefined"]}, "children": {
        "expression": {"kind": "Identifier", "range": [0, 1], "fields": {"name": "x"}}}})"); }},
    // x as string, reported with its suggestion
    {"non-nullable-type-assertion-style", [] { return Json::parse(R"({"kind": "TSAsExpression", "range": [0, 11],
      "fields": {"__expressionUnionTypeTexts": ["string", "null"], "__assertedUnionTypeTexts": ["string"],
        "__assertedPartCouldBeNullable": [false], "__higherPrecedenceThanUnary": true}, "children": {
        "expression": {"kind": "Identifier", "range": [0, 1], "fields": {"name": "x"}},
        "typeAnnotation": {"kind": "TSStringKeyword", "range": [5, 11]}}})"); }},
};

// Taken from the table, so that a new row is picked up by both benchmarks registered below without
// further change.
constexpr int kRuleWorkloadCount = static_cast<int>(std::size(kRuleWorkloads));

// Works like Read, but on the one node of a table row, so its result can be set beside RuleCheck
// for the same argument.
void RuleRead(benchmark::State& state) {
  const RuleWorkload& w = kRuleWorkloads[state.range(0)];
  // Built once before the loop, because building or parsing the JSON is not part of what is
  // measured.
  const Json v = w.node();
  for (auto _ : state) {
    // The copy that the reader consumes is timed with it, as in Read.
    auto node = fenro::lint::read_lint_node(Json(v));
    benchmark::DoNotOptimize(node);
  }
  state.SetLabel(w.rule);
}

// Leaves out the reading, which RuleRead covers; the two together approximate one native call of
// the rule on this node.
void RuleCheck(benchmark::State& state) {
  const RuleWorkload& w = kRuleWorkloads[state.range(0)];
  // The table's name has to match the registry's exactly, since the pointer found here is used
  // without a further test.
  const auto* rule = fenro::lint::registry::default_type_aware_registry().find(w.rule);
  // One node serves all passes, read from freshly built JSON that the reader is free to consume.
  LintNode node = std::move(fenro::lint::read_lint_node(w.node())).value();
  std::size_t reported = 0;
  for (auto _ : state) {
    auto out = fenro::lint::registry::run_rule(*rule, node);
    // Overwritten on each pass, so the label shows the last one. A failed run also counts as 0,
    // which makes an unexpected 0 in the label worth checking.
    reported = out.ok() ? out.value().size() : 0;
    benchmark::DoNotOptimize(out);
  }
  // The count in the label shows whether the row exercised the reporting path, which also builds
  // diagnostics and fixes, or just the decision not to report.
  state.SetLabel(std::string(w.rule) + " (" + std::to_string(reported) + " reported)");
}

// DenseRange includes both ends, so 0 to 2 gives the three workloads.
BENCHMARK(Copy)->DenseRange(0, 2);
BENCHMARK(Read)->DenseRange(0, 2);
// Registered next to Facts, so that the copy and the derivation that contains it appear together
// in the output.
BENCHMARK(FieldsCopy)->DenseRange(0, 2);
BENCHMARK(Facts)->DenseRange(0, 2);
BENCHMARK(Check)->DenseRange(0, 2);
// The upper end is inclusive, hence the - 1; without it the last run would index past the end of
// the table.
BENCHMARK(RuleRead)->DenseRange(0, kRuleWorkloadCount - 1);
BENCHMARK(RuleCheck)->DenseRange(0, kRuleWorkloadCount - 1);

}  // namespace

BENCHMARK_MAIN();
