'use strict';
// A small writer of encoded source files for the tests: the layout the decoder reads.
//
//   encodeSourceFile({ text: 'let x;', fileName: '/a.ts', spanMap: [[0, 5, 10, 5, 0]] })
//
// Segments are [virtualStart, virtualLength, originalStart, originalLength, kind(, features)];
// directives [originalStart, originalLength, virtualStart, virtualLength, policy, unusedCode].

const ABSENT = 0xffffffff;

function msgpackUint(out, v) {
  if (v < 0x80) out.push(v);
  else if (v <= 0xff) out.push(0xcc, v);
  else if (v <= 0xffff) out.push(0xcd, v >> 8, v & 0xff);
  else out.push(0xce, (v >>> 24) & 0xff, (v >>> 16) & 0xff, (v >>> 8) & 0xff, v & 0xff);
}
function msgpackArray(out, n) {
  if (n < 16) out.push(0x90 | n);
  else out.push(0xdc, n >> 8, n & 0xff);
}
function msgpackString(out, s) {
  const bytes = Buffer.from(s, 'utf8');
  if (bytes.length < 32) out.push(0xa0 | bytes.length);
  else out.push(0xd9, bytes.length);
  out.push(...bytes);
}

function encodeSourceFile(file) {
  const version = file.version ?? 8;
  const strings = [];
  const addString = (s) => (s === undefined ? ABSENT : strings.push(Buffer.from(s, 'utf8')) - 1);
  const structured = [];
  const addItem = (write) => {
    const at = structured.length;
    write(structured);
    return at;
  };
  const ext = new Array(19).fill(0);
  ext[0] = addString(file.text ?? '');
  ext[1] = addString(file.fileName ?? '/a.ts');
  ext[2] = addString(file.path ?? file.fileName ?? '/a.ts');
  ext[3] = file.languageVariant ?? 0;
  ext[4] = file.scriptKind ?? 3;
  ext[12] = file.originalText === undefined ? ext[0] : addString(file.originalText);
  ext[13] = file.spanMap === undefined ? ABSENT : addItem((out) => {
    msgpackArray(out, file.spanMap.length);
    for (const seg of file.spanMap) {
      msgpackArray(out, seg.length);
      for (const v of seg) msgpackUint(out, v);
    }
  });
  ext[14] = file.supplementalSourceFileNames === undefined ? ABSENT : addItem((out) => {
    msgpackArray(out, file.supplementalSourceFileNames.length);
    for (const s of file.supplementalSourceFileNames) msgpackString(out, s);
  });
  ext[15] = addString(file.canonicalSourceFileName);
  ext[16] = addString(file.contentMapper);
  ext[17] = addString(file.virtualFileName);
  ext[18] = file.diagnosticDirectives === undefined ? ABSENT : addItem((out) => {
    msgpackArray(out, file.diagnosticDirectives.length);
    for (const d of file.diagnosticDirectives) {
      msgpackArray(out, d.length);
      for (const v of d) msgpackUint(out, v);
    }
  });

  const stringOffsets = 44;
  const stringData = stringOffsets + 4 * (strings.length + 1);
  const dataLength = strings.reduce((n, s) => n + s.length, 0);
  const extended = stringData + dataLength;
  const structuredStart = extended + 76;
  const node = structuredStart + structured.length;
  const out = Buffer.alloc(node + 56);
  out.write('FSF', 0, 'latin1');
  out[3] = version;
  [stringOffsets, stringData, extended, structuredStart, node].forEach((v, i) => out.writeUInt32LE(v, 24 + 4 * i));
  let at = 0;
  strings.forEach((s, i) => {
    out.writeUInt32LE(at, stringOffsets + 4 * i);
    s.copy(out, stringData + at);
    at += s.length;
  });
  out.writeUInt32LE(at, stringOffsets + 4 * strings.length);
  ext.forEach((w, i) => out.writeUInt32LE(w >>> 0, extended + 4 * i));
  Buffer.from(structured).copy(out, structuredStart);
  out.writeUInt32LE(0x80000000, node + 48);
  return out;
}

module.exports = { encodeSourceFile };
