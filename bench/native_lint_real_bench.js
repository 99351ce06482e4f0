'use strict';
// "runNativeLintRule" over real nodes: the nodes a type-checked lint host builds for every rule
// from a real TypeScript file (../shared/bench-data/lint-nodes-real.jsonl.gz beside the
// checkout, or the file given), each rule's nodes timed next to JSON.parse(JSON.stringify(node))
// of the same nodes, interleaved in one run. Per rule: nodes, bytes of JSON, ns per node for the
// round trip and for the engine, their ratio, worst first; then the totals, and the cost of
// switch-exhaustiveness-check as its union widens.
//
// Before timing, every node is run twice, once as the host sends it and once through the
// conversion of JavaScript values (the route that every value the fast reading cannot vouch for
// takes), and the diagnostics must be identical; the run stops at the first difference.
// Needs `npm run build` (FENRO_NODE_MODULE names another build of the module).
//   node bench/native_lint_real_bench.js [rounds] [file.jsonl.gz]
const fs = require('node:fs');
const path = require('node:path');
const zlib = require('node:zlib');
const assert = require('node:assert/strict');
const fenro = require(process.env.FENRO_NODE_MODULE || path.join(__dirname, '..', 'build', 'fenro.node'));

const rounds = Number(process.argv[2] || 15);
const file = process.argv[3] || path.join(__dirname, '..', '..', 'shared', 'bench-data', 'lint-nodes-real.jsonl.gz');

const records = zlib.gunzipSync(fs.readFileSync(file)).toString('utf8').split('\n')
  .filter((line) => line.length > 0).map((line) => JSON.parse(line));

// The same node for the conversion of JavaScript values into JSON values: a proxy under a key that
// the node reader ignores, read first, stops the walk that reads nodes, and the conversion, which
// reads the proxy as the empty object it holds, reads the whole node instead (as in
// tests/bindings/nodejs/fenro_node/lint_routes.js).
const viaConversion = (node) => ({ conversionRoute: new Proxy([], {}), ...node });

// ---- The fast reading and the conversion's route agree on every node ----
{
  let diagnostics = 0;
  for (const [i, { rule, node }] of records.entries()) {
    const fast = fenro.runNativeLintRule(rule, node);
    const reference = fenro.runNativeLintRule(rule, viaConversion(node));
    assert.deepStrictEqual(fast, reference, `node ${i + 1} (${rule}): the two readings differ`);
    diagnostics += fast.length;
  }
  console.log(`${records.length} nodes, ${diagnostics} diagnostics: identical on both reading routes`);
}

// ---- Timing ----

const byRule = new Map();
for (const { rule, node } of records) {
  if (!byRule.has(rule)) byRule.set(rule, { rule, nodes: [], bytes: 0, trip: Infinity, engine: Infinity });
  const entry = byRule.get(rule);
  entry.nodes.push(node);
  entry.bytes += Buffer.byteLength(JSON.stringify(node));
}

// The time of one pass over `nodes`, in ns; a pass goes over the list as many times as it takes
// to make at least `kPassCalls` calls (a rule with few nodes is timed over enough calls to be
// seen above the clock), and the time is that of one time over the list.
const kPassCalls = 256;
function pass(nodes, fn) {
  const times = Math.ceil(kPassCalls / nodes.length);
  const start = process.hrtime.bigint();
  for (let t = 0; t < times; t++) {
    for (let i = 0; i < nodes.length; i++) fn(nodes[i]);
  }
  return Number(process.hrtime.bigint() - start) / times;
}

const entries = [...byRule.values()];
let sink = 0;
for (let r = 0; r < rounds; r++) {
  for (const e of entries) {
    const trip = (n) => { sink += JSON.parse(JSON.stringify(n)) === null ? 1 : 0; };
    const engine = (n) => { sink += fenro.runNativeLintRule(e.rule, n).length; };
    // Alternating which goes first, so that neither always finds the caches warm.
    if (r % 2 === 0) {
      e.trip = Math.min(e.trip, pass(e.nodes, trip));
      e.engine = Math.min(e.engine, pass(e.nodes, engine));
    } else {
      e.engine = Math.min(e.engine, pass(e.nodes, engine));
      e.trip = Math.min(e.trip, pass(e.nodes, trip));
    }
  }
}

