'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fenro = require('./load_module.js');
const { throwsMessage } = require('./assert_error.js');

const { FenroVirtualDocument } = fenro;

test('FenroVirtualDocument members and their attributes', () => {
  const proto = FenroVirtualDocument.prototype;
  assert.deepEqual(Object.getOwnPropertyNames(proto).filter((n) => n !== 'constructor'),
    ['applyChanges', 'languageId', 'replace', 'state', 'text', 'uri', 'version']);
  for (const name of ['inMemory', 'untitled']) {
    const d = Object.getOwnPropertyDescriptor(FenroVirtualDocument, name);
    assert.deepEqual([typeof d.value, d.writable, d.enumerable, d.configurable], ['function', false, false, false], name);
  }
  for (const name of ['applyChanges', 'replace', 'state']) {
    const d = Object.getOwnPropertyDescriptor(proto, name);
    assert.deepEqual([typeof d.value, d.writable, d.enumerable, d.configurable], ['function', true, true, true], name);
  }
  const doc = FenroVirtualDocument.untitled('a.ts', 'typescript', 'x');
  for (const name of ['languageId', 'text', 'uri', 'version']) {
    const d = Object.getOwnPropertyDescriptor(proto, name);
    assert.deepEqual([typeof d.get, d.set, d.enumerable, d.configurable], ['function', undefined, true, true], name);
    const before = doc[name];
    assert.throws(() => { doc[name] = 'changed'; }, TypeError);
    assert.equal(doc[name], before);
  }
});

test('untitled and inMemory build their URIs', () => {
  const a = FenroVirtualDocument.untitled('a.ts', 'typescript', 'x');
  assert.deepEqual([a.uri, a.version, a.text, a.languageId], ['untitled:/a.ts', 1, 'x', 'typescript']);
  assert.equal(FenroVirtualDocument.untitled('/a.ts', 'typescript', 'x').uri, 'untitled:/a.ts');
  assert.equal(FenroVirtualDocument.untitled('', 'typescript', '').uri, 'untitled:/');
  assert.equal(FenroVirtualDocument.inMemory('proj', 'src/x.ts', 'typescript', '').uri, 'fenro://proj/src/x.ts');
  assert.equal(FenroVirtualDocument.inMemory('', 'src/x.ts', 'typescript', '').uri, 'fenro:///src/x.ts');
  assert.equal(FenroVirtualDocument.inMemory('proj', '', 'typescript', '').uri, 'fenro://proj/');
  assert.equal(FenroVirtualDocument.inMemory('host:8080', 'a%20b.ts', 'ts', '').uri, 'fenro://host:8080/a%20b.ts');
  throwsMessage(() => FenroVirtualDocument.untitled('a b.ts', 'typescript', ''),
    'protocol error: invalid virtual uri: unexpected character at index 11');
  throwsMessage(() => FenroVirtualDocument.inMemory('a:b', 'x.ts', 'typescript', ''),
    'protocol error: invalid virtual uri: unexpected character at index 10');
  throwsMessage(() => FenroVirtualDocument.untitled('\\a.ts', 'typescript', ''),
    'protocol error: invalid virtual uri: unexpected character at index 10');
  throwsMessage(() => FenroVirtualDocument.untitled('a%zz', 'typescript', ''),
    'protocol error: invalid virtual uri: invalid percent-encoded octet at index 11');
  throwsMessage(() => FenroVirtualDocument.inMemory('[::1', 'x.ts', 'typescript', ''),
    'protocol error: invalid virtual uri: invalid IP literal at index 8');
  // Every argument is a required string, read before anything else happens.
  assert.throws(() => FenroVirtualDocument.untitled('a.ts', 'typescript'), /expected a string for text, found undefined/);
  assert.throws(() => FenroVirtualDocument.inMemory('k', 5, 'ts', ''), /expected a string for path, found number/);
});

test('state, replace and versions', () => {
  const doc = FenroVirtualDocument.untitled('a.ts', 'typescript', 'old');
  const state = doc.state();
  assert.deepEqual(Object.keys(state), ['languageId', 'text', 'uri', 'version']);
  assert.deepEqual(state, { languageId: 'typescript', text: 'old', uri: 'untitled:/a.ts', version: 1 });
  assert.equal(doc.replace('new'), undefined);
  assert.equal(doc.text, 'new');
  assert.equal(doc.version, 2);
  assert.throws(() => doc.replace(1), /expected a string for text, found number/);
  assert.equal(doc.version, 2);
});

