'use strict';
// "runNativeLintRule" end to end on three nodes, next to JSON.parse(JSON.stringify(node)) of the
// same node in the same run (what the host's own marshalling of the value would cost):
//   (a) a bare identifier, (b) a 40-node subtree with type texts and host facts, (c) a 200-node
//   subtree; then each any-safety rule on a node of its busiest listener (the nodes of
//   bench/lint_bench.cpp). Needs `npm run build`.
//   node bench/native_lint_bench.js [calls]
const path = require('node:path');
const fenro = require(path.join(__dirname, '..', 'build', 'fenro.node'));

const calls = Number(process.argv[2] || 100000);
const RULE = 'no-floating-promises';

const KINDS = ['CallExpression', 'MemberExpression', 'Identifier', 'ArrowFunctionExpression', 'Literal'];
const TYPES = ['Promise<void>', 'string', '(value: number) => Promise<string>', 'number | undefined', 'Map<string, Foo>'];

// A statement with `count` nodes in all: each inner node has a kind, a range, a name, one or two
// type texts, a few property names, and up to three children spread over a named child and the
// "arguments" list, filled breadth first.
function subtree(count, withFacts) {
  let made = 0;
  const make = (i) => {
    made++;
    const n = {
      kind: KINDS[i % KINDS.length],
      range: [i * 10, i * 10 + 9],
      typeTexts: i % 3 === 0 ? [TYPES[i % TYPES.length], TYPES[(i + 1) % TYPES.length]] : [TYPES[i % TYPES.length]],
      fields: { name: `name${i}`, computed: false },
    };
    if (i % 4 === 0) n.propertyNames = ['then', 'catch', 'finally'];
    return n;
  };
  const root = {
    kind: 'ExpressionStatement',
    range: [0, count * 10],
    fields: {},
  };
  made = 1;
  if (withFacts) {
    root.fields.__ancestorFacts = [
      { kind: 'Program', start: 0, end: 100000 },
      { kind: 'ClassDeclaration', className: 'Service', start: 0, end: 90000 },
      { kind: 'MethodDefinition', start: 10, end: 80000 },
      { kind: 'FunctionExpression', async: true, paramNames: ['a', 'b'], start: 20, end: 70000 },
      { kind: 'BlockStatement', start: 30, end: 60000 },
    ];
    root.fields.__callFacts = { calleeName: 'then', expectedArgumentTypeTexts: [['string'], ['number']] };
  }
  const queue = [];
  if (count > 1) {
    root.children = { expression: make(made) };
    queue.push(root.children.expression);
  }
  while (queue.length > 0 && made < count) {
    const parent = queue.shift();
    const child = make(made);
    parent.children = { callee: child };
    queue.push(child);
    const args = [];
    for (let k = 0; k < 2 && made < count; k++) {
      const a = make(made);
      args.push(a);
      queue.push(a);
    }
    if (args.length > 0) parent.childLists = { arguments: args };
  }
  return root;
}

function countNodes(n) {
  let c = 1;
  for (const child of Object.values(n.children ?? {})) c += countNodes(child);
  for (const list of Object.values(n.childLists ?? {})) for (const child of list) c += countNodes(child);
  return c;
}

// The mean time of one call in ns, over `n` calls after a warm-up.
function time(fn, n) {
  for (let i = 0; i < Math.min(n, 2000); i++) fn();
  const start = process.hrtime.bigint();
  for (let i = 0; i < n; i++) fn();
  return Number(process.hrtime.bigint() - start) / n;
}

// Both measured in alternating rounds, keeping each one's best round, so that a busy machine
// disturbs the ratio as little as possible.
function compare(a, b, rounds = 7) {
  let bestA = Infinity;
  let bestB = Infinity;
  const n = Math.max(1, Math.floor(calls / rounds));
  for (let r = 0; r < rounds; r++) {
    bestA = Math.min(bestA, time(a, n));
    bestB = Math.min(bestB, time(b, n));
  }
  return [bestA, bestB];
}

const workloads = [
  ['(a) bare identifier', { kind: 'Identifier', range: [0, 1], fields: { name: 'p' } }],
  ['(b) 40-node subtree, type texts and host facts', subtree(40, true)],
  ['(c) 200-node subtree', subtree(200, false)],
];

