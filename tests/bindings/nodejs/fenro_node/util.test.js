'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const probe = require('./load_probe.js');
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
