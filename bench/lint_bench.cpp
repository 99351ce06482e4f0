// The native stages of one lint call, on the workloads of bench/native_lint_bench.js: a bare
// identifier, a 40-node subtree with type texts and host facts, a 200-node subtree.
//   Copy      copying the JSON value (the baseline of Read, which consumes its input)
//   Read      JSON value -> LintNode (the reader of fenro_core/lint/types.h), copy included
//   Facts     host fact derivation into the visited node, with a fresh copy of its fields each
//             time (FieldsCopy alone is that copy)
//   Check     no-floating-promises on the node (facts derived), through registry::run_rule
//   RuleRead  one rule's typical visited node, JSON value -> LintNode: the marshalling floor of
//             that rule's calls
//   RuleRun   the same read, then the rule through registry::run_rule (facts derived into the
//             fresh node, as in a real call); RuleRun minus RuleRead is the rule's own cost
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

// The busiest listener of each rule, as a host would send it: a node with the children and
// facts the rule reads on its main path.
struct RuleWorkload {
  const char* rule;
  const char* node;
};

const RuleWorkload kRuleWorkloads[] = {
    {"prefer-string-starts-ends-with", R"({"kind": "BinaryExpression", "range": [0, 24], "fields": {"operator": "==="},
      "children": {"left": {"kind": "MemberExpression", "range": [0, 15], "fields": {"computed": true, "optional": false},
        "children": {"object": {"kind": "Identifier", "range": [0, 1], "fields": {"name": "s"}, "typeTexts": ["string"]},
                     "property": {"kind": "BinaryExpression", "range": [2, 14], "fields": {"operator": "-"},
                       "children": {"left": {"kind": "MemberExpression", "range": [2, 10], "fields": {"computed": false, "optional": false},
                                      "children": {"object": {"kind": "Identifier", "range": [2, 3], "fields": {"name": "s"}},
                                                   "property": {"kind": "Identifier", "range": [4, 10], "fields": {"name": "length"}}}},
                                    "right": {"kind": "Literal", "range": [13, 14], "fields": {"value": 1, "raw": "1"}}}}}},
        "right": {"kind": "Literal", "range": [20, 23], "fields": {"value": "a", "raw": "'a'"}}}})"},
    {"prefer-includes", R"({"kind": "BinaryExpression", "range": [0, 19], "fields": {"operator": "!=="},
      "children": {"left": {"kind": "CallExpression", "range": [0, 12], "fields": {"optional": false},
        "children": {"callee": {"kind": "MemberExpression", "range": [0, 9], "fields": {"computed": false, "optional": false},
          "children": {"object": {"kind": "Identifier", "range": [0, 1], "fields": {"name": "s"}},
                       "property": {"kind": "Identifier", "range": [2, 9], "fields": {"name": "indexOf"}}}}},
        "childLists": {"arguments": [{"kind": "Identifier", "range": [10, 11], "fields": {"name": "t"}}]}},
        "right": {"kind": "UnaryExpression", "range": [17, 19], "fields": {"operator": "-", "prefix": true},
          "children": {"argument": {"kind": "Literal", "range": [18, 19], "fields": {"value": 1, "raw": "1"}}}}}})"},
    {"prefer-find", R"({"kind": "CallExpression", "range": [0, 18], "fields": {"optional": false},
      "children": {"callee": {"kind": "MemberExpression", "range": [0, 15], "fields": {"computed": false, "optional": false},
        "children": {"object": {"kind": "CallExpression", "range": [0, 12], "fields": {"optional": false},
          "children": {"callee": {"kind": "MemberExpression", "range": [0, 9], "fields": {"computed": false, "optional": false},
            "children": {"object": {"kind": "Identifier", "range": [0, 2], "fields": {"name": "xs"}},
                         "property": {"kind": "Identifier", "range": [3, 9], "fields": {"name": "filter"}}}}},
          "childLists": {"arguments": [{"kind": "Identifier", "range": [10, 11], "fields": {"name": "f"}}]}},
                     "property": {"kind": "Identifier", "range": [13, 15], "fields": {"name": "at"}}}}},
      "childLists": {"arguments": [{"kind": "Literal", "range": [16, 17], "fields": {"value": 0, "raw": "0"}}]}})"},
    {"prefer-regexp-exec", R"({"kind": "CallExpression", "range": [0, 14], "fields": {"optional": false},
      "children": {"callee": {"kind": "MemberExpression", "range": [0, 7], "fields": {"computed": false, "optional": false},
        "children": {"object": {"kind": "Identifier", "range": [0, 1], "fields": {"name": "s"}},
                     "property": {"kind": "Identifier", "range": [2, 7], "fields": {"name": "match"}}}}},
      "childLists": {"arguments": [{"kind": "Literal", "range": [8, 13], "fields": {"raw": "/ab/i", "regex": {"pattern": "ab", "flags": "i"}}}]}})"},
    {"prefer-return-this-type", R"({"kind": "FunctionExpression", "range": [13, 58], "fields": {"async": false,
        "__ancestorFacts": [{"kind": "ClassDeclaration", "className": "Foo", "start": 0, "end": 60}, {"kind": "ClassBody", "start": 10, "end": 60}]},
      "children": {"returnType": {"kind": "TSTypeAnnotation", "range": [15, 32], "children": {"typeAnnotation": {"kind": "TSUnionType", "range": [17, 32],
          "childLists": {"types": [{"kind": "TSUndefinedKeyword", "range": [17, 26]},
            {"kind": "TSTypeReference", "range": [29, 32], "children": {"typeName": {"kind": "Identifier", "range": [29, 32], "fields": {"name": "Foo"}}}}]}}}},
        "body": {"kind": "BlockStatement", "range": [33, 58], "childLists": {"body": [
          {"kind": "IfStatement", "range": [35, 56], "children": {"test": {"kind": "Identifier", "range": [39, 40], "fields": {"name": "x"}},
            "consequent": {"kind": "BlockStatement", "range": [42, 56], "childLists": {"body": [
              {"kind": "ExpressionStatement", "range": [44, 46], "children": {"expression": {"kind": "Identifier", "range": [44, 45], "fields": {"name": "y"}}}},
              {"kind": "ReturnStatement", "range": [47, 55], "children": {"argument": {"kind": "ThisExpression", "range": [50, 54]}}}]}}}}]}}},
      "childLists": {"params": [{"kind": "Identifier", "range": [14, 15], "fields": {"name": "a"}}]}})"},
    {"prefer-readonly", R"({"kind": "PropertyDefinition", "range": [10, 28], "fields": {"accessibility": "private", "computed": false,
        "readonly": false, "static": false, "__memberIsReassigned": false},
      "children": {"key": {"kind": "Identifier", "range": [18, 23], "fields": {"name": "count"}},
                   "value": {"kind": "Literal", "range": [26, 27], "fields": {"value": 0, "raw": "0"}}}})"},
    {"prefer-readonly-parameter-types", R"({"kind": "FunctionDeclaration", "range": [0, 60], "childLists": {"params": [
        {"kind": "Identifier", "range": [11, 22], "typeTexts": ["string[]"], "fields": {"name": "a"},
         "children": {"typeAnnotation": {"kind": "TSTypeAnnotation", "range": [12, 22]}}},
        {"kind": "Identifier", "range": [24, 44], "typeTexts": ["readonly string[]"], "fields": {"name": "b", "__typeIsReadonly": true},
         "children": {"typeAnnotation": {"kind": "TSTypeAnnotation", "range": [25, 44]}}},
        {"kind": "Identifier", "range": [46, 56], "typeTexts": ["Element | null"], "fields": {"name": "e"},
         "children": {"typeAnnotation": {"kind": "TSTypeAnnotation", "range": [47, 56]}}}]},
      "fields": {"__ruleOptions": [{"allow": ["Element", {"from": "lib", "name": ["HTMLElement", "Node"]}]}]}})"},
    {"consistent-type-exports", R"({"kind": "ExportNamedDeclaration", "range": [0, 30], "fields": {"exportKind": "value"},
      "childLists": {"specifiers": [
        {"kind": "ExportSpecifier", "range": [9, 10], "fields": {"exportKind": "value", "__isTypeBasedSymbol": true}},
        {"kind": "ExportSpecifier", "range": [12, 13], "fields": {"exportKind": "value", "__isTypeBasedSymbol": true}},
        {"kind": "ExportSpecifier", "range": [15, 21], "fields": {"exportKind": "type"}},
        {"kind": "ExportSpecifier", "range": [23, 24], "fields": {"exportKind": "value", "__isTypeBasedSymbol": false}}]}})"},
};

