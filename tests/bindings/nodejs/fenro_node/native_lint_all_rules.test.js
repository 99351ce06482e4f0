'use strict';
// The engine's full set of rules as the host sees it: every one of the 59 rules exists, in the
// engine's fixed order, with its flags and bridge values; and every rule, given a bare node of
// each kind it listens to, answers with a list instead of failing. Descriptions, messages and
// listeners of each rule are compared in full by its fixture's "meta" or by the rule tables of
// native_lint.test.js and native_lint_rule_metas.test.js.
const test = require('node:test');
const assert = require('node:assert/strict');
const fenro = require('./load_module.js');
const { ROUTES } = require('./lint_routes.js');

const band = (minDepth, maxDepth) => ({ maxDepth, minDepth });

// name, has suggestions, requires type texts, bridge
const RULES = [
  ['consistent-return', false, true, { maxDepth: 8, typeTexts: band(3, 8) }],
  ['consistent-type-exports', false, true, { maxDepth: 5 }],
  ['dot-notation', true, true, { maxDepth: 5 }],
  ['no-array-delete', true, true, { maxDepth: 2, typeTexts: band(2, 2) }],
  ['no-base-to-string', false, true, { maxDepth: 2, typeTexts: band(1, 2) }],
  ['no-confusing-void-expression', true, true, { maxDepth: 3, typeTexts: band(0, 1) }],
  ['no-deprecated', false, true, { maxDepth: 5, symbolFacts: true }],
  ['no-duplicate-type-constituents', true, true, { maxDepth: 5, text: band(0, 1) }],
  ['no-floating-promises', true, true, { maxDepth: 4, propertyNames: band(1, 2), typeTexts: band(1, 2) }],
  ['no-for-in-array', false, true, { maxDepth: 1, typeTexts: band(1, 1) }],
  ['await-thenable', false, true, { maxDepth: 3, propertyNames: band(1, 2), typeTexts: band(1, 2) }],
  ['no-implied-eval', false, true, { maxDepth: 2, typeTexts: band(1, 1) }],
  ['no-meaningless-void-operator', true, true, { maxDepth: 1, typeTexts: band(1, 1) }],
  ['no-misused-promises', false, true, { maxDepth: 5, typeTexts: band(0, 2) }],
  ['no-misused-spread', true, true, { maxDepth: 5, typeTexts: band(0, 2) }],
  ['no-mixed-enums', false, true, { maxDepth: 4, propertyNames: band(0, 4), typeTexts: band(0, 4) }],
  ['no-redundant-type-constituents', false, true, { maxDepth: 5, text: band(0, 1) }],
  ['no-unnecessary-boolean-literal-compare', true, true, { maxDepth: 5, text: band(1, 1), typeTexts: band(0, 2) }],
  ['no-unnecessary-condition', false, true, { maxDepth: 3, typeTexts: band(0, 1) }],
  ['no-unnecessary-qualifier', true, true, { maxDepth: 5 }],
  ['no-unnecessary-template-expression', false, true, { maxDepth: 5, typeTexts: band(1, 1) }],
  ['no-unnecessary-type-arguments', true, true, { maxDepth: 5, typeTexts: band(0, 2) }],
  ['no-unnecessary-type-assertion', true, true, { maxDepth: 5, typeTexts: band(0, 2) }],
  ['no-unnecessary-type-conversion', true, true, { maxDepth: 5, text: band(1, 2), typeTexts: band(0, 2) }],
  ['no-unnecessary-type-parameters', true, true, { maxDepth: 5 }],
  ['no-unsafe-argument', false, true, { maxDepth: 5, typeTexts: band(0, 2) }],
  ['no-unsafe-assignment', false, true, { maxDepth: 2, typeTexts: band(1, 1) }],
  ['no-unsafe-call', false, true, { maxDepth: 1, typeTexts: band(1, 1) }],
  ['no-unsafe-enum-comparison', false, true, { maxDepth: 3, typeTexts: band(0, 1) }],
  ['no-unsafe-member-access', false, true, { maxDepth: 2, typeTexts: band(1, 2) }],
  ['no-unsafe-return', false, true, { maxDepth: 1, typeTexts: band(1, 1) }],
  ['no-unsafe-type-assertion', false, true, { maxDepth: 1, typeTexts: band(1, 1) }],
  ['no-unsafe-unary-minus', false, true, { maxDepth: 1, typeTexts: band(1, 1) }],
  ['no-useless-default-assignment', true, true, { maxDepth: 5 }],
  ['non-nullable-type-assertion-style', true, true, { maxDepth: 5, typeTexts: band(0, 2) }],
  ['only-throw-error', false, true, { maxDepth: 2, propertyNames: band(1, 2), typeTexts: band(1, 2) }],
  ['prefer-find', false, false, { maxDepth: 4 }],
  ['prefer-includes', false, false, { maxDepth: 4 }],
  ['prefer-nullish-coalescing', false, true, { maxDepth: 3, typeTexts: band(0, 1) }],
  ['prefer-optional-chain', true, true, { maxDepth: 5 }],
  ['prefer-promise-reject-errors', false, true, { maxDepth: 2, propertyNames: band(1, 2), typeTexts: band(1, 2) }],
  ['prefer-readonly', false, true, { maxDepth: 5, typeTexts: band(0, 2) }],
  ['prefer-readonly-parameter-types', false, true, { maxDepth: 5, typeTexts: band(0, 2) }],
  ['prefer-reduce-type-parameter', true, true, { maxDepth: 3, typeTexts: band(2, 2) }],
  ['prefer-regexp-exec', false, false, { maxDepth: 4 }],
  ['prefer-return-this-type', true, true, { maxDepth: 5, typeTexts: band(0, 2) }],
  ['prefer-string-starts-ends-with', false, true, { maxDepth: 4, typeTexts: band(2, 4) }],
  ['promise-function-async', true, true, { maxDepth: 5, typeTexts: band(0, 2) }],
  ['related-getter-setter-pairs', false, true, { maxDepth: 5, typeTexts: band(0, 2) }],
  ['require-array-sort-compare', false, true, { maxDepth: 2, typeTexts: band(2, 2) }],
  ['require-await', false, true, { maxDepth: 5, typeTexts: band(0, 3) }],
  ['restrict-plus-operands', false, true, { maxDepth: 1, typeTexts: band(1, 1) }],
  ['restrict-template-expressions', false, true, { maxDepth: 4, propertyNames: band(0, 4), typeTexts: band(0, 4) }],
  ['return-await', true, true, { maxDepth: 5, typeTexts: band(0, 2) }],
  ['strict-boolean-expressions', false, true, { maxDepth: 3, typeTexts: band(0, 1) }],
  ['strict-void-return', false, true, { maxDepth: 8, typeTexts: band(0, 8) }],
  ['switch-exhaustiveness-check', true, true, { maxDepth: 3, typeTexts: band(0, 1) }],
  ['unbound-method', false, true, { maxDepth: 3, typeTexts: band(0, 1) }],
  ['use-unknown-in-catch-callback-variable', false, false, { maxDepth: 4 }],
];

test('all 59 rules exist, in the fixed order, with their flags and bridge values', () => {
  const metas = fenro.nativeLintRuleMetas();
  assert.deepEqual(metas.map((m) => m.name), RULES.map(([name]) => name));
  for (const [name, hasSuggestions, requiresTypeTexts, bridge] of RULES) {
    const meta = metas.find((m) => m.name === name);
    assert.deepStrictEqual(
      { bridge: meta.bridge, hasSuggestions: meta.hasSuggestions, requiresTypeTexts: meta.requiresTypeTexts },
      { bridge, hasSuggestions, requiresTypeTexts }, name);
  }
});

test('every rule answers a bare node of each kind it listens to', () => {
  for (const meta of fenro.nativeLintRuleMetas()) {
    for (const kind of meta.listeners) {
      for (const [route, as] of ROUTES) {
        const out = fenro.runNativeLintRule(meta.name, as({ kind, range: [0, 1] }));
        assert.ok(Array.isArray(out), `${meta.name} on ${kind} (${route})`);
        for (const d of out) assert.equal(d.ruleName, meta.name);
      }
    }
  }
});
