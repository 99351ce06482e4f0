'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fenro = require('./load_module.js');
const { encodeSourceFile } = require('./encoded_file_writer.js');
const { throwsMessage } = require('./assert_error.js');

const { FenroSpanMap, FenroVirtualDocument } = fenro;

const MAPPED = {
  text: 'let x = 1;',
  originalText: '<script>let x = 1;</script>',
  fileName: '/src/a.vue',
  languageVariant: 1,
  scriptKind: 3,
  contentMapper: 'vue-mapper',
  virtualFileName: '/src/a.vue.ts',
  canonicalSourceFileName: '/src/a.vue',
  spanMap: [[20, 5, 30, 5, 1, 7], [0, 10, 8, 10, 0]],
  diagnosticDirectives: [[1, 2, 3, 4, 1, 2578]],
  supplementalSourceFileNames: ['/src/b.ts'],
};

test('decodeSourceFile gives the decoded file with its keys in ascending order', () => {
  for (const version of [7, 8]) {
    const plain = fenro.decodeSourceFile(encodeSourceFile({ version, text: 'const a = 1;\n', fileName: '/p/a.ts' }));
    assert.deepEqual(Object.keys(plain), ['fileName', 'languageVariant', 'originalText', 'path', 'protocolVersion', 'scriptKind', 'text']);
    assert.deepEqual(plain, {
      fileName: '/p/a.ts', languageVariant: 0, originalText: 'const a = 1;\n', path: '/p/a.ts',
      protocolVersion: version, scriptKind: 3, text: 'const a = 1;\n',
    });
  }
  const file = fenro.decodeSourceFile(encodeSourceFile(MAPPED));
  assert.deepEqual(Object.keys(file.contentMapping),
    ['canonicalSourceFileName', 'contentMapper', 'diagnosticDirectives', 'spanMap', 'supplementalSourceFileNames', 'virtualFileName']);
  assert.deepEqual(file.contentMapping, {
    canonicalSourceFileName: '/src/a.vue',
    contentMapper: 'vue-mapper',
    diagnosticDirectives: [{ originalRange: { end: 3, pos: 1 }, policy: 1, unusedCode: 2578, virtualRange: { end: 7, pos: 3 } }],
    spanMap: [
      { features: 1048575, kind: 0, originalEnd: 18, originalStart: 8, virtualEnd: 10, virtualStart: 0 },
      { features: 7, kind: 1, originalEnd: 35, originalStart: 30, virtualEnd: 25, virtualStart: 20 },
    ],
    supplementalSourceFileNames: ['/src/b.ts'],
    virtualFileName: '/src/a.vue.ts',
  });
  assert.equal(file.originalText, '<script>let x = 1;</script>');
  // Texts outside the Basic Multilingual Plane survive the trip.
  assert.equal(fenro.decodeSourceFile(encodeSourceFile({ text: 'é😀' })).text, 'é😀');
});

test('byte arguments: views, Buffers, empty and detached arrays', () => {
  const bytes = encodeSourceFile({ text: 'view' });
  const padded = new Uint8Array(bytes.length + 7);
  padded.set(bytes, 7);
  assert.equal(fenro.decodeSourceFile(padded.subarray(7)).text, 'view');
  assert.equal(fenro.decodeSourceFile(new Uint8Array(bytes)).text, 'view');

  const short = 'protocol error: encoded source file is {} bytes, shorter than the 44 byte header';
  throwsMessage(() => fenro.decodeSourceFile(new Uint8Array(10)), short.replace('{}', '10'));
  assert.equal(fenro.isContentMappedSourceFile(new Uint8Array(10)), false);
  throwsMessage(() => fenro.decodeSourceFile(new Uint8Array(0)), short.replace('{}', '0'));
  throwsMessage(() => fenro.spanMapForSourceFile(Buffer.alloc(0)), short.replace('{}', '0'));

  const buffer = new ArrayBuffer(64);
  const view = new Uint8Array(buffer);
  structuredClone(buffer, { transfer: [buffer] });  // detaches it
  assert.equal(view.byteLength, 0);
  throwsMessage(() => fenro.decodeSourceFile(view), short.replace('{}', '0'));
  assert.equal(fenro.isContentMappedSourceFile(view), false);

  for (const bad of [undefined, 'bytes', [1, 2, 3], new Uint16Array(30), new ArrayBuffer(50)]) {
    assert.throws(() => fenro.decodeSourceFile(bad), /expected a Uint8Array for bytes/);
    assert.throws(() => fenro.isContentMappedSourceFile(bad), /expected a Uint8Array for bytes/);
  }
});

