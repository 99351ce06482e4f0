'use strict';
// isUnsafeReturn and isUnsafeAssignment through the real module.
const test = require('node:test');
const assert = require('node:assert/strict');
const fenro = require('./load_module.js');
const { throwsWith } = require('./assert_error.js');

const FUNCTIONS = ['isUnsafeReturn', 'isUnsafeAssignment'];

test('two distinct functions, registered before the other type-text functions', () => {
  assert.notEqual(fenro.isUnsafeReturn, fenro.isUnsafeAssignment);
  const keys = Object.keys(fenro);
  assert.equal(keys.indexOf('isUnsafeAssignment'), keys.indexOf('isUnsafeReturn') + 1);
  assert.equal(keys.indexOf('splitTypeText'), keys.indexOf('isUnsafeAssignment') + 1);
  for (const name of FUNCTIONS) assert.equal(fenro[name].name, name);
});

test('both give the same answers', () => {
  const cases = [
    [['any'], ['string'], true],
    [['any'], ['unknown'], false],
    [['any'], undefined, true],
    [['string'], undefined, false],
    [['any[]'], ['Array<string>'], true],
    [['Promise<any>'], ['Promise<unknown>'], false],
    [['  ', ''], ['string'], false],
    [['[any, string]'], ['[number, string]'], true],
    [['Map<string, any>'], ['Map<string, number>'], true],
    [['any'], ['string | unknown'], false],
  ];
  for (const name of FUNCTIONS) {
    for (const [sourceTypeTexts, targetTypeTexts, expected] of cases) {
      const input = targetTypeTexts === undefined ? { sourceTypeTexts } : { sourceTypeTexts, targetTypeTexts };
      assert.equal(fenro[name](input), expected, `${name} ${JSON.stringify(input)}`);
    }
  }
});

test('the input reads as an object or as an array', () => {
  for (const name of FUNCTIONS) {
    const fn = fenro[name];
    assert.equal(fn({ sourceTypeTexts: ['any'], targetTypeTexts: ['string'] }), true);
    assert.equal(fn([['any'], ['string']]), true);
    assert.equal(fn([['any'], ['unknown']]), false);
    assert.equal(fn([['any']]), true);
    // An undefined property is a missing one; unknown keys are skipped.
    assert.equal(fn({ sourceTypeTexts: ['any'], targetTypeTexts: undefined, other: 1 }), true);
  }
});

test('inputs that do not read throw', () => {
  for (const name of FUNCTIONS) {
    const fn = fenro[name];
    throwsWith(() => fn({ targetTypeTexts: ['string'] }), 'GenericFailure', 'missing field `sourceTypeTexts`');
    throwsWith(() => fn([]), 'GenericFailure', 'invalid length 0, expected struct UnsafeTypeFlowInput with 2 elements');
    throwsWith(() => fn([[], [], []]), 'GenericFailure', 'invalid length 3, expected fewer elements in array');
    throwsWith(() => fn('any'), 'GenericFailure', 'invalid type: string "any", expected struct UnsafeTypeFlowInput');
    throwsWith(() => fn({ sourceTypeTexts: [1] }), 'GenericFailure', 'invalid type: integer `1`, expected a string');
    throwsWith(() => fn({ sourceTypeTexts: null }), 'GenericFailure', 'invalid type: null, expected a sequence');
    throwsWith(() => fn({ sourceTypeTexts: ['any'], targetTypeTexts: 'string' }), 'GenericFailure',
      'invalid type: string "string", expected a sequence');
    throwsWith(() => fn(), 'InvalidArg');
    throwsWith(() => fn({ sourceTypeTexts: [() => 1] }), 'InvalidArg');
  }
});

test('pathological nesting answers promptly', () => {
  const deep = '['.repeat(100000) + 'any' + ']'.repeat(100000);
  assert.equal(fenro.isUnsafeReturn({ sourceTypeTexts: [deep] }), false);
  assert.equal(fenro.isUnsafeReturn({ sourceTypeTexts: ['['.repeat(100000)], targetTypeTexts: ['string'] }), false);
});

test('wide unions, long lists and deep nesting answer as their small forms do', () => {
  const literals = (n, prefix) => Array.from({ length: n }, (_, i) => `'${prefix}${i}'`);
  const nested = (levels, inner) => 'Promise<'.repeat(levels) + inner + '>'.repeat(levels);
  const cases = [
    // The any is the last part of a 64,000-part source union; the target union has no
    // permissive part, and one that has makes the flow safe.
    [[[...literals(63999, 's'), 'any'].join(' | ')], [literals(64000, 't').join(' | ')], true],
    [[[...literals(63999, 's'), 'any'].join(' | ')], [[...literals(63999, 't'), 'unknown'].join(' | ')], false],
    // 16,000 texts on each side: generics meet only those of their own name.
    [literals(16000, 'x').map((_, i) => `Foo${i}<any>`), literals(16000, 'y').map((_, i) => `Bar${i}<string>`), false],
    [literals(16000, 'x').map((_, i) => `Foo${i}<any>`), ['Bar<string>', 'Foo15999<string>'], true],
    // Nesting is followed to the parser's depth bound and no further.
    [[nested(200, 'any')], [nested(200, 'string')], true],
    [[nested(1000000, 'any')], [nested(1000000, 'string')], false],
    [['any' + '[]'.repeat(200)], ['string' + '[]'.repeat(200)], true],
    [['any' + '[]'.repeat(1000000)], ['string' + '[]'.repeat(1000000)], false],
  ];
  for (const [sourceTypeTexts, targetTypeTexts, expected] of cases) {
    assert.equal(fenro.isUnsafeReturn({ sourceTypeTexts, targetTypeTexts }), expected,
      `${sourceTypeTexts[0].slice(0, 40)} -> ${targetTypeTexts[0].slice(0, 40)}`);
  }
});
