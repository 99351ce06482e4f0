'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const probe = require('./load_probe.js');
const fenro = require('./load_module.js');
const { throwsWith } = require('./assert_error.js');

test('JavaScript values become JSON values by kind', () => {
  const cases = [
    [null, 'null'], [true, 'true'], [0, '0'], [-0, '0'], [4294967295, '4294967295'], [4294967296, '4294967296.0'],
    [-1, '-1'], [-2147483648, '-2147483648'], [-2147483649, '-2147483649.0'], [1.5, '1.5'],
    ['a"é', '"a\\"é"'], [[1, 'x', [null]], '[1,"x",[null]]'],
    [{ b: 1, a: undefined, c: { d: [] } }, '{"b":1,"c":{"d":[]}}'],
  ];
  for (const [value, text] of cases) assert.equal(probe.jsonText(value), text, String(value));
});

test('refused values fail with InvalidArg', () => {
  const sparse = [1, , 3]; // eslint-disable-line no-sparse-arrays
  for (const value of [undefined, Symbol('s'), () => 1, 10n, NaN, Infinity, -Infinity, [undefined], sparse, { a: NaN }]) {
    throwsWith(() => probe.jsonText(value), 'InvalidArg');
  }
  throwsWith(() => probe.jsonText(), 'InvalidArg');
});

test('objects are read by their own enumerable string keys only', () => {
  const proto = { runExternalCode: true, cwd: '/' };
  const obj = Object.create(proto);
  obj.executable = 'tsgo';
  Object.defineProperty(obj, 'hidden', { value: 1, enumerable: false });
  obj[Symbol('s')] = 2;
  assert.equal(probe.jsonText(obj), '{"executable":"tsgo"}');
  // Even a polluted Object.prototype adds nothing.
  Object.prototype.polluted = 1; // eslint-disable-line no-extend-native
  try {
    assert.equal(probe.jsonText({ a: 1 }), '{"a":1}');
  } finally {
    delete Object.prototype.polluted;
  }
});

test('deep and cyclic values are refused, not crashed on', () => {
  let deep = [];
  for (let i = 1; i < 128; i++) deep = [deep];
  assert.equal(probe.jsonText(deep).length, 256);
  throwsWith(() => probe.jsonText([deep]), 'InvalidArg', /nested deeper than 128 levels/);
  let veryDeep = {};
  for (let i = 0; i < 100000; i++) veryDeep = { a: veryDeep };
  throwsWith(() => probe.jsonText(veryDeep), 'InvalidArg', /nested deeper than 128 levels/);
  const cyclic = { a: { b: [] } };
  cyclic.a.b.push(cyclic);
  throwsWith(() => probe.jsonText(cyclic), 'InvalidArg', 'a cyclic object cannot be converted into a JSON value');
  const own = { name: 'a' };
  own.parent = own;  // the shortest cycle is a cycle too, not a deep value
  throwsWith(() => probe.jsonText(own), 'InvalidArg', 'a cyclic object cannot be converted into a JSON value');
  throwsWith(() => probe.jsonText([own]), 'InvalidArg', 'a cyclic object cannot be converted into a JSON value');
});

test('a throwing getter propagates its own error', () => {
  const obj = { get boom() { throw new RangeError('from getter'); } };
  assert.throws(() => probe.jsonText(obj), RangeError);
});

test('JSON values become JavaScript values', () => {
  assert.deepEqual(probe.fromJsonText('[9223372036854775807, 9223372036854775808, 18446744073709551615, -5, 1.5]'),
    [9223372036854775807, '9223372036854775808', '18446744073709551615', -5, 1.5]);
  const obj = probe.fromJsonText('{"z":1,"__proto__":{"polluted":true},"a":null}');
  assert.deepEqual(Object.keys(obj), ['__proto__', 'a', 'z']);
  assert.equal(Object.getPrototypeOf(obj), Object.prototype);
  assert.deepEqual(Object.getOwnPropertyDescriptor(obj, '__proto__'),
    { value: { polluted: true }, writable: true, enumerable: true, configurable: true });
  assert.equal({}.polluted, undefined);
  assert.deepEqual(probe.roundTrip({ b: [1, { c: 'x' }], a: -1 }), { a: -1, b: [1, { c: 'x' }] });
});

