'use strict';
// The type-text functions through the real module: argument conversion, answers and errors.
const test = require('node:test');
const assert = require('node:assert/strict');
const fenro = require('./load_module.js');
const { throwsWith } = require('./assert_error.js');

test('the type-text functions follow version in registration order', () => {
  const keys = Object.keys(fenro);
  const mine = [
    'splitTypeText', 'classifyTypeText', 'isAnyLikeTypeTexts', 'isArrayLikeTypeTexts', 'isErrorLikeTypeTexts',
    'isNumberLikeTypeTexts', 'isStringLikeTypeTexts', 'splitTopLevelTypeText', 'isBigIntLikeTypeTexts',
    'isUnknownLikeTypeTexts', 'isPromiseLikeTypeTexts', 'isStringArrayLikeTypeTexts',
  ];
  assert.deepEqual(keys.filter((k) => mine.includes(k)), mine);
  for (const name of mine) {
    assert.equal(typeof fenro[name], 'function', name);
    assert.equal(fenro[name].name, name);
  }
});

test('splitTypeText splits unions and intersections at top level', () => {
  assert.deepEqual(fenro.splitTypeText('A | B & C'), ['A', 'B', 'C']);
  assert.deepEqual(fenro.splitTypeText('Foo<A | B>'), ['Foo<A | B>']);
  assert.deepEqual(fenro.splitTypeText('() => string | null'), ['() => string | null']);
  assert.deepEqual(fenro.splitTypeText(''), []);
  assert.deepEqual(fenro.splitTypeText('\u3000 \n'), []);
  assert.deepEqual(fenro.splitTypeText("'a|b' | \u00e9t\u00e9\u00a0| c"), ["'a|b'", '\u00e9t\u00e9', 'c']);
  throwsWith(() => fenro.splitTypeText(1), 'StringExpected');
  throwsWith(() => fenro.splitTypeText(), 'StringExpected');
});

test('splitTopLevelTypeText takes one character as delimiter', () => {
  assert.deepEqual(fenro.splitTopLevelTypeText('A, [B, C]', ','), ['A', '[B, C]']);
  assert.deepEqual(fenro.splitTopLevelTypeText('A \u2192 B<\u2192> \u2192 C', '\u2192'), ['A', 'B<\u2192>', 'C']);
  assert.deepEqual(fenro.splitTopLevelTypeText('A \u{1F600} B', '\u{1F600}'), ['A', 'B']);
  for (const bad of ['', '||', 'ab', '\u00e9\u00e9']) {
    throwsWith(() => fenro.splitTopLevelTypeText('A, B', bad), 'GenericFailure', 'delimiter must contain exactly one character');
  }
  // Both arguments are converted, the text first, before the delimiter's length is tested.
  throwsWith(() => fenro.splitTopLevelTypeText(1, ''), 'StringExpected', 'expected a string for typeText, found number');
  throwsWith(() => fenro.splitTopLevelTypeText('A', 1), 'StringExpected');
  throwsWith(() => fenro.splitTopLevelTypeText('A'), 'StringExpected');
});

test('classifyTypeText names the category', () => {
  assert.equal(fenro.classifyTypeText(), 'other');
  assert.equal(fenro.classifyTypeText(undefined), 'other');
  assert.equal(fenro.classifyTypeText(null), 'other');
  assert.equal(fenro.classifyTypeText('  '), 'other');
  const cases = {
    '(string | null)': 'nullish', never: 'unknown', ' any ': 'any', '10n': 'bigint', 'true': 'boolean',
    '-170141183460469231731687303715884105729n': 'bigint', '() => string | null': 'other',
    '-1.5': 'number', 'RegExp | string': 'regexp', "'a' | 'b'": 'string', 'string | number': 'other',
  };
  for (const [text, kind] of Object.entries(cases)) assert.equal(fenro.classifyTypeText(text), kind, text);
  throwsWith(() => fenro.classifyTypeText(42), 'StringExpected');
});

