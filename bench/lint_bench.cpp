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
    {"no-unnecessary-type-arguments", R"({"kind": "CallExpression", "range": [0, 22],
      "children": {"callee": {"kind": "Identifier", "range": [0, 8], "fields": {"name": "useState"}}},
      "childLists": {"arguments": [{"kind": "Literal", "range": [17, 19], "fields": {"value": "", "raw": "''"}}]},
      "fields": {"optional": false, "__callFacts": {"typeArgumentRanges": [{"start": 9, "end": 15}],
        "typeArgumentListRange": {"start": 8, "end": 16}, "typeParameterCount": 1, "lastTypeParameterHasDefault": true,
        "lastTypeArgumentEqualsDefault": true, "expectedArgumentTypeTexts": [["string"]]}}})"},
    {"no-unnecessary-type-parameters", R"({"kind": "TSTypeParameterDeclaration", "range": [10, 35], "childLists": {"params": [
      {"kind": "TSTypeParameter", "range": [11, 12], "fields": {"__typeParameterUsageCount": 3}},
      {"kind": "TSTypeParameter", "range": [14, 29], "fields": {"__typeParameterUsageCount": 1, "__constraintText": "A | B",
        "__constraintIsComplex": true, "__listRemovalRange": {"start": 12, "end": 29},
        "__references": [{"start": 14, "end": 15}, {"start": 40, "end": 41, "hasMatchingAncestorType": true}]}},
      {"kind": "TSTypeParameter", "range": [31, 34], "fields": {"__repeatedInAst": true, "__typeParameterUsageCount": 1}}]}})"},
    {"no-unnecessary-qualifier", R"({"kind": "MemberExpression", "range": [0, 5],
      "fields": {"computed": false, "optional": false, "__qualifierNamespaceInScope": true, "__accessedNameAlreadyInScope": true},
      "children": {"object": {"kind": "MemberExpression", "range": [0, 3], "fields": {"computed": false},
        "children": {"object": {"kind": "Identifier", "range": [0, 1], "fields": {"name": "A"}},
                     "property": {"kind": "Identifier", "range": [2, 3], "fields": {"name": "B"}}}},
        "property": {"kind": "Identifier", "range": [4, 5], "fields": {"name": "c"}}}})"},
    {"no-useless-default-assignment", R"({"kind": "AssignmentPattern", "range": [11, 25],
      "fields": {"__parentKind": "FunctionDeclaration", "__strictNullChecks": true, "__targetTypeTexts": ["string | number"]},
      "children": {"left": {"kind": "Identifier", "range": [11, 20], "fields": {"name": "x", "__typeAnnotationText": "string | number"},
                            "children": {"typeAnnotation": {"kind": "TSTypeAnnotation", "range": [12, 20]}}},
                   "right": {"kind": "Literal", "range": [23, 25], "fields": {"value": "", "raw": "''"}}}})"},
    {"no-redundant-type-constituents", R"({"kind": "TSUnionType", "range": [9, 70], "fields": {"__parentKind": "TSTypeAliasDeclaration"},
      "childLists": {"types": [
        {"kind": "TSStringKeyword", "range": [9, 15]},
        {"kind": "TSLiteralType", "range": [18, 21], "children": {"literal": {"kind": "Literal", "range": [18, 21], "fields": {"value": "a", "raw": "'a'"}}}},
        {"kind": "TSLiteralType", "range": [24, 27], "children": {"literal": {"kind": "Literal", "range": [24, 27], "fields": {"value": "b", "raw": "'b'"}}}},
        {"kind": "TSNumberKeyword", "range": [30, 36]},
        {"kind": "TSTypeReference", "range": [39, 42], "fields": {"__typePartFlags": [{"flag": "numberLiteral"}, {"flag": "stringLiteral"}]}},
        {"kind": "TSParenthesizedType", "range": [45, 60], "children": {"typeAnnotation": {"kind": "TSUnionType", "range": [46, 59],
          "childLists": {"types": [{"kind": "TSBooleanKeyword", "range": [46, 53]}, {"kind": "TSNullKeyword", "range": [56, 60]}]}}}},
        {"kind": "TSTemplateLiteralType", "range": [63, 70], "text": "`x${string}`"}]}})"},
    {"no-duplicate-type-constituents", R"({"kind": "TSUnionType", "range": [9, 70],
      "childLists": {"types": [
        {"kind": "TSStringKeyword", "range": [9, 15]},
        {"kind": "TSLiteralType", "range": [18, 21], "children": {"literal": {"kind": "Literal", "range": [18, 21], "fields": {"value": "a", "raw": "'a'"}}}},
        {"kind": "TSLiteralType", "range": [24, 27], "children": {"literal": {"kind": "Literal", "range": [24, 27], "fields": {"value": 1, "raw": "1"}}}},
        {"kind": "TSNumberKeyword", "range": [30, 36]},
        {"kind": "TSTypeReference", "range": [39, 42], "fields": {"__resolvedTypeId": "42"}},
        {"kind": "TSParenthesizedType", "range": [45, 60], "children": {"typeAnnotation": {"kind": "TSUnionType", "range": [46, 59],
          "childLists": {"types": [{"kind": "TSBooleanKeyword", "range": [46, 53]}, {"kind": "TSNumberKeyword", "range": [56, 59]}]}}}},
        {"kind": "TSTemplateLiteralType", "range": [63, 70], "text": "`x${string}`"}]}})"},
    {"no-unnecessary-template-expression", R"({"kind": "TemplateLiteral", "range": [10, 26], "fields": {"__parentKind": "VariableDeclarator"},
      "childLists": {
        "quasis": [{"kind": "TemplateElement", "range": [10, 14], "fields": {"value": {"cooked": "a", "raw": "a"}, "tail": false}},
                   {"kind": "TemplateElement", "range": [15, 19], "fields": {"value": {"cooked": "c", "raw": "c"}, "tail": false}},
                   {"kind": "TemplateElement", "range": [22, 26], "fields": {"value": {"cooked": "e", "raw": "e"}, "tail": true}}],
        "expressions": [{"kind": "Identifier", "range": [14, 15], "fields": {"name": "b"}, "typeTexts": ["string"]},
                        {"kind": "Literal", "range": [19, 22], "fields": {"value": "d", "raw": "'d'"}, "typeTexts": ["'d'"]}]}})"},
    {"dot-notation", R"({"kind": "MemberExpression", "range": [0, 12],
      "fields": {"computed": true, "optional": false, "__leftBracketStart": 5},
      "children": {"object": {"kind": "Identifier", "range": [0, 5], "fields": {"name": "props"}},
                   "property": {"kind": "Literal", "range": [6, 11], "fields": {"value": "key", "raw": "'key'"}}}})"},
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
