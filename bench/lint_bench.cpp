// The native stages of one lint call, on the workloads of bench/native_lint_bench.js: a bare
// identifier, a 40-node subtree with type texts and host facts, a 200-node subtree.
//   Copy      copying the JSON value (the baseline of Read, which consumes its input)
//   Read      JSON value -> LintNode (the reader of fenro_core/lint/types.h), copy included
//   Facts     host fact derivation into the visited node, with a fresh copy of its fields each
//             time (FieldsCopy alone is that copy)
//   Check     no-floating-promises on the node (facts derived), through registry::run_rule
//   RuleRead  per rule, the node its busiest listener typically gets, read from its JSON value:
//             the marshalling floor every call of that rule pays before the rule runs
//   RuleCheck the rule on that node, through registry::run_rule
//
//   build/bench/fenro_lint_bench [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <deque>
#include <string>

#include "fenro_core/lint/host_facts.h"
#include "fenro_core/lint/registry.h"
#include "fenro_core/lint/types.h"

namespace {

using fenro::Json;
using fenro::lint::LintNode;

const char* const kKinds[] = {"CallExpression", "MemberExpression", "Identifier", "ArrowFunctionExpression", "Literal"};
const char* const kTypes[] = {"Promise<void>", "string", "(value: number) => Promise<string>", "number | undefined",
                              "Map<string, Foo>"};

Json make(int i) {
  Json n = {{"kind", kKinds[i % 5]},
            {"range", Json::array({i * 10, i * 10 + 9})},
            {"fields", {{"name", "name" + std::to_string(i)}, {"computed", false}}}};
  n["typeTexts"] = i % 3 == 0 ? Json::array({kTypes[i % 5], kTypes[(i + 1) % 5]}) : Json::array({kTypes[i % 5]});
  if (i % 4 == 0) n["propertyNames"] = Json::array({"then", "catch", "finally"});
  return n;
}

// The statement of the JavaScript benchmark with `count` nodes, filled breadth first.
Json subtree(int count, bool with_facts) {
  Json root = {{"kind", "ExpressionStatement"}, {"range", Json::array({0, count * 10})}, {"fields", Json::object()}};
  if (with_facts) {
    root["fields"]["__ancestorFacts"] = Json::parse(R"([
      {"kind": "Program", "start": 0, "end": 100000},
      {"kind": "ClassDeclaration", "className": "Service", "start": 0, "end": 90000},
      {"kind": "MethodDefinition", "start": 10, "end": 80000},
      {"kind": "FunctionExpression", "async": true, "paramNames": ["a", "b"], "start": 20, "end": 70000},
      {"kind": "BlockStatement", "start": 30, "end": 60000}])");
    root["fields"]["__callFacts"] = Json::parse(R"({"calleeName": "then", "expectedArgumentTypeTexts": [["string"], ["number"]]})");
  }
  if (count <= 1) return root;
  int made = 1;
  root["children"]["expression"] = make(made++);
  std::deque<Json*> queue{&root["children"]["expression"]};
  while (!queue.empty() && made < count) {
    Json* parent = queue.front();
    queue.pop_front();
    (*parent)["children"]["callee"] = make(made++);
    queue.push_back(&(*parent)["children"]["callee"]);
    Json args = Json::array();
    for (int k = 0; k < 2 && made < count; ++k) args.push_back(make(made++));
    if (!args.empty()) {
      (*parent)["childLists"]["arguments"] = std::move(args);
      for (Json& a : (*parent)["childLists"]["arguments"]) queue.push_back(&a);
    }
  }
  return root;
}

Json workload(int which) {
  switch (which) {
    case 0: return Json::parse(R"({"kind": "Identifier", "range": [0, 1], "fields": {"name": "p"}})");
    case 1: return subtree(40, true);
    default: return subtree(200, false);
  }
}

const char* const kLabels[] = {"identifier", "40 nodes with facts", "200 nodes"};

void Copy(benchmark::State& state) {
  const Json v = workload(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    Json copy = v;
    benchmark::DoNotOptimize(copy);
  }
  state.SetLabel(kLabels[state.range(0)]);
}

void Read(benchmark::State& state) {
  const Json v = workload(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto node = fenro::lint::read_lint_node(Json(v));
    benchmark::DoNotOptimize(node);
  }
  state.SetLabel(kLabels[state.range(0)]);
}