Json rule_workload(benchmark::State& state) { return Json::parse(kRuleWorkloads[state.range(0)].node); }

void RuleRead(benchmark::State& state) {
  const Json v = rule_workload(state);
  for (auto _ : state) {
    auto node = fenro::lint::read_lint_node(Json(v));
    benchmark::DoNotOptimize(node);
  }
  state.SetLabel(kRuleWorkloads[state.range(0)].rule);
}

void RuleRun(benchmark::State& state) {
  const auto* rule = fenro::lint::registry::default_type_aware_registry().find(kRuleWorkloads[state.range(0)].rule);
  if (!rule) {
    state.SkipWithError("rule not in the registry");
    return;
  }
  const Json v = rule_workload(state);
  std::size_t reports = 0;
  for (auto _ : state) {
    LintNode node = std::move(fenro::lint::read_lint_node(Json(v))).value();
    auto out = fenro::lint::registry::run_rule(*rule, node);
    reports = out.ok() ? out.value().size() : 0;
    benchmark::DoNotOptimize(out);
  }
  // What one call reports, so that a workload that misses the rule's main path shows.
  state.counters["reports"] = static_cast<double>(reports);
  state.SetLabel(kRuleWorkloads[state.range(0)].rule);
}

constexpr int kRuleWorkloadCount = static_cast<int>(std::size(kRuleWorkloads));

BENCHMARK(Copy)->DenseRange(0, 2);
BENCHMARK(Read)->DenseRange(0, 2);
BENCHMARK(FieldsCopy)->DenseRange(0, 2);
BENCHMARK(Facts)->DenseRange(0, 2);
BENCHMARK(Check)->DenseRange(0, 2);
BENCHMARK(RuleRead)->DenseRange(0, kRuleWorkloadCount - 1);
BENCHMARK(RuleRun)->DenseRange(0, kRuleWorkloadCount - 1);

}  // namespace

BENCHMARK_MAIN();
