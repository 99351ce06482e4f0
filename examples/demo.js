'use strict';
// A tour of what the module does. Run with `npm run demo`.
const fenro = require('..');

console.log(`fenro ${fenro.version()}`);
console.log('exports:', Object.keys(fenro).join(', '));

// Type texts: top-level structure, categories and unsafe any flow.
console.log('splitTypeText:', fenro.splitTypeText('Promise<A | B> | undefined & C'));
console.log('classifyTypeText:', fenro.classifyTypeText('(string | null)'), fenro.classifyTypeText('10n'));
console.log('isPromiseLikeTypeTexts:', fenro.isPromiseLikeTypeTexts(['PromiseLike<void> | undefined']));
console.log('isUnsafeReturn:', fenro.isUnsafeReturn({ sourceTypeTexts: ['any[]'], targetTypeTexts: ['string[]'] }));

// Lint: the host sends a node with its subtree and type texts; the rule answers with findings
// and suggested fixes. Here the statement `load();` whose call returns a promise.
const statement = {
  kind: 'ExpressionStatement',
  range: [0, 7],
  children: {
    expression: {
      kind: 'CallExpression',
      range: [0, 6],
      typeTexts: ['Promise<void>'],
      children: { callee: { kind: 'Identifier', range: [0, 4], fields: { name: 'load' } } },
    },
  },
};
const meta = fenro.nativeLintRuleMetas().find((m) => m.name === 'no-floating-promises');
console.log('no-floating-promises listens to', meta.listeners, 'bridge', JSON.stringify(meta.bridge));
for (const d of fenro.runNativeLintRule('no-floating-promises', statement)) {
  console.log(`  ${d.messageId} at [${d.range.start}, ${d.range.end}): ${d.message}`);
  for (const s of d.suggestions ?? []) {
    const fixed = s.fixes.reduce((text, f) => text.slice(0, f.range.start) + f.replacementText + text.slice(f.range.end), 'load();');
    console.log(`    ${s.messageId}: ${JSON.stringify(fixed)}`);
  }
}

// Encoded source files: the API server's binary form of a file. This one is made here: a
// generated text mapped back to the text it came from.
function encodeSourceFile({ text, originalText, fileName, contentMapper, segments }) {
  const strings = [text, originalText, fileName, contentMapper].map((s) => Buffer.from(s));
  const span = [0x90 | segments.length];
  for (const seg of segments) span.push(0x90 | seg.length, ...seg);  // small numbers only
  const stringData = 44 + 4 * (strings.length + 1);
  const extended = stringData + strings.reduce((n, s) => n + s.length, 0);
  const node = extended + 76 + span.length;
  const out = Buffer.alloc(node + 56);
  out[3] = 8;  // protocol version
  [44, stringData, extended, extended + 76, node].forEach((v, i) => out.writeUInt32LE(v, 24 + 4 * i));
  let at = 0;
  strings.forEach((s, i) => { out.writeUInt32LE(at, 44 + 4 * i); s.copy(out, stringData + at); at += s.length; });
  out.writeUInt32LE(at, 44 + 4 * strings.length);
  const words = new Array(19).fill(0xffffffff);
  Object.assign(words, { 0: 0, 1: 2, 2: 2, 3: 0, 4: 3, 12: 1, 13: 0, 16: 3 });
  words.forEach((w, i) => out.writeUInt32LE(w, extended + 4 * i));
  Buffer.from(span).copy(out, extended + 76);
  out.writeUInt32LE(0x80000000, node + 48);
  return out;
}
const bytes = encodeSourceFile({
  text: 'let x = 1;',
  originalText: '<script>let x = 1;</script>',
  fileName: '/demo/a.vue',
  contentMapper: 'demo-mapper',
  // [virtualStart, virtualLength, originalStart, originalLength, kind]
  segments: [[0, 10, 8, 10, 0]],
});
const file = fenro.decodeSourceFile(bytes);
console.log('decodeSourceFile:', file.fileName, JSON.stringify(file.text), 'mapped by', file.contentMapping.contentMapper);
const map = fenro.spanMapForSourceFile(bytes);
console.log('virtual 4 ->', map.virtualToOriginalPosition(4), '; original 12 ->', map.originalToVirtualPositions(12));
console.log('virtual [4, 9) ->', map.virtualToOriginalSpan(4, 9));

