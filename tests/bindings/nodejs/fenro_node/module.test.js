'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fenro = require('./load_module.js');
const { runEnding } = require('./ending_worker.js');

const CLASSES = ['FenroApiClient', 'UnitApiTask', 'BinaryApiTask', 'SpawnApiClientTask', 'FenroSpanMap', 'FenroVirtualDocument'];

test('version is 1.15.0, with or without arguments', () => {
  assert.equal(fenro.version(), '1.15.0');
  assert.equal(fenro.version(1, 'x', {}), '1.15.0');
});

test('classes cannot be constructed or called from JavaScript', () => {
  for (const name of CLASSES) {
    const cls = fenro[name];
    assert.equal(typeof cls, 'function', name);
    for (const attempt of [() => new cls(), () => cls()]) {
      assert.throws(attempt, (err) => {
        assert.equal(err.message, 'Class contains no `constructor`, can not new it!');
        assert.equal(err.code, undefined);
        return true;
      }, name);
    }
  }
});

test('task classes have no members', () => {
  for (const name of ['UnitApiTask', 'BinaryApiTask', 'SpawnApiClientTask']) {
    assert.deepEqual(Object.getOwnPropertyNames(fenro[name].prototype), ['constructor']);
  }
});

test('functions come before classes on the exports object', () => {
  const keys = Object.keys(fenro);
  const firstClass = keys.findIndex((k) => CLASSES.includes(k));
  assert.ok(keys.slice(firstClass).every((k) => CLASSES.includes(k)));
  assert.equal(keys[0], 'version');
});

test('Workers terminated while they load the module leave the process running', () => {
  // Registration then fails in an environment that is ending, and must return quietly.
  for (let run = 0; run < 20; run++) {
    assert.deepEqual(runEnding('load', { workers: 10 }), { version: '1.15.0' }, `run ${run}`);
  }
});