console.log(`runNativeLintRule("${RULE}", node): best of 7 rounds, ${calls} calls in all`);
for (const [label, node] of workloads) {
  const [floor, run] = compare(() => JSON.parse(JSON.stringify(node)), () => fenro.runNativeLintRule(RULE, node));
  console.log(`  ${label} (${countNodes(node)} nodes)`);
  console.log(`    JSON.parse(JSON.stringify(node)) ${floor.toFixed(0).padStart(8)} ns`);
  console.log(`    runNativeLintRule                ${run.toFixed(0).padStart(8)} ns  (${(run / floor).toFixed(2)}x the floor)`);
}

// One node per rule, of the listened kind the host sends most (as in bench/lint_bench.cpp).
const ident = (start, typeTexts, fields) => ({ kind: 'Identifier', range: [start, start + 1], typeTexts, ...(fields ? { fields } : {}) });
const ruleNodes = [
  ['no-unsafe-argument', {
    kind: 'CallExpression', range: [0, 20],
    fields: { __expectedArgumentTypeTexts: [['string'], ['number'], ['string']] },
    children: { callee: ident(0, ['(a: string, b: number, ...c: string[]) => void']) },
    childLists: { arguments: [ident(2, ['any']), ident(5, ['number']),
      { kind: 'SpreadElement', range: [8, 12], children: { argument: ident(11, ['string[]']) } }] },
  }],
  ['no-unsafe-assignment', {
    kind: 'VariableDeclarator', range: [6, 40],
    children: {
      id: { kind: 'Identifier', range: [6, 34], fields: { __typeAnnotationText: 'Map<string, number[]>' },
        typeTexts: ['Map<string, number[]>'], children: { typeAnnotation: { kind: 'TSTypeAnnotation', range: [7, 34] } } },
      init: ident(37, ['Map<string, any[]>']),
    },
  }],
  ['no-unsafe-call', {
    kind: 'CallExpression', range: [0, 9],
    children: { callee: { kind: 'MemberExpression', range: [0, 7], typeTexts: ['(value: number) => Promise<string>'] } },
    childLists: { arguments: [{ kind: 'Literal', range: [8, 9], fields: { value: 1 }, typeTexts: ['1'] }] },
  }],
  ['no-unsafe-member-access', {
    kind: 'MemberExpression', range: [0, 5], fields: { computed: false, optional: false },
    children: { object: ident(0, ['Map<string, Foo>']),
      property: { kind: 'Identifier', range: [2, 5], fields: { name: 'get' }, typeTexts: ['(key: string) => Foo | undefined'] } },
  }],
  ['no-unsafe-return', {
    kind: 'ReturnStatement', range: [0, 9], fields: { __returnTypeTexts: ['Promise<string[]>'] },
    children: { argument: ident(7, ['Promise<Array<any>>']) },
  }],
  ['no-unsafe-type-assertion', {
    kind: 'TSAsExpression', range: [0, 15], fields: { __typeAnnotationText: 'Array<"a">' },
    children: { expression: ident(0, ['Array<"a" | "b">']), typeAnnotation: { kind: 'TSTypeReference', range: [5, 15] } },
  }],
  ['no-unsafe-unary-minus', {
    kind: 'UnaryExpression', range: [0, 2], fields: { operator: '-', prefix: true },
    children: { argument: ident(1, ['number | undefined']) },
  }],
];

console.log('\nrunNativeLintRule(rule, node) on a node of the rule\'s busiest listener');
console.log(`  ${'rule'.padEnd(26)} ${'floor'.padStart(8)} ${'run'.padStart(8)}  ratio  reports`);
for (const [rule, node] of ruleNodes) {
  const [floor, run] = compare(() => JSON.parse(JSON.stringify(node)), () => fenro.runNativeLintRule(rule, node));
  const reports = fenro.runNativeLintRule(rule, node).length;
  console.log(`  ${rule.padEnd(26)} ${floor.toFixed(0).padStart(6)} ns ${run.toFixed(0).padStart(6)} ns  ${(run / floor).toFixed(2)}x  ${reports}`);
}