test('shortened and altered files fail with protocol errors, never crash', () => {
  for (const version of [7, 8]) {
    for (const good of [encodeSourceFile({ version, text: 'x' }), encodeSourceFile({ ...MAPPED, version })]) {
      for (let n = 0; n < good.length; n++) {
        assert.throws(() => fenro.decodeSourceFile(good.subarray(0, n)), /^Error: protocol error: /);
        assert.equal(fenro.isContentMappedSourceFile(good.subarray(0, n)), false);
      }
      for (let i = 0; i < good.length; i++) {
        const bad = Buffer.from(good);
        bad[i] ^= 0xff;
        try {
          fenro.decodeSourceFile(bad);
        } catch (err) {
          assert.match(err.message, /^protocol error: /);
        }
      }
    }
  }
});

test('spanMapForSourceFile and isContentMappedSourceFile', () => {
  const plain = encodeSourceFile({ text: 'x' });
  assert.equal(fenro.spanMapForSourceFile(plain), null);
  assert.equal(fenro.isContentMappedSourceFile(plain), false);
  const nameOnly = encodeSourceFile({ text: 'x', contentMapper: 'm' });
  const empty = fenro.spanMapForSourceFile(nameOnly);
  assert.ok(empty instanceof FenroSpanMap);
  assert.equal(empty.segmentCount, 0);
  assert.equal(fenro.isContentMappedSourceFile(nameOnly), true);
  const map = fenro.spanMapForSourceFile(encodeSourceFile(MAPPED));
  assert.deepEqual(map.segments, fenro.decodeSourceFile(encodeSourceFile(MAPPED)).contentMapping.spanMap);
  assert.deepEqual(map.virtualToOriginalPosition(5), { fidelity: 0, position: 13 });
  // A broken mapping is thrown here and reads as false there.
  const broken = encodeSourceFile({ text: 'x', spanMap: [[0, 1, 0, 1, 3]] });
  throwsMessage(() => fenro.spanMapForSourceFile(broken), 'protocol error: unknown span map kind 3');
  assert.equal(fenro.isContentMappedSourceFile(broken), false);
  throwsMessage(() => fenro.decodeSourceFile(encodeSourceFile({ version: 9 })),
    'protocol error: unsupported encoded source file protocol version 9 (this build decodes versions 7 through 8)');
});

test('contentMappersFromConfig reads entries and drops the ones that do not read', () => {
  const cases = [
    [{ raw: { contentMappers: [{ package: 'x', extensions: ['.x'] }] } }, [{ extensions: ['.x'], package: 'x' }]],
    [{ contentMappers: [{ package: 1 }, { package: 'y' }] }, [{ extensions: [], package: 'y' }]],
    [{ raw: null, contentMappers: [{}] }, []],
    [{ contentMappers: [{}] }, [{ extensions: [], package: '' }]],
    [{ contentMappers: {} }, []],
    [5, []],
    ['config', []],
    [null, []],
    [{ contentMappers: [{ options: null }, { options: { a: 1 } }] },
      [{ extensions: [], package: '' }, { extensions: [], options: { a: 1 }, package: '' }]],
    [{ contentMappers: [['p', ['.p'], { k: true }], ['q', [], null, 4]] }, [{ extensions: ['.p'], options: { k: true }, package: 'p' }]],
  ];
  for (const [config, want] of cases) assert.deepEqual(fenro.contentMappersFromConfig(config), want, JSON.stringify(config));
  assert.deepEqual(Object.keys(fenro.contentMappersFromConfig({ contentMappers: [{ options: 1 }] })[0]), ['extensions', 'options', 'package']);
  assert.throws(() => fenro.contentMappersFromConfig(undefined));
});