// Virtual documents with LSP-style edits (lines and UTF-16 columns).
const doc = fenro.FenroVirtualDocument.untitled('scratch.ts', 'typescript', 'const a = 1;\nconst b = a;\n');
doc.applyChanges([{ range: { start: { line: 1, character: 10 }, end: { line: 1, character: 11 } }, text: 'a + 1' }]);
console.log('virtual document:', doc.state());

// The API server: the native TypeScript compiler, spawned as a child and asked about a small
// project. Positions are UTF-16 offsets into the file.
async function apiServerTour() {
  const path = require('node:path');
  const fs = require('node:fs');
  // The server that `npm ci` installed, by the name npm gives it on every platform.
  const server = path.join(__dirname, '..', 'node_modules', '.bin', 'tsgo');
  const projectDir = path.join(__dirname, 'sample-project');
  const tsconfig = path.join(projectDir, 'tsconfig.json');
  const file = path.join(projectDir, 'src', 'inventory.ts');
  const source = fs.readFileSync(file, 'utf8');
  const at = (needle, shift = 0) => source.indexOf(needle) + shift;

  const client = await fenro.FenroApiClient.spawnAsync({ executable: server, cwd: projectDir, mode: 'msgpack' });
  try {
    const { snapshot, projects } = client.updateSnapshot({ openProject: tsconfig });
    const project = projects[0].id;
    console.log('api server: snapshot', snapshot, 'of', path.relative(process.cwd(), project), 'with', projects[0].rootFiles.length, 'file(s)');
    for (const needle of ['apples', 'pending', 'stock', 'items']) {
      const type = client.getTypeAtPosition(snapshot, project, file, at(needle));
      console.log(`  type at "${needle}":`, type && client.typeToString(snapshot, project, type.id));
    }
    const symbol = await client.getSymbolAtPositionAsync(snapshot, project, file, at('class Inventory', 6));
    const instance = client.getDeclaredTypeOfSymbol(snapshot, project, symbol.id);
    const add = client.getPropertyOfType(snapshot, project, instance.id, 'add');
    const addType = client.getTypeOfSymbol(snapshot, project, add.id);
    console.log(`  symbol "${symbol.name}": flags ${symbol.flags}, declared type ${client.typeToString(snapshot, project, instance.id)},`,
      `method add: ${client.typeToString(snapshot, project, addType.id)}`);

    // A lint rule on one node: the host (here, this script) sends the statement with its type texts.
    if (typeof fenro.runNativeLintRule === 'function') {
      const start = source.lastIndexOf('pending;');
      const pendingType = client.getTypeAtPosition(snapshot, project, file, start);
      const node = {
        kind: 'ExpressionStatement',
        range: [start, start + 'pending;'.length],
        children: {
          expression: {
            kind: 'Identifier',
            range: [start, start + 'pending'.length],
            fields: { name: 'pending' },
            typeTexts: [client.typeToString(snapshot, project, pendingType.id)],
          },
        },
      };
      for (const d of fenro.runNativeLintRule('no-floating-promises', node)) {
        console.log(`  no-floating-promises at ${d.range.start}-${d.range.end}: ${d.message}`);
        for (const s of d.suggestions ?? []) {
          console.log(`    suggestion ${s.messageId}:`, s.fixes.map((f) => `insert ${JSON.stringify(f.replacementText)} at ${f.range.start}`).join(', '));
        }
      }
    }
    client.releaseHandle(snapshot);
  } finally {
    await client.closeAsync();
  }
  console.log('api server: closed');
}

apiServerTour().catch((err) => {
  console.error(err);
  process.exitCode = 1;
});
