'use strict';
// The composed queries from JavaScript against the real API server on the composed fixture
// project, blocking form, each transport: p50 and p90 of `calls` calls of callJson
// "getCallSignatureFacts" (two overloads) and getTypeAtSourceRange (a member expression), next
// to one plain getTypeAtPosition in the same run. Needs `npm run build`.
//
//   node bench/composed_queries_bench.js [calls]
const fs = require('node:fs');
const path = require('node:path');

const root = path.join(__dirname, '..');
const { FenroApiClient } = require(path.join(root, 'build', 'fenro.node'));
const server = path.join(root, 'node_modules', '@typescript', 'native-preview-linux-x64', 'lib', 'tsgo');
const projectDir = path.join(root, 'tests', 'fixtures', 'composed-project');
const file = path.join(projectDir, 'src', 'shapes.ts');
const text = fs.readFileSync(file, 'utf8');
const calls = Number(process.argv[2] || 1000);
const warmup = 100;

function measure(f) {
  for (let i = 0; i < warmup; ++i) f();
  const ns = [];
  for (let i = 0; i < calls; ++i) {
    const start = process.hrtime.bigint();
    f();
    ns.push(Number(process.hrtime.bigint() - start));
  }
  ns.sort((a, b) => a - b);
  const at = (p) => (ns[Math.min(ns.length - 1, Math.floor((ns.length * p) / 100))] / 1000).toFixed(1);
  return `p50 ${at(50)} µs, p90 ${at(90)} µs`;
}

for (const mode of ['msgpack', 'jsonrpc']) {
  const client = FenroApiClient.spawn({ executable: server, cwd: projectDir, mode });
  const { snapshot, projects } = client.updateSnapshot({ openProject: path.join(projectDir, 'tsconfig.json') });
  const project = projects[0].id;
  const member = text.indexOf('circle.area()');
  const pick = client.getTypeAtPosition(snapshot, project, file, text.indexOf('pick(2, 3)'));
  const facts = { snapshot, project, type: pick.id, kind: 0, argumentTypeTexts: [['number'], ['number']] };
  console.log(`${mode}:`);
  console.log(`  getTypeAtPosition                 ${measure(() => client.getTypeAtPosition(snapshot, project, file, member))}`);
  console.log(`  callJson getCallSignatureFacts    ${measure(() => client.callJson('getCallSignatureFacts', facts))}`);
  console.log(`  getTypeAtSourceRange (member)     ${measure(() =>
    client.getTypeAtSourceRange(snapshot, project, file, member, member + 11, text, 'MemberExpression'))}`);
  client.close();
}