void Facts(benchmark::State& state) {
  const Json::object_t fields = std::move(fenro::lint::read_lint_node(workload(static_cast<int>(state.range(0))))).value().fields;
  LintNode node = std::move(fenro::lint::read_lint_node(workload(static_cast<int>(state.range(0))))).value();
  for (auto _ : state) {
    node.fields = fields;
    fenro::lint::host_facts::derive_host_facts(node);
    benchmark::DoNotOptimize(node.fields);
  }
  state.SetLabel(kLabels[state.range(0)]);
}

void FieldsCopy(benchmark::State& state) {
  const Json::object_t fields = std::move(fenro::lint::read_lint_node(workload(static_cast<int>(state.range(0))))).value().fields;
  Json::object_t copy;
  for (auto _ : state) {
    copy = fields;
    benchmark::DoNotOptimize(copy);
  }
  state.SetLabel(kLabels[state.range(0)]);
}

void Check(benchmark::State& state) {
  const auto* rule = fenro::lint::registry::default_type_aware_registry().find("no-floating-promises");
  LintNode node = std::move(fenro::lint::read_lint_node(workload(static_cast<int>(state.range(0))))).value();
  for (auto _ : state) {
    auto out = fenro::lint::registry::run_rule(*rule, node);
    benchmark::DoNotOptimize(out);
  }
  state.SetLabel(kLabels[state.range(0)]);
}

// One node per rule, of the listened kind the rule spends its time on, with the type texts and
// facts a host sends for it.
struct RuleNode {
  const char* rule;
  const char* json;
};

const RuleNode kRuleNodes[] = {
    {"strict-boolean-expressions",
     R"({"kind": "IfStatement", "range": [0, 20], "children": {"test": {"kind": "LogicalExpression", "range": [4, 10],
         "fields": {"operator": "&&"}, "children": {
           "left": {"kind": "Identifier", "range": [4, 5], "typeTexts": ["string | undefined"]},
           "right": {"kind": "Identifier", "range": [9, 10], "typeTexts": ["Foo | null"]}}}}})"},
    {"switch-exhaustiveness-check",
     R"({"kind": "SwitchStatement", "range": [0, 60], "fields": {"__missingBranchTexts": ["\"c\"", "\"d\""],
         "__missingBranchCaseTests": ["'c'", "'d'"], "__caseIndent": "  "},
         "children": {"discriminant": {"kind": "Identifier", "range": [8, 9]}},
         "childLists": {"cases": [{"kind": "SwitchCase", "range": [15, 31], "children": {"test": {"kind": "Literal", "range": [20, 23]}}},
                                  {"kind": "SwitchCase", "range": [34, 50], "children": {"test": {"kind": "Literal", "range": [39, 42]}}}]}})"},
    {"restrict-plus-operands",
     R"({"kind": "BinaryExpression", "range": [0, 5], "fields": {"operator": "+"}, "children": {
         "left": {"kind": "Identifier", "range": [0, 1], "typeTexts": ["string"]},
         "right": {"kind": "Identifier", "range": [4, 5], "typeTexts": ["number | undefined"]}}})"},
    {"restrict-template-expressions",
     R"({"kind": "TemplateLiteral", "range": [0, 30], "fields": {"__parentKind": "VariableDeclarator"}, "childLists": {"expressions": [
         {"kind": "Identifier", "range": [3, 4], "typeTexts": ["string"]},
         {"kind": "Identifier", "range": [8, 9], "typeTexts": ["number | undefined"]},
         {"kind": "MemberExpression", "range": [13, 18], "typeTexts": ["Foo & { id: string }"]}]}})"},
    {"no-base-to-string",
     R"({"kind": "BinaryExpression", "range": [0, 9], "fields": {"operator": "+"}, "children": {
         "left": {"kind": "Literal", "range": [0, 3], "fields": {"value": "a"}, "typeTexts": ["\"a\""]},
         "right": {"kind": "Identifier", "range": [6, 9], "typeTexts": ["Foo | Bar[] | undefined"], "propertyNames": ["id", "name", "size"]}}})"},
    {"no-misused-spread",
     R"({"kind": "SpreadElement", "range": [5, 9], "fields": {"__parentKind": "ObjectExpression", "__objectPropertyCount": 1,
         "__objectStart": 4, "__objectEnd": 10}, "children": {"argument": {"kind": "Identifier", "range": [8, 9],
         "typeTexts": ["Map<string, number>"], "propertyNames": ["size", "get", "set"], "fields": {"__spreadIsMap": true}}}})"},
    {"no-unsafe-enum-comparison",
     R"({"kind": "BinaryExpression", "range": [0, 7], "fields": {"operator": "==="}, "children": {
         "left": {"kind": "Identifier", "range": [0, 1], "fields": {"__enumTypeIds": ["E"], "__unionPartTypeIds": ["E.A", "E.B"],
                  "__unionPartEnumValueKinds": ["number"]}},
         "right": {"kind": "Literal", "range": [6, 7], "fields": {"__isNumberLike": true, "__unionPartTypeIds": ["1"]}}}})"},
    {"no-deprecated",
     R"({"kind": "Identifier", "range": [4, 10], "fields": {"name": "oldApi", "__parentKind": "CallExpression",
         "__symbolFacts": {"deprecated": true, "deprecationReason": "use newApi"},
         "__ruleOptions": [{"allow": ["legacy", {"name": "other"}]}]}})"},
    {"no-array-delete",
     R"({"kind": "UnaryExpression", "range": [0, 13], "fields": {"operator": "delete"}, "children": {"argument": {
         "kind": "MemberExpression", "range": [7, 13], "fields": {"computed": true}, "children": {
           "object": {"kind": "Identifier", "range": [7, 10], "typeTexts": ["string[]"]},
           "property": {"kind": "Identifier", "range": [11, 12], "typeTexts": ["number"]}}}}})"},
    {"no-for-in-array",
     R"({"kind": "ForInStatement", "range": [0, 22], "children": {
         "left": {"kind": "VariableDeclaration", "range": [5, 12]},
         "right": {"kind": "Identifier", "range": [16, 18], "typeTexts": ["readonly string[]"]}}})"},
    {"no-mixed-enums",
     R"({"kind": "TSEnumDeclaration", "range": [0, 60], "children": {"body": {"kind": "TSEnumBody", "range": [7, 60], "childLists": {"members": [
         {"kind": "TSEnumMember", "range": [9, 10]},
         {"kind": "TSEnumMember", "range": [12, 17], "children": {"initializer": {"kind": "Literal", "range": [16, 17], "fields": {"value": 2}}}},
         {"kind": "TSEnumMember", "range": [19, 28], "children": {"initializer": {"kind": "BinaryExpression", "range": [23, 28], "typeTexts": ["number"]}}},
         {"kind": "TSEnumMember", "range": [30, 31]},
         {"kind": "TSEnumMember", "range": [33, 40], "children": {"initializer": {"kind": "Literal", "range": [37, 40], "fields": {"value": "e"}}}}]}}}})"},
    {"require-array-sort-compare",
     R"({"kind": "CallExpression", "range": [0, 9], "children": {"callee": {"kind": "MemberExpression", "range": [0, 7],
         "fields": {"computed": false}, "children": {
           "object": {"kind": "Identifier", "range": [0, 2], "typeTexts": ["number[]"]},
           "property": {"kind": "Identifier", "range": [3, 7], "fields": {"name": "sort"}}}}}})"},
};

