'use strict';
// FenroApiClient without a server: its members, its receivers, argument conversion and the
// reading of spawn options.
const test = require('node:test');
const assert = require('node:assert/strict');
const fenro = require('./load_module.js');

const { FenroApiClient, spawnFenroApiClientAsync } = fenro;

const OPERATIONS = [
  'callBinary', 'callJson', 'close', 'getAliasedSymbol', 'getConstraintOfType', 'getDeclaredTypeOfSymbol',
  'getEncodedSourceFile', 'getExportsOfModule', 'getImmediateAliasedSymbol', 'getPropertyOfType', 'getSourceFile',
  'getStringType', 'getSymbolAtPosition', 'getSymbolOfType', 'getSymbolsAtPositions', 'getTypeArguments',
  'getTypeArgumentsAtSourceRange', 'getTypeAtPosition', 'getTypeAtSourceRange', 'getTypeOfSymbol',
  'getTypesAtPositions', 'initialize', 'isTypeAssignableTo', 'parseConfigFile', 'releaseHandle', 'typeToString',
  'updateSnapshot',
];

function genericFailure(message) {
  return (err) => {
    assert.equal(err.code, 'GenericFailure');
    if (message instanceof RegExp) assert.match(err.message, message);
    else assert.equal(err.message, message);
    return true;
  };
}

test('the 54 instance methods are writable, enumerable and configurable prototype methods in name order', () => {
  const expected = OPERATIONS.flatMap((name) => [name, `${name}Async`]);
  const names = Object.getOwnPropertyNames(FenroApiClient.prototype).filter((n) => n !== 'constructor');
  assert.deepEqual(names, expected);
  assert.deepEqual(Object.keys(FenroApiClient.prototype), expected);
  for (const name of names) {
    const d = Object.getOwnPropertyDescriptor(FenroApiClient.prototype, name);
    assert.equal(typeof d.value, 'function', name);
    assert.deepEqual([d.writable, d.enumerable, d.configurable], [true, true, true], name);
  }
});

test('spawn and spawnAsync are static only: on the class, read-only, hidden, not on the prototype', () => {
  assert.deepEqual(Object.keys(FenroApiClient), []);
  for (const name of ['spawn', 'spawnAsync']) {
    const d = Object.getOwnPropertyDescriptor(FenroApiClient, name);
    assert.equal(typeof d.value, 'function');
    assert.deepEqual([d.writable, d.enumerable, d.configurable], [false, false, false], name);
    assert.equal(name in FenroApiClient.prototype, false);
  }
  assert.equal(Object.keys(fenro)[1], 'spawnFenroApiClientAsync');
});

test('a receiver that is not a client is refused, also one that only has the class prototype', () => {
  // Another class's instance, also when given this class's prototype, is refused by its type tag.
  const spanMap = fenro.FenroSpanMap.fromSegments([]);
  const disguised = Object.setPrototypeOf(fenro.FenroSpanMap.fromSegments([]), FenroApiClient.prototype);
  assert.ok(disguised instanceof FenroApiClient);
  const fakes = [{}, Object.create(FenroApiClient.prototype), FenroApiClient.prototype, undefined, 42, spanMap, disguised];
  for (const fake of fakes) {
    assert.throws(() => FenroApiClient.prototype.initialize.call(fake), { name: 'TypeError', message: 'Illegal invocation' });
    assert.throws(() => FenroApiClient.prototype.closeAsync.call(fake), { name: 'TypeError' });
  }
});

test('arguments are converted before the receiver, and Async forms throw them instead of rejecting', () => {
  const p = FenroApiClient.prototype;
  const cases = [
    ['getTypeAtPosition', ['s', 'p', 'f', '1'], /expected a number for position, found string/],
    ['getTypeAtPosition', ['s', 'p', 'f', 1.5], /expected an unsigned 32-bit integer for position, found 1.5/],
    ['getTypeAtPosition', ['s', 'p', 'f', -1], /unsigned 32-bit integer for position, found -1/],
    ['getTypeAtPosition', ['s', 'p', 'f', 2 ** 32], /unsigned 32-bit integer for position/],
    ['getTypeAtPosition', ['s', 'p'], /expected a string for file, found undefined/],
    ['getTypesAtPositions', ['s', 'p', 'f', 3], /expected an array of numbers for positions, found number/],
    ['getTypesAtPositions', ['s', 'p', 'f', [1, 'x']], /positions element 1, found string/],
    ['typeToString', ['s', 'p', 't', 7], /expected a string for location, found number/],
    ['typeToString', ['s', 'p', 't', null, 2 ** 31], /signed 32-bit integer for flags/],
    ['getTypeArguments', ['s', 'p', 't', 'x'], /expected a number for objectFlags/],
    ['getSymbolOfType', ['s', 't', 5], /expected a string for project, found number/],
    ['releaseHandle', [3], /expected a string for handle, found number/],
    ['callJson', [undefined], /expected a string for method, found undefined/],
    ['callBinary', ['m', () => {}], /./],
    ['updateSnapshot', [{ openProject: 1n }], /./],
  ];
  for (const [name, args, message] of cases) {
    for (const form of [name, `${name}Async`]) {
      assert.throws(() => p[form].call({}, ...args), (err) => {
        assert.notEqual(err.message, 'Illegal invocation', form);
        assert.match(err.message, message, form);
        return true;
      });
    }
  }
});