test('records read from JavaScript arguments with the reader texts', () => {
  const expected = { sourceTypeTexts: ['any'], targetTypeTexts: ['string'] };
  assert.deepEqual(probe.readInput({ sourceTypeTexts: ['any'], targetTypeTexts: ['string'] }), expected);
  assert.deepEqual(probe.readInput([['any'], ['string']]), expected);
  assert.deepEqual(probe.readInput({ sourceTypeTexts: [], targetTypeTexts: undefined }), { sourceTypeTexts: [], targetTypeTexts: [] });
  assert.deepEqual(probe.readInput({ sourceTypeTexts: [], requestTimeoutMs: 4294967295 }),
    { sourceTypeTexts: [], targetTypeTexts: [], requestTimeoutMs: 4294967295 });
  const failures = [
    [{ targetTypeTexts: [] }, 'missing field `sourceTypeTexts`'],
    [[], 'invalid length 0, expected struct ProbeInput with 3 elements'],
    [[[], [], null, []], 'invalid length 4, expected fewer elements in array'],
    ['a"b', 'invalid type: string "a\\"b", expected struct ProbeInput'],
    [{ sourceTypeTexts: [1] }, 'invalid type: integer `1`, expected a string'],
    [{ sourceTypeTexts: null }, 'invalid type: null, expected a sequence'],
    [{ sourceTypeTexts: [], requestTimeoutMs: 2 ** 32 }, 'invalid type: floating point `4294967296.0`, expected u64'],
  ];
  for (const [value, message] of failures) throwsWith(() => probe.readInput(value), 'GenericFailure', message);
  throwsWith(() => probe.readInput(), 'InvalidArg');
});

test('optional record arguments', () => {
  for (const args of [[], [undefined], [null]]) assert.deepEqual(probe.readOptionalParams(...args), {});
  assert.deepEqual(probe.readOptionalParams({ snapshot: 'n1' }), { snapshot: 'n1' });
  throwsWith(() => probe.readOptionalParams(5), 'GenericFailure', 'invalid type: integer `5`, expected struct ProbeParams');
});

test('failures become GenericFailure errors with their display text', () => {
  throwsWith(() => probe.throwError('timeout'), 'GenericFailure', 'timeout: jsonrpc request `x` timed out after 30000 ms');
  throwsWith(() => probe.throwError('json'), 'GenericFailure', 'expected value at line 3 column 17');
  throwsWith(() => probe.throwError('jsonValue'), 'GenericFailure', 'missing field `snapshot`');
  throwsWith(() => probe.throwError('poisoned'), 'GenericFailure', 'poisoned lock: another task failed inside');
});

test('lists of records both ways', () => {
  const written = probe.writeTypes(3);
  assert.deepEqual(written[0], { flags: 524288, id: '1000', texts: ['Promise<string>', 'Array<number>'] });
  assert.deepEqual(Object.keys(written[1]), ['flags', 'id', 'objectFlags', 'symbol', 'texts']);
  assert.equal(probe.readTypes(written), 3);
  throwsWith(() => probe.readTypes([{ id: 'x' }]), 'GenericFailure', 'missing field `flags`');
});