test('like-tests by category', () => {
  const like = {
    isAnyLikeTypeTexts: [[['string', '(any)'], true], [['any | string'], false]],
    isBigIntLikeTypeTexts: [[['1n'], true], [['number'], false]],
    isNumberLikeTypeTexts: [[['number'], true], [['1 | 2'], false]],
    isStringLikeTypeTexts: [[["'a' | 'b'"], true], [['String'], false]],
    isUnknownLikeTypeTexts: [[['never'], true], [['any'], false]],
  };
  for (const [name, cases] of Object.entries(like)) {
    for (const [texts, expected] of cases) assert.equal(fenro[name](texts), expected, `${name}(${texts})`);
    assert.equal(fenro[name]([]), false, name);
    throwsWith(() => fenro[name]('any'), 'ArrayExpected');
    throwsWith(() => fenro[name](['any', 1]), 'StringExpected', 'expected a string for typeTexts element 1, found number');
    throwsWith(() => fenro[name](), 'ArrayExpected');
  }
});

test('isArrayLikeTypeTexts and isStringArrayLikeTypeTexts judge whole texts', () => {
  assert.equal(fenro.isArrayLikeTypeTexts(['readonly T[]']), true);
  assert.equal(fenro.isArrayLikeTypeTexts(['[A, B]']), true);
  assert.equal(fenro.isArrayLikeTypeTexts(['readonly [A, B]']), true);
  assert.equal(fenro.isArrayLikeTypeTexts(['Set<T>', ' ']), false);
  assert.equal(fenro.isArrayLikeTypeTexts([]), false);
  assert.equal(fenro.isStringArrayLikeTypeTexts(['Array<string> | undefined']), true);
  assert.equal(fenro.isStringArrayLikeTypeTexts(['string[] | undefined']), false);
  assert.equal(fenro.isStringArrayLikeTypeTexts(['(string)[]']), false);
  throwsWith(() => fenro.isArrayLikeTypeTexts({ length: 1, 0: 'a[]' }), 'ArrayExpected');
});

test('isErrorLikeTypeTexts looks at texts, then at property names', () => {
  assert.equal(fenro.isErrorLikeTypeTexts(['TypeError']), true);
  assert.equal(fenro.isErrorLikeTypeTexts(['Error | undefined']), false);
  assert.equal(fenro.isErrorLikeTypeTexts([], ['message', 'stack', 'name']), true);
  assert.equal(fenro.isErrorLikeTypeTexts([], ['name']), false);
  assert.equal(fenro.isErrorLikeTypeTexts([], [' name', 'message']), false);
  assert.equal(fenro.isErrorLikeTypeTexts(['Foo'], null), false);
  assert.equal(fenro.isErrorLikeTypeTexts(['Foo'], undefined, 'ignored'), false);
  throwsWith(() => fenro.isErrorLikeTypeTexts([], 'name'), 'ArrayExpected');
});

test('isPromiseLikeTypeTexts looks at texts, then for a "then" property', () => {
  assert.equal(fenro.isPromiseLikeTypeTexts(['string'], ['then']), true);
  assert.equal(fenro.isPromiseLikeTypeTexts(['PromiseLike<void>']), true);
  assert.equal(fenro.isPromiseLikeTypeTexts(['Promise<void> | undefined'], null), true);
  assert.equal(fenro.isPromiseLikeTypeTexts(['MyPromise<T>'], ['Then']), false);
  assert.equal(fenro.isPromiseLikeTypeTexts([]), false);
  throwsWith(() => fenro.isPromiseLikeTypeTexts([], [1]), 'StringExpected');
});

test('pathological nesting answers promptly', () => {
  const deep = '['.repeat(100000) + ']'.repeat(100000);
  assert.equal(fenro.classifyTypeText(deep), 'other');
  assert.deepEqual(fenro.splitTypeText('['.repeat(100000) + ' | x'), ['['.repeat(100000) + ' | x']);
});
