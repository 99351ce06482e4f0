'use strict';
// End to end from JavaScript: decodeSourceFile on 1 MB and 10 MB files (including the creation
// of the JavaScript strings and objects), span-map queries through FenroSpanMap, and 1,000 edits
// of a 1 MB virtual document, and typing along one line (10,000 / 100,000 / 1,000,000
// single-character inserts, each at the column where the one before ended, one call each).
// Run after `npm run build`: node bench/source_file_bench.js
// (FENRO_NODE_MODULE=path: another build of the module)
const fenro = process.env.FENRO_NODE_MODULE ? require(process.env.FENRO_NODE_MODULE) : require('..');
const { encodeSourceFile } = require('../tests/bindings/nodejs/fenro_node/encoded_file_writer.js');

function sourceText(bytes) {
  const lines = [
    'export function add(a: number, b: number): number { return a + b; }\n',
    'const greeting = `héllo ${name}`; // a comment with café\n',
    'interface Point { readonly x: number; readonly y: number }\n',
    '  if (value === undefined) throw new Error("missing value");\n',
  ];
  let out = '';
  for (let i = 0; Buffer.byteLength(out) < bytes; i++) out += lines[i % 4].repeat(64);
  return out;
}

function time(label, reps, fn, unit = (ms) => `${ms.toFixed(3)} ms`) {
  fn();  // warm up
  const t0 = process.hrtime.bigint();
  for (let i = 0; i < reps; i++) fn();
  const ms = Number(process.hrtime.bigint() - t0) / 1e6 / reps;
  console.log(`${label.padEnd(58)} ${unit(ms)}`);
  return ms;
}

for (const mb of [1, 10]) {
  const text = sourceText(mb << 20);
  const plain = encodeSourceFile({ text });
  const twoTexts = encodeSourceFile({ text, originalText: text.slice(3) + 'abc' });
  const reps = mb === 1 ? 50 : 8;
  for (const [name, bytes] of [['text only', plain], ['text and original text', twoTexts]]) {
    time(`decodeSourceFile ${mb} MB, ${name}`, reps, () => fenro.decodeSourceFile(bytes),
      (ms) => `${ms.toFixed(3)} ms  ${(bytes.length / 1048576 / (ms / 1000)).toFixed(0)} MB/s`);
  }
}
{
  const text = sourceText(1 << 20);
  const step = Math.floor(text.length / 100000);
  const spanMap = [];
  const directives = [];
  for (let i = 0; i < 100000; i++) {
    spanMap.push([i * step, step, i * step + 3, step, i % 7 === 0 ? 1 : 0]);
    directives.push([i * step, 1, i * step, 1, i % 2, 2578]);
  }
  const bytes = encodeSourceFile({ text, originalText: '<x>' + text, contentMapper: 'bench', spanMap, diagnosticDirectives: directives });
  time('decodeSourceFile 1 MB, 1e5 segments and directives', 5, () => fenro.decodeSourceFile(bytes),
    (ms) => `${ms.toFixed(3)} ms  ${(bytes.length / 1048576 / (ms / 1000)).toFixed(0)} MB/s`);
  time('spanMapForSourceFile 1 MB, 1e5 segments', 20, () => fenro.spanMapForSourceFile(bytes));
}

{
  const segments = [];
  for (let i = 0; i < 1e6; i++) segments.push([i * 12, i * 12 + 10, (1e6 - 1 - i) * 12, (1e6 - 1 - i) * 12 + 10, 0]);
  const t0 = process.hrtime.bigint();
  const map = fenro.FenroSpanMap.fromSegments(segments);
  console.log(`${'FenroSpanMap.fromSegments, 1e6 segments'.padEnd(58)} ${(Number(process.hrtime.bigint() - t0) / 1e6).toFixed(1)} ms`);
  map.originalToVirtualPositions(5);  // builds the index
  const n = 200000;
  const ps = Array.from({ length: 4096 }, (_, i) => (i * 2654435761) % 12e6);
  const per = (label, fn) => time(label, 1, () => { for (let i = 0; i < n; i++) fn(ps[i & 4095]); }, (ms) => `${(ms * 1e6 / n).toFixed(0)} ns/query`);
  per('virtualToOriginalPosition, 1e6 segments', (p) => map.virtualToOriginalPosition(p));
  per('virtualToOriginalSpan, 1e6 segments', (p) => map.virtualToOriginalSpan(p, p + 30));
  per('originalToVirtualPositions, 1e6 segments', (p) => map.originalToVirtualPositions(p));
  per('originalToVirtualSpans, 1e6 segments', (p) => map.originalToVirtualSpans(p, p + 30));
}

{
  const text = sourceText(1 << 20);
  const lines = text.split('\n').length - 1;
  const edits = Array.from({ length: 1000 }, (_, i) => {
    const line = (i * 7919) % lines;
    return { range: { start: { line, character: 3 }, end: { line, character: 5 } }, text: 'xyz' };
  });
  time('1,000 edits of a 1 MB virtual document, one call each', 3, () => {
    const doc = fenro.FenroVirtualDocument.untitled('big.ts', 'typescript', text);
    for (const e of edits) doc.applyChanges([e]);
  });
  time('1,000 edits of a 1 MB virtual document, one list', 3, () => {
    const doc = fenro.FenroVirtualDocument.untitled('big.ts', 'typescript', text);
    doc.applyChanges(edits);
  });
}

{
  // An edit's cost must not grow with its column.
  for (const n of [10000, 100000, 1000000]) {
    const edits = Array.from({ length: n }, (_, i) => [{ range: [[0, i], [0, i]], text: i % 16 === 15 ? 'é' : 'x' }]);
    const doc = fenro.FenroVirtualDocument.untitled('line.ts', 'typescript', '\n}\n');
    const t0 = process.hrtime.bigint();
    for (const e of edits) doc.applyChanges(e);
    const ms = Number(process.hrtime.bigint() - t0) / 1e6;
    console.log(`${`typing ${n.toLocaleString('en')} characters on one line, one call each`.padEnd(58)} ${ms.toFixed(0)} ms`);
  }
}