// Every reader of an array argument reads the elements that are there, never what a length
// claims: a sparse array of 2^32 - 1 elements fails at its first hole with the error of a hole
// in a short array, a Proxy reads as the plain object of its own keys (an object, never an
// array, so a reader of lists refuses it), and a getter that changes the array while it is read
// is seen once.
test('array readers go by the elements they read, not by the length an array claims', () => {
  const LAST = 2 ** 32 - 2;
  const hole = ['InvalidArg', 'an undefined array element or hole cannot be converted into a JSON value'];
  const textHole = (what) => (i) => ['StringExpected', `expected a string for ${what} element ${i}, found undefined`];
  const notSequence = ['GenericFailure', 'invalid type: map, expected a sequence'];
  const receiverless = (method, ...before) => (list) => fenro.FenroApiClient.prototype[method].call({}, ...before, list);
  // `hole`: the error for a hole at an index (absent: the conversion's); `object`: the refusal
  // of an object in place of the list (absent: the reader takes objects too).
  const readers = [
    { name: 'isAnyLikeTypeTexts', read: (l) => fenro.isAnyLikeTypeTexts(l), element: 'any', hole: textHole('typeTexts'),
      object: ['ArrayExpected', 'expected an array of strings for typeTexts, found object'] },
    { name: 'isPromiseLikeTypeTexts property names', read: (l) => fenro.isPromiseLikeTypeTexts([], l), element: 'then',
      hole: textHole('propertyNames'), object: ['ArrayExpected', 'expected an array of strings for propertyNames, found object'] },
    { name: 'isUnsafeReturn sources', read: (l) => fenro.isUnsafeReturn({ sourceTypeTexts: l, targetTypeTexts: ['string'] }),
      element: 'any', object: notSequence },
    { name: 'isUnsafeAssignment as an array', read: (l) => fenro.isUnsafeAssignment(l), element: ['any'],
      object: ['GenericFailure', 'missing field `sourceTypeTexts`'] },
    { name: 'contentMappersFromConfig', read: (l) => fenro.contentMappersFromConfig({ contentMappers: l }),
      element: { package: 'p', extensions: ['.p'] } },
    { name: 'FenroSpanMap.fromSegments', read: (l) => fenro.FenroSpanMap.fromSegments(l).segments,
      element: [0, 1, 10, 11, 0], object: notSequence },
    { name: 'FenroVirtualDocument applyChanges', read: (l) => fenro.FenroVirtualDocument.untitled('a.ts', 'typescript', '').applyChanges(l),
      element: { range: [[0, 0], [0, 0]], text: 'a' }, object: notSequence },
    { name: 'FenroApiClient.spawn options as an array', read: (l) => fenro.FenroApiClient.spawn(l), element: '/nonexistent/tsgo',
      object: ['GenericFailure', 'missing field `executable`'] },
    { name: 'getTypesAtPositions positions', read: receiverless('getTypesAtPositions', 's', 'p', 'f.ts'), element: 1,
      hole: (i) => ['NumberExpected', `expected a number for positions element ${i}, found undefined`],
      object: ['ArrayExpected', 'expected an array of numbers for positions, found object'] },
    { name: 'callJson params', read: receiverless('callJson', 'echo'), element: 1 },
  ];
  const answer = (reader, list) => {
    try {
      return { value: reader.read(list) };
    } catch (err) {
      return { error: [err.code, err.message] };
    }
  };
  for (const reader of readers) {
    const e = reader.element;
    const holeAt = (i) => ({ error: reader.hole ? reader.hole(i) : hole });
    const sparse = (first) => {
      const list = first ? [e] : [];
      list[LAST] = e;
      return list;
    };
    const shrinking = [e, e, e];
    Object.defineProperty(shrinking, 0, { get() { shrinking.length = 1; return e; } });
    const growing = [e, e];
    Object.defineProperty(growing, 0, { get() { growing[LAST] = e; return e; } });
    const cases = [
      ['only its last element of 2^32 - 1 given', sparse(false), holeAt(0)],
      ['its first and last elements of 2^32 - 1 given', sparse(true), holeAt(1)],
      ['a Proxy of an array', new Proxy([e], {}), answer(reader, { 0: e })],
      ['a Proxy that claims 2^32 - 2 elements', new Proxy([], { get: (t, k) => (k === 'length' ? LAST : t[k]) }), answer(reader, {})],
      ['a getter that shortens the array while it is read', shrinking, holeAt(1)],
      ['a getter that makes the array sparse up to 2^32 - 2 while it is read', growing, answer(reader, [e, e])],
    ];
    if (reader.object) assert.deepEqual(answer(reader, { 0: e }), { error: reader.object }, `${reader.name}: an object`);
    if (!reader.hole) {
      // An array that a getter makes sparse before it is reached fails at its first hole.
      const later = [e, []];
      Object.defineProperty(later, 0, { get() { later[1][LAST] = e; return e; } });
      cases.push(['a later array made sparse while the first element is read', later, { error: hole }]);
    }
    for (const [what, list, expected] of cases) assert.deepEqual(answer(reader, list), expected, `${reader.name}: ${what}`);
  }
});
