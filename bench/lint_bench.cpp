// The native stages of one lint call, on the workloads of bench/native_lint_bench.js: a bare
// identifier, a 40-node subtree with type texts and host facts, a 200-node subtree.
//   Copy      copying the JSON value (the baseline of Read, which consumes its input)
//   Read      JSON value -> LintNode (the reader of fenro_core/lint/types.h), copy included
//   Facts     host fact derivation into the visited node, with a fresh copy of its fields each
//             time (FieldsCopy alone is that copy)
//   Check     no-floating-promises on the node (facts derived), through registry::run_rule
//   RuleRead  per rule below, JSON value -> LintNode of the node that rule's busiest listener
//             sees (the marshalling floor of that node, copy included)
//   RuleCheck per rule below, that node through registry::run_rule (facts derived, diagnostics
//             and suggestions built)
//
//   build/bench/fenro_lint_bench [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <deque>
#include <iterator>
#include <string>
#include <string_view>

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

// One node per rule, of the kind its busiest listener sees, as a host sends it.
struct RuleNode {
  const char* rule;
  const char* node;
};
const RuleNode kRuleNodes[] = {
    // foo && foo.bar && foo.bar.baz, reported
    {"prefer-optional-chain", R"({"kind": "LogicalExpression", "range": [0, 29], "fields": {"operator": "&&"}, "children": {
      "left": {"kind": "LogicalExpression", "range": [0, 14], "fields": {"operator": "&&"}, "children": {
        "left": {"kind": "Identifier", "range": [0, 3], "fields": {"name": "foo", "__nullishParts": {"hasUndefined": true}}},
        "right": {"kind": "MemberExpression", "range": [7, 14], "fields": {"computed": false, "optional": false}, "children": {
          "object": {"kind": "Identifier", "range": [7, 10], "fields": {"name": "foo"}},
          "property": {"kind": "Identifier", "range": [11, 14], "fields": {"name": "bar"}}}}}},
      "right": {"kind": "MemberExpression", "range": [18, 29], "fields": {"computed": false, "optional": false}, "children": {
        "object": {"kind": "MemberExpression", "range": [18, 25], "fields": {"computed": false, "optional": false}, "children": {
          "object": {"kind": "Identifier", "range": [18, 21], "fields": {"name": "foo"}},
          "property": {"kind": "Identifier", "range": [22, 25], "fields": {"name": "bar"}}}},
        "property": {"kind": "Identifier", "range": [26, 29], "fields": {"name": "baz"}}}}}})"},
    // a || b, reported
    {"prefer-nullish-coalescing", R"({"kind": "LogicalExpression", "range": [0, 6],
      "fields": {"operator": "||", "__isStrictNullChecks": true, "__parentKind": "VariableDeclarator"}, "children": {
        "left": {"kind": "Identifier", "range": [0, 1], "fields": {"name": "a"}, "typeTexts": ["string | undefined"]},
        "right": {"kind": "Identifier", "range": [5, 6], "fields": {"name": "b"}, "typeTexts": ["string"]}}})"},
    // x === 1, not reported
    {"no-unnecessary-condition", R"({"kind": "BinaryExpression", "range": [0, 7], "fields": {"operator": "==="}, "children": {
        "left": {"kind": "Identifier", "range": [0, 1], "fields": {"name": "x"}, "typeTexts": ["number | undefined"]},
        "right": {"kind": "Literal", "range": [6, 7], "fields": {"value": 1, "raw": "1"}, "typeTexts": ["1"]}}})"},
    // x === true, reported with its suggestion
    {"no-unnecessary-boolean-literal-compare", R"({"kind": "BinaryExpression", "range": [0, 10], "fields": {"operator": "==="},
      "children": {
        "left": {"kind": "Identifier", "range": [0, 1], "text": "x", "fields": {"name": "x"}, "typeTexts": ["boolean"]},
        "right": {"kind": "Literal", "range": [6, 10], "fields": {"value": true, "raw": "true"}, "typeTexts": ["true"]}}})"},
    // String(s), reported with its two suggestions
    {"no-unnecessary-type-conversion", R"({"kind": "CallExpression", "range": [0, 9],
      "fields": {"optional": false, "__parentKind": "VariableDeclarator"}, "children": {
        "callee": {"kind": "Identifier", "range": [0, 6], "fields": {"name": "String"}}},
      "childLists": {"arguments": [{"kind": "Identifier", "range": [7, 8], "text": "s", "fields": {"name": "s"},
        "typeTexts": ["string"]}]}})"},
    // x!, reported
    {"no-unnecessary-type-assertion", R"({"kind": "TSNonNullExpression", "range": [0, 2],
      "fields": {"__expressionTypeFlags": ["undefined"], "__contextualTypeFlags": ["null", "undefined"]}, "children": {
        "expression": {"kind": "Identifier", "range": [0, 1], "fields": {"name": "x"}}}})"},
    // x as string, reported with its suggestion
    {"non-nullable-type-assertion-style", R"({"kind": "TSAsExpression", "range": [0, 11],
      "fields": {"__expressionUnionTypeTexts": ["string", "null"], "__assertedUnionTypeTexts": ["string"],
        "__assertedPartCouldBeNullable": [false], "__higherPrecedenceThanUnary": true}, "children": {
        "expression": {"kind": "Identifier", "range": [0, 1], "fields": {"name": "x"}},
        "typeAnnotation": {"kind": "TSStringKeyword", "range": [5, 11]}}})"},
};
constexpr int kRuleNodeCount = static_cast<int>(std::size(kRuleNodes));

void RuleRead(benchmark::State& state) {
  const RuleNode& r = kRuleNodes[state.range(0)];
  const Json v = Json::parse(r.node);
  for (auto _ : state) {
    auto node = fenro::lint::read_lint_node(Json(v));
    benchmark::DoNotOptimize(node);
  }
  state.SetLabel(r.rule);
}

void RuleCheck(benchmark::State& state) {
  const RuleNode& r = kRuleNodes[state.range(0)];
  const auto* rule = fenro::lint::registry::default_type_aware_registry().find(r.rule);
  LintNode node = std::move(fenro::lint::read_lint_node(Json::parse(r.node))).value();
  if (!rule || fenro::lint::registry::run_rule(*rule, node).value().empty() !=
                   (std::string_view(r.rule) == "no-unnecessary-condition")) {
    state.SkipWithError("the node does not give the expected report");
    return;
  }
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
BENCHMARK(RuleRead)->DenseRange(0, kRuleNodeCount - 1);
BENCHMARK(RuleCheck)->DenseRange(0, kRuleNodeCount - 1);

}  // namespace

BENCHMARK_MAIN();