Json rule_node(std::size_t i) { return Json::parse(kRuleNodes[i].json); }

void RuleRead(benchmark::State& state) {
  const Json v = rule_node(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    auto node = fenro::lint::read_lint_node(Json(v));
    benchmark::DoNotOptimize(node);
  }
  state.SetLabel(kRuleNodes[state.range(0)].rule);
}

void RuleCheck(benchmark::State& state) {
  const RuleNode& r = kRuleNodes[state.range(0)];
  const auto* rule = fenro::lint::registry::default_type_aware_registry().find(r.rule);
  if (!rule) {
    state.SkipWithError("rule not registered");
    return;
  }
  LintNode node = std::move(fenro::lint::read_lint_node(rule_node(static_cast<std::size_t>(state.range(0))))).value();
  for (auto _ : state) {
    auto out = fenro::lint::registry::run_rule(*rule, node);
    benchmark::DoNotOptimize(out);
  }
  state.SetLabel(r.rule);
}

BENCHMARK(Copy)->DenseRange(0, 2);
BENCHMARK(Read)->DenseRange(0, 2);
BENCHMARK(FieldsCopy)->DenseRange(0, 2);
BENCHMARK(Facts)->DenseRange(0, 2);
BENCHMARK(Check)->DenseRange(0, 2);
BENCHMARK(RuleRead)->DenseRange(0, std::size(kRuleNodes) - 1);
BENCHMARK(RuleCheck)->DenseRange(0, std::size(kRuleNodes) - 1);

}  // namespace

BENCHMARK_MAIN();