const SPAWN_FUNCTIONS = [
  ['spawn', (o) => FenroApiClient.spawn(o)],
  ['spawnAsync', (o) => FenroApiClient.spawnAsync(o)],
  ['spawnFenroApiClientAsync', (o) => spawnFenroApiClientAsync(o)],
];

const SHAPE_HINT = 'spawn options are an object such as { executable: "node_modules/.bin/tsgo" }';

test('spawn options that do not read are thrown by all three spawn functions', () => {
  const inherited = Object.create({ executable: '/bin/true' });
  const cases = [
    [{}, 'missing field `executable`'],
    [inherited, 'missing field `executable`'],
    [{ executable: null }, 'invalid type: null, expected a string'],
    [{ executable: 7 }, 'invalid type: integer `7`, expected a string'],
    [{ executable: 'x', mode: 1 }, 'invalid type: integer `1`, expected a string'],
    [{ executable: 'x', requestTimeoutMs: -1 }, 'invalid value: integer `-1`, expected u64'],
    [{ executable: 'x', requestTimeoutMs: 1.5 }, 'invalid type: floating point `1.5`, expected u64'],
    [{ executable: 'x', shutdownTimeoutMs: '1' }, 'invalid type: string "1", expected u64'],
    [{ executable: 'x', outboundCapacity: -1 }, 'invalid value: integer `-1`, expected usize'],
    [{ executable: 'x', runExternalCode: 'yes' }, 'invalid type: string "yes", expected a boolean'],
    [{ executable: 'x', allowUnstableUpstreamCalls: 0 }, 'invalid type: integer `0`, expected a boolean'],
    [['x', null, null, null, null, null, null], 'invalid length 7, expected struct SpawnOptions with 8 elements'],
    [['x', null, null, null, null, null, null, null, null], 'invalid length 9, expected fewer elements in array'],
    // A value that is neither an object nor an array is told what it should be.
    ['x', `invalid type: string "x", expected struct SpawnOptions: ${SHAPE_HINT}`],
    [null, `invalid type: null, expected struct SpawnOptions: ${SHAPE_HINT}`],
    [7, `invalid type: integer \`7\`, expected struct SpawnOptions: ${SHAPE_HINT}`],
  ];
  for (const [options, message] of cases) {
    for (const [name, spawn] of SPAWN_FUNCTIONS) {
      assert.throws(() => spawn(options), genericFailure(message), `${name} ${JSON.stringify(options)}`);
    }
  }
  // undefined is refused by the value conversion itself.
  for (const [, spawn] of SPAWN_FUNCTIONS) assert.throws(() => spawn(undefined));
});

test('an unknown mode is thrown by spawn and rejects the Async spawns, naming the value and the two modes; case matters', async () => {
  for (const mode of ['JSONRPC', 'MsgPack', '', 'a "quoted" mode']) {
    const options = { executable: '/nonexistent/server', mode, unknownKey: true };
    const message = `unknown fenro api mode: ${JSON.stringify(mode)} is neither "jsonrpc" nor "msgpack"`;
    assert.throws(() => FenroApiClient.spawn(options), genericFailure(message));
    await assert.rejects(FenroApiClient.spawnAsync(options), genericFailure(message));
    await assert.rejects(spawnFenroApiClientAsync(options), genericFailure(message));
  }
});

test('a missing executable is a clear error at once, in both modes and all three forms', async () => {
  for (const mode of ['jsonrpc', 'msgpack', undefined]) {
    const options = ['/nonexistent/fenro-server', null, mode ?? null, null, null, 0, null, null];
    assert.throws(() => FenroApiClient.spawn(options), genericFailure(/No such file or directory/));
    await assert.rejects(FenroApiClient.spawnAsync(options), genericFailure(/No such file or directory/));
    await assert.rejects(spawnFenroApiClientAsync(options), genericFailure(/No such file or directory/));
  }
});