test('applyChanges in object and array forms', () => {
  const doc = FenroVirtualDocument.untitled('a.ts', 'typescript', 'hello');
  assert.deepEqual(doc.applyChanges([{ range: { start: { line: 0, character: 1 }, end: { line: 0, character: 3 } }, text: 'EY' }]),
    [{ range: { end: { character: 3, line: 0 }, start: { character: 1, line: 0 } }, text: 'EY' }]);
  assert.equal(doc.text, 'hEYlo');
  assert.equal(doc.version, 2);
  doc.applyChanges([{ range: [[0, 0], [0, 0]], text: '> ' }, [[[0, 7], [0, 7]], null, '!']]);
  assert.deepEqual([doc.text, doc.version], ['> hEYlo!', 3]);

  const whole = FenroVirtualDocument.untitled('a.ts', 'typescript', 'x');
  const applied = whole.applyChanges([{ text: 'all' }]);
  assert.deepEqual(applied, [{ text: 'all' }]);
  assert.deepEqual(Object.keys(applied[0]), ['text']);
  assert.deepEqual(whole.applyChanges([[null, null, 'all']]), [{ text: 'all' }]);
  assert.equal(whole.version, 3);

  const insert = FenroVirtualDocument.untitled('a.ts', 'typescript', 'b');
  const result = insert.applyChanges([{ range: { start: { line: 0, character: 0 }, end: { line: 0, character: 0 } }, rangeLength: 0, text: 'a' }]);
  assert.deepEqual(result, [{ range: { end: { character: 0, line: 0 }, start: { character: 0, line: 0 } }, rangeLength: 0, text: 'a' }]);
  assert.deepEqual(Object.keys(result[0]), ['range', 'rangeLength', 'text']);
  assert.equal(insert.text, 'ab');
  // rangeLength is carried, never used.
  insert.applyChanges([{ range: [[0, 0], [0, 1]], rangeLength: 999, text: 'A' }]);
  assert.equal(insert.text, 'Ab');
  assert.deepEqual(insert.applyChanges([]), []);
  assert.equal(insert.version, 3);

  // UTF-16 columns: the emoji takes two of them.
  const wide = FenroVirtualDocument.untitled('a.ts', 'typescript', '😀x\né');
  wide.applyChanges([{ range: [[0, 2], [0, 3]], text: 'y' }, { range: [[1, 1], [1, 1]], text: '!' }]);
  assert.equal(wide.text, '😀y\né!');
});

test('unreadable change lists are refused and change nothing', () => {
  const doc = FenroVirtualDocument.untitled('a.ts', 'typescript', 'hello');
  const cases = [
    [{ text: 'x' }, 'invalid type: map, expected a sequence'],
    [[{}], 'missing field `text`'],
    [[[null, null]], 'invalid length 2, expected struct VirtualChange with 3 elements'],
    [[[null, null, 'x', 1]], 'invalid length 4, expected fewer elements in array'],
    [['x'], 'invalid type: string "x", expected struct VirtualChange'],
    [[{ text: 'ok' }, { text: 5 }], 'invalid type: integer `5`, expected a string'],
  ];
  for (const [changes, message] of cases) throwsMessage(() => doc.applyChanges(changes), message);
  assert.deepEqual([doc.text, doc.version], ['hello', 1]);
  assert.throws(() => doc.applyChanges(), { code: 'InvalidArg' });
});

test('a failing edit leaves the document as it was', () => {
  const doc = FenroVirtualDocument.untitled('a.ts', 'typescript', 'hello');
  const cases = [
    [[{ range: [[0, 0], [0, 1]], text: 'X' }, { range: [[0, 3], [0, 1]], text: 'Y' }, { text: 'Z' }],
      'protocol error: virtual edit has an inverted range'],
    [[{ text: 'a\nb' }, { range: [[3, 0], [3, 0]], text: '?' }], 'protocol error: virtual edit is out of bounds'],
    [[{ range: [[0, 6], [0, 6]], text: '' }], 'protocol error: virtual edit is out of bounds'],
    [[{ range: [[0, 0], [0, 0]], text: '😀' }, { range: [[0, 1], [0, 1]], text: 'x' }],
      'protocol error: virtual edit splits a code point'],
  ];
  for (const [changes, message] of cases) {
    throwsMessage(() => doc.applyChanges(changes), message);
    assert.deepEqual([doc.text, doc.version], ['hello', 1]);
  }
  doc.applyChanges([{ range: [[0, 5], [0, 5]], text: '!' }]);
  assert.deepEqual([doc.text, doc.version], ['hello!', 2]);
});

test('members refuse receivers of another class', () => {
  const map = fenro.FenroSpanMap.fromSegments([]);
  const text = Object.getOwnPropertyDescriptor(FenroVirtualDocument.prototype, 'text').get;
  for (const foreign of [map, {}, Object.create(FenroVirtualDocument.prototype)]) {
    assert.throws(() => text.call(foreign), { name: 'TypeError', message: 'Illegal invocation' });
    assert.throws(() => FenroVirtualDocument.prototype.replace.call(foreign, 'x'), TypeError);
    assert.throws(() => FenroVirtualDocument.prototype.applyChanges.call(foreign, []), TypeError);
  }
});