test('FenroSpanMap members and their attributes', () => {
  const proto = FenroSpanMap.prototype;
  assert.deepEqual(Object.getOwnPropertyNames(proto).filter((n) => n !== 'constructor'),
    ['originalToVirtualPositions', 'originalToVirtualSpans', 'segmentCount', 'segments', 'virtualToOriginalPosition', 'virtualToOriginalSpan']);
  for (const name of ['originalToVirtualPositions', 'originalToVirtualSpans', 'virtualToOriginalPosition', 'virtualToOriginalSpan']) {
    const d = Object.getOwnPropertyDescriptor(proto, name);
    assert.equal(typeof d.value, 'function', name);
    assert.deepEqual([d.writable, d.enumerable, d.configurable], [true, true, true], name);
  }
  for (const name of ['segmentCount', 'segments']) {
    const d = Object.getOwnPropertyDescriptor(proto, name);
    assert.equal(typeof d.get, 'function', name);
    assert.equal(d.set, undefined, name);
    assert.deepEqual([d.enumerable, d.configurable], [true, true], name);
  }
  const s = Object.getOwnPropertyDescriptor(FenroSpanMap, 'fromSegments');
  assert.deepEqual([typeof s.value, s.writable, s.enumerable, s.configurable], ['function', false, false, false]);
  assert.ok(!Object.keys(FenroSpanMap).includes('fromSegments'));
  const map = FenroSpanMap.fromSegments([[0, 10, 100, 110, 0]]);
  assert.throws(() => { map.segmentCount = 5; }, TypeError);  // strict mode: a getter has no setter
  assert.equal(map.segmentCount, 1);
});

test('fromSegments reads arrays of ends and objects, and refuses bad segments', () => {
  const want = [{ features: 1048575, kind: 0, originalEnd: 110, originalStart: 100, virtualEnd: 10, virtualStart: 0 }];
  assert.deepEqual(FenroSpanMap.fromSegments([[0, 10, 100, 110, 0]]).segments, want);
  assert.deepEqual(FenroSpanMap.fromSegments([{ virtualStart: 0, virtualEnd: 10, originalStart: 100, originalEnd: 110, kind: 0 }]).segments, want);
  assert.equal(FenroSpanMap.fromSegments([]).segmentCount, 0);
  const sorted = FenroSpanMap.fromSegments([[10, 11, 1, 1, 0], [0, 1, 2, 2, 0], [10, 12, 3, 3, 0]]).segments;
  assert.deepEqual(sorted.map((s) => s.originalStart), [2, 1, 3]);
  const cases = [
    [[[0, 10, 100, 110]], 'invalid length 4, expected struct SpanMapSegment with 6 elements'],
    [[[0, 10, 100, 110, 0, 1, 2]], 'invalid length 7, expected fewer elements in array'],
    [[[0, 10, 100, 110, 3]], 'unknown span map kind 3'],
    [[[0, 10, 100, 110, 1.5]], 'invalid type: floating point `1.5`, expected u8'],
    [[[0, 5e9, 100, 110, 0]], 'invalid type: floating point `5e+09`, expected u32'],
    [[{ virtualStart: 0, virtualEnd: 10, originalStart: 100, kind: 0 }], 'missing field `originalEnd`'],
    [{ length: 0 }, 'invalid type: map, expected a sequence'],
    [[[0, 1, 0, 1, 0], [10, 5, 0, 1, 0]], 'span map segment 1 has virtualEnd 5 before virtualStart 10'],
    [[[0, 1, 9, 8, 0]], 'span map segment 0 has originalEnd 8 before originalStart 9'],
  ];
  for (const [segments, message] of cases) throwsMessage(() => FenroSpanMap.fromSegments(segments), message);
});