const ratio = (e) => e.engine / e.trip;
entries.sort((a, b) => ratio(b) - ratio(a));
const col = (s, w) => String(s).padStart(w);
console.log(`\nbest of ${rounds} interleaved rounds, ns per node`);
console.log(`${'rule'.padEnd(42)}${col('nodes', 6)}${col('bytes', 9)}${col('round trip', 12)}${col('engine', 9)}${col('ratio', 7)}`);
const total = { nodes: 0, bytes: 0, trip: 0, engine: 0 };
for (const e of entries) {
  const n = e.nodes.length;
  console.log(`${e.rule.padEnd(42)}${col(n, 6)}${col(e.bytes, 9)}${col((e.trip / n).toFixed(0), 12)}` +
    `${col((e.engine / n).toFixed(0), 9)}${col(ratio(e).toFixed(2), 7)}`);
  total.nodes += n;
  total.bytes += e.bytes;
  total.trip += e.trip;
  total.engine += e.engine;
}
console.log(`${'all rules'.padEnd(42)}${col(total.nodes, 6)}${col(total.bytes, 9)}` +
  `${col((total.trip / total.nodes).toFixed(0), 12)}${col((total.engine / total.nodes).toFixed(0), 9)}` +
  `${col((total.engine / total.trip).toFixed(2), 7)}`);

// ---- switch-exhaustiveness-check as the union widens ----

// A switch over a union of `width` string literals whose cases cover every other member, with
// the host's facts for the members left out, as a type-checked host sends it.
function switchOver(width) {
  const members = Array.from({ length: width }, (_, i) => `'member${i}'`);
  const covered = members.filter((_, i) => i % 2 === 0);
  const missing = members.filter((_, i) => i % 2 === 1);
  let at = 40;
  const cases = covered.map((m) => {
    const start = at;
    at += m.length + 20;
    return {
      kind: 'SwitchCase', range: { start, end: at - 1 },
      children: { test: { kind: 'Literal', range: { start: start + 5, end: start + 5 + m.length }, fields: { raw: m, value: m.slice(1, -1) } } },
      childLists: { consequent: [{ kind: 'BreakStatement', range: { start: at - 7, end: at - 1 } }] },
    };
  });
  return {
    kind: 'SwitchStatement', range: { start: 0, end: at + 1 },
    fields: {
      __caseBlockRange: [38, at + 1], __caseIndent: '  ', __discriminantContainsNonLiteral: false,
      __missingBranchCaseTests: missing, __missingBranchTexts: missing.map((m) => m.replaceAll("'", '"')),
    },
    children: { discriminant: { kind: 'Identifier', range: { start: 8, end: 13 }, fields: { name: 'value' }, typeTexts: [members.join(' | ')] } },
    childLists: { cases },
  };
}

console.log('\nswitch-exhaustiveness-check over a union of n members, every other one without a case, ns per node');
console.log(`${'n'.padStart(6)}${col('bytes', 9)}${col('round trip', 12)}${col('engine', 10)}${col('ratio', 7)}`);
for (const width of [10, 100, 1000]) {
  const nodes = [switchOver(width)];
  const rule = 'switch-exhaustiveness-check';
  assert.deepStrictEqual(fenro.runNativeLintRule(rule, nodes[0]), fenro.runNativeLintRule(rule, viaConversion(nodes[0])));
  const calls = Math.max(20, Math.floor(20000 / width));
  const many = Array(calls).fill(nodes[0]);
  let trip = Infinity;
  let engine = Infinity;
  for (let r = 0; r < rounds; r++) {
    trip = Math.min(trip, pass(many, (n) => { sink += JSON.parse(JSON.stringify(n)) === null ? 1 : 0; }));
    engine = Math.min(engine, pass(many, (n) => { sink += fenro.runNativeLintRule(rule, n).length; }));
  }
  console.log(`${String(width).padStart(6)}${col(Buffer.byteLength(JSON.stringify(nodes[0])), 9)}` +
    `${col((trip / calls).toFixed(0), 12)}${col((engine / calls).toFixed(0), 10)}${col((engine / trip).toFixed(2), 7)}`);
}
if (sink < 0) console.log(sink);
