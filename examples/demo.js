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