test('span-map queries with and without masks', () => {
  const one = FenroSpanMap.fromSegments([[0, 10, 100, 110, 0, 1]]);
  assert.deepEqual(one.virtualToOriginalPosition(5), { fidelity: 0, position: 105 });
  assert.deepEqual(one.virtualToOriginalPosition(5, 2), { fidelity: 3, position: 105 });
  assert.deepEqual(one.virtualToOriginalPosition(5, 1), { fidelity: 0, position: 105 });
  assert.deepEqual(one.virtualToOriginalPosition(5, null), { fidelity: 0, position: 105 });

  const adjacent = FenroSpanMap.fromSegments([[0, 10, 100, 110, 0, 1], [10, 20, 110, 120, 0, 1]]);
  const mixed = FenroSpanMap.fromSegments([[0, 10, 100, 110, 0, 1], [10, 20, 110, 120, 0, 2]]);
  const gap = FenroSpanMap.fromSegments([[0, 10, 100, 110, 0, 1], [12, 20, 112, 120, 0, 1]]);
  const span = (pos, end, fidelity) => ({ fidelity, range: { end, pos } });
  assert.deepEqual(adjacent.virtualToOriginalSpan(5, 15, 1), span(105, 115, 2));
  assert.deepEqual(mixed.virtualToOriginalSpan(5, 15, 1), span(105, 115, 3));
  assert.deepEqual(gap.virtualToOriginalSpan(5, 15, 1), span(105, 115, 3));
  assert.deepEqual(gap.virtualToOriginalSpan(5, 15), span(105, 115, 2));
  assert.deepEqual(adjacent.virtualToOriginalSpan(8, 3), span(108, 108, 0));
  assert.deepEqual(adjacent.virtualToOriginalSpan(5, 3, 1), span(105, 105, 0));
  assert.deepEqual(adjacent.virtualToOriginalSpan(5, 3, 2), span(105, 105, 3));
  assert.deepEqual(adjacent.virtualToOriginalSpan(20, 21), span(120, 120, 0));
  assert.deepEqual(adjacent.virtualToOriginalSpan(20, 21, 1), span(120, 120, 3));

  const high = FenroSpanMap.fromSegments([[0, 10, 100, 110, 0, 0x100000]]);
  assert.deepEqual(high.virtualToOriginalPosition(5), { fidelity: 0, position: 105 });
  assert.deepEqual(high.originalToVirtualPositions(105), []);
  assert.deepEqual(high.originalToVirtualPositions(105, 0x100000), [{ fidelity: 0, position: 5 }]);

  assert.deepEqual(adjacent.originalToVirtualPositions(110), [{ fidelity: 0, position: 10 }]);
  assert.deepEqual(adjacent.originalToVirtualSpans(7, 7), []);
  assert.deepEqual(one.originalToVirtualSpans(107, 107), [span(7, 7, 0)]);
  assert.deepEqual(adjacent.originalToVirtualSpans(105, 115), [span(5, 15, 2)]);
  assert.deepEqual(adjacent.originalToVirtualSpans(105, 115, 2), []);
});

test('span-map arguments and receivers are checked before any work', () => {
  const map = FenroSpanMap.fromSegments([[0, 10, 100, 110, 0]]);
  assert.throws(() => map.virtualToOriginalPosition('5'), /expected a number for position, found string/);
  assert.throws(() => map.virtualToOriginalPosition(), /expected a number for position, found undefined/);
  assert.throws(() => map.virtualToOriginalPosition(-1), /expected an unsigned 32-bit integer for position, found -1/);
  assert.throws(() => map.virtualToOriginalSpan(0, 2 ** 32), /expected an unsigned 32-bit integer for end/);
  assert.throws(() => map.originalToVirtualPositions(1, 'all'), /expected a number for mask, found string/);
  const doc = FenroVirtualDocument.untitled('a.ts', 'typescript', '');
  const segments = Object.getOwnPropertyDescriptor(FenroSpanMap.prototype, 'segments').get;
  for (const foreign of [doc, {}, Object.create(FenroSpanMap.prototype), null, 5]) {
    assert.throws(() => segments.call(foreign), { name: 'TypeError', message: 'Illegal invocation' });
    assert.throws(() => FenroSpanMap.prototype.virtualToOriginalPosition.call(foreign, 1), TypeError);
  }
  assert.throws(() => FenroVirtualDocument.prototype.state.call(map), TypeError);
});
