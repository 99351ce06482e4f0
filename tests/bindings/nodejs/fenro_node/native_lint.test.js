'use strict';
// The lint entry points through the real module: registration, reading the node from JavaScript
// (by the walk, with the results and errors of the conversion's route, both routes taken by every
// reading case), unknown rules and the metas.
const test = require('node:test');
const assert = require('node:assert/strict');
const fenro = require('./load_module.js');
const { throwsWith } = require('./assert_error.js');
const { ROUTES, throughConversion } = require('./lint_routes.js');

const RULE = 'no-floating-promises';

// An expression statement around `expression`, and its one diagnostic's message id (or null).
function statement(expression, fields) {
  return { kind: 'ExpressionStatement', range: [0, 10], fields, children: { expression } };
}
function reportedId(node) {
  const out = fenro.runNativeLintRule(RULE, node);
  assert.ok(Array.isArray(out));
  return out.length === 0 ? null : out[0].messageId;
}
const promise = { kind: 'Identifier', range: [0, 1], typeTexts: ['Promise<void>'] };

test('the lint functions follow version in registration order', () => {
  const keys = Object.keys(fenro);
  const at = (name) => keys.indexOf(name);
  assert.equal(at('version'), 0);
  assert.equal(at('nativeLintRuleMetas'), at('runNativeLintRule') + 1);
  if (keys.includes('spawnFenroApiClientAsync')) assert.ok(at('spawnFenroApiClientAsync') < at('runNativeLintRule'));
  assert.ok(at('nativeLintRuleMetas') < at('isUnsafeReturn'));
  assert.ok(at('runNativeLintRule') <= 2);
  assert.equal(fenro.runNativeLintRule.name, 'runNativeLintRule');
  assert.equal(fenro.nativeLintRuleMetas.name, 'nativeLintRuleMetas');
});

test('a rule that reports returns diagnostics in the JSON form, keys in ascending order', () => {
  const out = fenro.runNativeLintRule(RULE, statement(promise), 'ignored');
  assert.equal(out.length, 1);
  const d = out[0];
  assert.deepEqual(Object.keys(d), ['message', 'messageId', 'range', 'ruleName', 'suggestions']);
  assert.deepEqual(d.range, { end: 1, start: 0 });
  assert.equal(d.ruleName, RULE);
  assert.deepEqual(Object.keys(d.suggestions[0]), ['fixes', 'message', 'messageId']);
  assert.deepEqual(d.suggestions.map((s) => s.fixes), [
    [{ range: { end: 0, start: 0 }, replacementText: 'void ' }],
    [{ range: { end: 0, start: 0 }, replacementText: 'await ' }],
  ]);
  assert.deepEqual(fenro.runNativeLintRule(RULE, statement({ kind: 'Identifier', range: [0, 1] })), []);
});

test('unknown rules and unreadable nodes', () => {
  throwsWith(() => fenro.runNativeLintRule('nope', statement(promise)), 'GenericFailure', 'unknown native lint rule: nope');
  throwsWith(() => fenro.runNativeLintRule('No-Floating-Promises', statement(promise)), 'GenericFailure',
    'unknown native lint rule: No-Floating-Promises');
  throwsWith(() => fenro.runNativeLintRule(`${RULE} `, statement(promise)), 'GenericFailure',
    `unknown native lint rule: ${RULE} `);
  // The node is read first: its error wins over the unknown name.
  throwsWith(() => fenro.runNativeLintRule('nope', { kind: 'X' }), 'GenericFailure', 'missing field `range`');
  throwsWith(() => fenro.runNativeLintRule(RULE, { range: [0, 1] }), 'GenericFailure', 'missing field `kind`');
  throwsWith(() => fenro.runNativeLintRule(RULE, null), 'GenericFailure', 'invalid type: null, expected struct LintNode');
  throwsWith(() => fenro.runNativeLintRule(RULE), 'InvalidArg');
  throwsWith(() => fenro.runNativeLintRule(1, statement(promise)), 'StringExpected');
});

// Every case on both routes: the walk reads the node as the conversion's route does, or hands the
// value over to it, so the same input gives the same answer or the same error.
test('nodes read from JavaScript follow the JSON conversion and the node reader', () => {
  const errors = [
    [['X'], 'invalid length 1, expected struct LintNode with 8 elements'],
    [['X', [0, 1], null, [], [], {}, {}, {}, 1], 'invalid length 9, expected fewer elements in array'],
    [{ kind: 'X', range: { start: -1, end: 2 } }, 'invalid value: integer `-1`, expected u32'],
    [{ kind: 'X', range: { start: 4294967296, end: 0 } }, 'invalid type: floating point `4294967296.0`, expected u32'],
    [{ kind: 'X', range: [0.5, 1] }, 'invalid type: floating point `0.5`, expected u32'],
    [{ kind: 'X', range: [0, 1], typeTexts: null }, 'invalid type: null, expected a sequence'],
    [{ kind: 'X', range: [0, 1], fields: [] }, 'invalid type: sequence, expected a map'],
    [{ kind: 'X', range: [0, 1], children: { a: { kind: 'Y' } } }, 'missing field `range`'],
    [{ kind: 'X', range: [0, 1], childLists: { a: [['Y', [0, 1]], 3] } }, 'invalid type: integer `3`, expected struct LintNode'],
    [{ kind: 'X', range: 'x' }, 'invalid type: string "x", expected struct TextRange'],
  ];
  for (const [route, as] of ROUTES) {
    for (const [node, message] of errors) {
      throwsWith(() => fenro.runNativeLintRule(RULE, as(node)), 'GenericFailure', message);
    }
    // What the conversion refuses is refused with its error, even under a key the reader ignores.
    throwsWith(() => fenro.runNativeLintRule(RULE, as({ kind: 'X', range: [0, 1], parent: () => {} })), 'InvalidArg');
    throwsWith(() => fenro.runNativeLintRule(RULE, as(['X', [0, 1], undefined])), 'InvalidArg');
    const cyclic = { kind: 'X', range: [0, 1], fields: {} };
    cyclic.fields.self = cyclic;
    throwsWith(() => fenro.runNativeLintRule(RULE, as(cyclic)), 'InvalidArg', 'a cyclic object cannot be converted into a JSON value');
    let deep = { kind: 'Identifier', range: [0, 1] };
    for (let i = 0; i < 200; i++) deep = { kind: 'X', range: [0, 1], children: { c: deep } };
    throwsWith(() => fenro.runNativeLintRule(RULE, as(deep)), 'InvalidArg');

    // Accepted forms: undefined-valued keys are left out, unknown keys ignored, no order check.
    assert.equal(reportedId(as(statement({ ...promise, text: undefined, loc: { line: 1 }, parent: null }))), 'floatingVoid', route);
    assert.equal(reportedId(as(['ExpressionStatement', { end: 2, start: 5 }, 'p;', [], [], {}, { expression: ['Identifier', [0, 1], null, ['Promise<void>']] }])),
      'floatingVoid', route);
    const inherited = Object.create({ typeTexts: ['Promise<void>'] });
    Object.assign(inherited, { kind: 'Identifier', range: [0, 1] });
    assert.equal(reportedId(statement(as(inherited))), null, `${route}: inherited keys never count`);
    const hidden = { kind: 'Identifier', range: [0, 1] };
    Object.defineProperty(hidden, 'typeTexts', { value: ['Promise<void>'], enumerable: false });
    assert.equal(reportedId(statement(as(hidden))), null, `${route}: non-enumerable keys never count`);
  }
});

// Whatever the form of the value, both routes read what the conversion makes of it: own
// enumerable keys of any object, numbers by the conversion's rule, lone surrogates as U+FFFD,
// toJSON methods and prototypes never consulted.
test('every form of a node gives the same answer', () => {
  const plain = statement({ ...promise, fields: { n: 5000000000, m: -1.5, s: 'x' } });
  const expected = fenro.runNativeLintRule(RULE, plain);
  assert.equal(expected.length, 1);
  class Node {
    constructor(kind, range, rest) { Object.assign(this, { kind, range }, rest); }
  }
  const forms = [
    new Node('ExpressionStatement', [0, 10], { children: { expression: new Node('Identifier', [0, 1], { typeTexts: ['Promise<void>'] }) } }),
    Object.assign(Object.create(null), { kind: 'ExpressionStatement', range: [0, 10], children: { expression: promise } }),
    statement({ ...promise, text: 'p\ud800' }),
    statement({ ...promise, fields: { when: new Date(0), big: 2 ** 53, toJSON: 1 } }),
    statement({ ...promise, get typeTexts() { return ['Promise<void>']; } }),
  ];
  for (const [route, as] of ROUTES) {
    for (const node of forms) assert.deepEqual(fenro.runNativeLintRule(RULE, as(node)), expected, route);
    const throwing = statement({ kind: 'Identifier', get range() { throw new RangeError('from a getter'); } });
    assert.throws(() => fenro.runNativeLintRule(RULE, as(throwing)), RangeError);
  }
});

// Texts as the conversion makes them from JavaScript strings, through a rule that writes the
// texts it is given into its message and fix: characters of every UTF-8 length and lone
// surrogates (each U+FFFD), also where one string ends in a high surrogate and the next begins
// with a low one (the walk's strings cross over as one text), beside keys that hold them too.
test('strings read alike on both routes', () => {
  const texts = ['plain', 'caf\u00e9', '\u4e2d\u6587', '\ud83d\ude00', 'a\ud800', '\udc00b', '\ud800', '\udc00', '', 'x'.repeat(300)];
  const seen = new Set();
  for (let i = 0; i < texts.length; i++) {
    const a = texts[i];
    const b = texts[(i + 1) % texts.length];
    const node = {
      kind: 'SwitchStatement', range: [0, 20],
      fields: { [a]: b, __missingBranchTexts: [a, b], __missingBranchCaseTests: [a, b], __caseIndent: b },
      children: { discriminant: { kind: 'Identifier', range: [8, 9], typeTexts: [b] } },
      childLists: { cases: [{ kind: 'SwitchCase', range: [12, 18] }] },
    };
    const out = fenro.runNativeLintRule('switch-exhaustiveness-check', node);
    assert.deepStrictEqual(out, fenro.runNativeLintRule('switch-exhaustiveness-check', throughConversion(node)), JSON.stringify([a, b]));
    seen.add(out[0].message);
  }
  assert.ok(seen.has('Switch is not exhaustive. Cases not matched: a\ufffd | \ufffdb'));
  assert.ok(seen.has('Switch is not exhaustive. Cases not matched: \ud83d\ude00 | a\ufffd'));
});

// A length is what an array claims; the reader makes room only for elements it has read. A
// sparse array of length 2^32-1 ends at its first hole, in every place of a node that holds an
// array; a proxy (Array.isArray looks through one, the engine does not) is read as the object it
// is, as the other readers of arrays read it, whatever length it claims.
test('no claimed length is trusted: sparse arrays and proxies', () => {
  const HOLE = 'an undefined array element or hole cannot be converted into a JSON value';
  const sparse = (last) => {
    const a = [];
    a[2 ** 32 - 2] = last;
    return a;
  };
  const lying = (element) => new Proxy([], { get: (t, k) => (k === 'length' ? 1e7 : k in t ? t[k] : element) });
  const leaf = { kind: 'Identifier', range: [0, 1] };
  const cases = [
    ['typeTexts', { ...leaf, typeTexts: sparse('any') }, 'InvalidArg', HOLE],
    ['propertyNames', { ...leaf, propertyNames: sparse('then') }, 'InvalidArg', HOLE],
    ['a child list', { ...leaf, childLists: { arguments: sparse(leaf) } }, 'InvalidArg', HOLE],
    ['a range', { kind: 'X', range: sparse(1) }, 'InvalidArg', HOLE],
    ['a fact', { ...leaf, fields: { __ruleOptions: sparse({}) } }, 'InvalidArg', HOLE],
    ['the node in array form', sparse(['X', [0, 1]]), 'InvalidArg', HOLE],
    ['typeTexts as a proxy', { ...leaf, typeTexts: lying('any') }, 'GenericFailure', 'invalid type: map, expected a sequence'],
    ['a child list as a proxy', { ...leaf, childLists: { arguments: lying(leaf) } }, 'GenericFailure',
      'invalid type: map, expected a sequence'],
    ['a range as a proxy', { kind: 'X', range: lying(1) }, 'GenericFailure', 'missing field `start`'],
    ['the node as a proxy of an array', lying('X'), 'GenericFailure', 'missing field `kind`'],
  ];
  for (const [where, node, code, message] of cases) {
    assert.doesNotThrow(() => throwsWith(() => fenro.runNativeLintRule('no-unsafe-call', node), code, message), where);
  }
  // A proxy of an object is read through its traps, as the conversion reads it.
  const proxied = new Proxy(statement(promise), {});
  assert.deepEqual(fenro.runNativeLintRule(RULE, proxied), fenro.runNativeLintRule(RULE, statement(promise)));
});

// The node is read once: every getter runs once, and the node is what that reading found, so a
// getter that answers differently the second time slips nothing past the reading (a cycle, a
// bigint, a function), and a refusal is of the value the reading met.
test('the node is read once, whatever its getters do', () => {
  const expected = fenro.runNativeLintRule(RULE, statement(promise));
  // A node whose expression's type texts come from a getter answering `answers` in turn.
  const counted = (answers) => {
    const node = statement({ ...promise });
    let calls = 0;
    Object.defineProperty(node.children.expression, 'typeTexts', {
      enumerable: true,
      get: () => answers[Math.min(calls++, answers.length - 1)],
    });
    return { node, calls: () => calls };
  };
  const cyclic = ['Promise<void>'];
  cyclic.push(cyclic);
  const plain = ['Promise<void>'];
  const cases = [
    ['a fresh array each time', [plain, ['string']], expected],
    ['a cycle the second time', [plain, cyclic], expected],
    ['a bigint the second time', [plain, [1n]], expected],
    ['a function the second time', [plain, () => {}], expected],
    ['a function the first time', [() => {}, plain], ['InvalidArg', 'a function cannot be converted into a JSON value']],
    ['a bigint the first time', [[1n], plain], ['InvalidArg', 'a bigint cannot be converted into a JSON value']],
    ['a hole the first time', [[, 'x'], plain], ['InvalidArg', 'an undefined array element or hole cannot be converted into a JSON value']],
  ];
  for (const [what, answers, outcome] of cases) {
    const { node, calls } = counted(answers);
    if (outcome === expected) {
      assert.deepEqual(fenro.runNativeLintRule(RULE, node), expected, what);
    } else {
      throwsWith(() => fenro.runNativeLintRule(RULE, node), outcome[0], outcome[1]);
    }
    assert.equal(calls(), 1, `${what}: the getter ran once`);
  }

  // A getter that changes the node while it is read: what it removes before it is read is not
  // there, what it adds is not read; as on the conversion's route.
  const changing = () => {
    const node = statement({ ...promise, typeTexts: undefined });
    const expression = node.children.expression;
    Object.defineProperty(expression, 'kind', {
      enumerable: true,
      get() {
        delete expression.range;
        expression.typeTexts = ['Promise<void>'];
        return 'Identifier';
      },
    });
    expression.range = [0, 1];
    return node;
  };
  for (const [, as] of ROUTES) {
    throwsWith(() => fenro.runNativeLintRule(RULE, as(changing())), 'GenericFailure', 'missing field `range`');
  }

  // A getter that runs a rule itself, on another node and on this one, while the walk is busy.
  const inner = [];
  const reentrant = statement({ ...promise });
  Object.defineProperty(reentrant.children.expression, 'typeTexts', {
    enumerable: true,
    get() {
      inner.push(fenro.runNativeLintRule(RULE, statement(promise)));
      return ['Promise<void>'];
    },
  });
  assert.deepEqual(fenro.runNativeLintRule(RULE, reentrant), expected);
  assert.deepEqual(inner, [expected]);
});

// The scripts that read nodes and make diagnostics keep the functions they use from when they
// were made: JavaScript code that replaces them later changes neither the node nor the result.
test('nodes and diagnostics do not depend on functions replaced later', () => {
  const node = statement({ ...promise, typeTexts: ['Promise<void>', 'string'] });
  const expected = fenro.runNativeLintRule(RULE, node);
  const saved = [Array.prototype.push, String.prototype.slice, Object.keys, Array.isArray, Uint32Array.prototype.set];
  let got;
  try {
    Array.prototype.push = () => { throw new Error('push'); };
    String.prototype.slice = () => 'sliced';
    Object.keys = () => [];
    Array.isArray = () => false;
    Uint32Array.prototype.set = () => { throw new Error('set'); };
    got = fenro.runNativeLintRule(RULE, node);
  } finally {
    [Array.prototype.push, String.prototype.slice, Object.keys, Array.isArray, Uint32Array.prototype.set] = saved;
  }
  assert.deepStrictEqual(got, expected);
});

test('rule options and host facts travel in the fields', () => {
  assert.equal(reportedId(statement(promise, { __ruleOptions: [{ ignoreVoid: false }] })), 'floating');
  assert.equal(reportedId(statement(promise, { __ruleOptions: [{ ignoreVoid: 0 }] })), 'floatingVoid');
  assert.equal(reportedId(statement(promise, { __ruleOptions: { ignoreVoid: false } })), 'floatingVoid');
  assert.equal(reportedId(statement(promise, { __ruleOptions: [{ allowForKnownSafePromises: ['Promise'] }] })), null);
});

test('nativeLintRuleMetas lists the rules that exist, in table order', () => {
  const metas = fenro.nativeLintRuleMetas();
  assert.deepEqual(fenro.nativeLintRuleMetas(1, 'x'), metas);
  const names = metas.map((m) => m.name);
  assert.ok(names.includes(RULE));
  const ordered = names.filter((n) => n !== 'await-thenable');
  assert.deepEqual(ordered, [...ordered].sort());
  const meta = metas.find((m) => m.name === RULE);
  assert.deepEqual(Object.keys(meta), ['bridge', 'docsDescription', 'hasSuggestions', 'listeners', 'messages', 'name', 'requiresTypeTexts']);
  assert.deepEqual(meta.bridge, { maxDepth: 4, propertyNames: { maxDepth: 2, minDepth: 1 }, typeTexts: { maxDepth: 2, minDepth: 1 } });
  assert.equal(meta.docsDescription, 'Require promises to be awaited or otherwise handled.');
  assert.equal(meta.hasSuggestions, true);
  assert.equal(meta.requiresTypeTexts, true);
  assert.deepEqual(meta.listeners, ['ExpressionStatement']);
  assert.deepEqual(Object.keys(meta.messages), [
    'floating', 'floatingFixAwait', 'floatingFixVoid', 'floatingPromiseArray', 'floatingPromiseArrayVoid',
    'floatingUselessRejectionHandler', 'floatingUselessRejectionHandlerVoid', 'floatingVoid',
  ]);
  assert.equal(meta.messages.floatingFixAwait, 'Await promise.');
});

// Type texts nested far deeper than any analysis follows, and subtrees deeper than the rules ask
// for (the host controls both): each rule answers at once, and nothing below the bound counts.
test('type texts nested without end are no information', () => {
  const brackets = '['.repeat(100000) + 'any' + ']'.repeat(100000);
  const generics = 'Array<'.repeat(100000) + 'any' + '>'.repeat(100000);
  const texts = [brackets, generics, '['.repeat(100000)];
  const id = (start) => ({ kind: 'Identifier', range: [start, start + 1], typeTexts: texts });
  const deepFacts = { __expectedArgumentTypeTexts: [texts, texts], __returnTypeTexts: texts };
  const nodes = {
    'no-unsafe-argument': [
      { kind: 'CallExpression', range: [0, 9], fields: deepFacts, children: { callee: id(0) }, childLists: { arguments: [id(2)] } },
      {
        kind: 'CallExpression', range: [0, 9], fields: deepFacts, children: { callee: id(0) },
        childLists: { arguments: [{ kind: 'SpreadElement', range: [2, 6], fields: { __spreadTupleElementTypeTexts: [texts] }, children: { argument: id(5) } }] },
      },
    ],
    'no-unsafe-assignment': [
      { kind: 'AssignmentExpression', range: [0, 5], fields: { operator: '=' }, children: { left: id(0), right: id(4) } },
      { kind: 'VariableDeclarator', range: [0, 5], children: { id: { ...id(0), fields: { __typeAnnotationText: generics }, children: { typeAnnotation: id(1) } }, init: id(4) } },
    ],
    'no-unsafe-return': [{ kind: 'ReturnStatement', range: [0, 9], fields: deepFacts, children: { argument: id(7) } }],
    'no-unsafe-call': [{ kind: 'CallExpression', range: [0, 3], children: { callee: id(0) } }],
    'no-unsafe-member-access': [{ kind: 'MemberExpression', range: [0, 4], fields: { computed: true }, children: { object: id(0), property: id(2) } }],
    'no-unsafe-type-assertion': [
      { kind: 'TSAsExpression', range: [0, 9], fields: { __typeAnnotationText: brackets }, children: { expression: id(0) } },
      { kind: 'TSAsExpression', range: [0, 9], fields: { __typeAnnotationText: 'string' }, children: { expression: id(0) } },
    ],
  };
  for (const [rule, list] of Object.entries(nodes)) {
    for (const node of list) assert.deepEqual(fenro.runNativeLintRule(rule, node), [], rule);
  }
  // No recursion here: such a text is plainly no number.
  const minus = { kind: 'UnaryExpression', range: [0, 2], fields: { operator: '-' }, children: { argument: id(1) } };
  assert.deepEqual(fenro.runNativeLintRule('no-unsafe-unary-minus', minus).map((d) => d.messageId), ['unaryMinus']);

  // Chain expressions around chain expressions, far below any bridge depth: read up to the
  // reader's bound and walked without recursion; beyond it a clear error.
  const chain = (levels, inner) => {
    let node = inner;
    for (let i = 0; i < levels; i++) node = { kind: 'ChainExpression', range: [0, 3], children: { expression: node } };
    return node;
  };
  const anyCallee = { kind: 'Identifier', range: [0, 1], typeTexts: ['any'] };
  assert.equal(fenro.runNativeLintRule('no-unsafe-call', { kind: 'CallExpression', range: [0, 3], children: { callee: chain(60, anyCallee) } }).length, 0);
  throwsWith(() => fenro.runNativeLintRule('no-unsafe-call', { kind: 'CallExpression', range: [0, 3], children: { callee: chain(5000, anyCallee) } }),
    'InvalidArg', 'a value nested deeper than 128 levels cannot be converted into a JSON value');
});

// What the host reads of each type-safety rule, in full: an error here changes what the host
// serialises or shows.
test('the any-safety rules describe themselves to the host', () => {
  const band = (minDepth, maxDepth) => ({ maxDepth, minDepth });
  const rule = (docsDescription, listeners, messages, bridge) => ({
    bridge, docsDescription, hasSuggestions: false, listeners, messages, requiresTypeTexts: true,
  });
  const expected = {
    'no-unsafe-argument': rule('Disallow calling a function with a value of type `any`.',
      ['CallExpression', 'NewExpression', 'TaggedTemplateExpression'], {
        unsafeArgument: 'Unsafe argument of an any typed value assigned to a non-any parameter.',
        unsafeArraySpread: 'Unsafe spread of an any array type.',
        unsafeSpread: 'Unsafe spread of an any type.',
        unsafeTupleSpread: 'Unsafe spread of a tuple type with an any element assigned to a non-any parameter.',
      }, { maxDepth: 5, typeTexts: band(0, 2) }),
    'no-unsafe-assignment': rule('Disallow assigning any-typed values to more specific targets.',
      ['AssignmentExpression', 'PropertyDefinition', 'VariableDeclarator'],
      { unsafe: 'Unsafe assignment of an any-typed value.' }, { maxDepth: 2, typeTexts: band(1, 1) }),
    'no-unsafe-call': rule('Disallow calling values typed as any.',
      ['CallExpression', 'NewExpression', 'TaggedTemplateExpression'], {
        unsafeCall: 'Unsafe call of a(n) `any` typed value.',
        unsafeCallThis: 'Unsafe call of a(n) `any` typed value. `this` is typed as `any`.',
        unsafeNew: 'Unsafe construction of a(n) `any` typed value.',
        unsafeTemplateTag: 'Unsafe use of a(n) `any` typed template tag.',
      }, { maxDepth: 1, typeTexts: band(1, 1) }),
    'no-unsafe-member-access': rule('Disallow member access on values typed as any.', ['MemberExpression'], {
      unsafeComputedMemberAccess: 'Computed name resolves to an `any` value.',
      unsafeMemberExpression: 'Unsafe member access on an `any` value.',
      unsafeThisMemberExpression: 'Unsafe member access on an `any` value. `this` is typed as `any`.',
    }, { maxDepth: 2, typeTexts: band(1, 2) }),
    'no-unsafe-return': rule('Disallow returning any-typed values from functions.',
      ['ArrowFunctionExpression', 'ReturnStatement'], { unsafe: 'Unsafe return of an any-typed value.' },
      { maxDepth: 1, typeTexts: band(1, 1) }),
    'no-unsafe-type-assertion': rule('Disallow unsafe type assertions.', ['TSAsExpression', 'TSTypeAssertion'], {
      unsafeOfAnyTypeAssertion: 'Unsafe assertion from any detected: consider using type guards or a safer assertion.',
      unsafeToAnyTypeAssertion: 'Unsafe assertion to any detected: consider using a more specific type to ensure safety.',
      unsafeToUnconstrainedTypeAssertion: 'Unsafe type assertion to an unconstrained type parameter.',
      unsafeTypeAssertion: 'Unsafe type assertion: the asserted type is more narrow than the original type.',
      unsafeTypeAssertionAssignableToConstraint:
        'Unsafe type assertion to a type parameter that may be instantiated with a narrower subtype.',
    }, { maxDepth: 1, typeTexts: band(1, 1) }),
    'no-unsafe-unary-minus': rule('Disallow unary negation on non-number and non-bigint values.', ['UnaryExpression'],
      { unaryMinus: 'Argument of unary negation should be assignable to number | bigint.' },
      { maxDepth: 1, typeTexts: band(1, 1) }),
  };
  const metas = fenro.nativeLintRuleMetas();
  const names = metas.map((m) => m.name);
  for (const [name, meta] of Object.entries(expected)) {
    const got = metas.find((m) => m.name === name);
    assert.deepStrictEqual(got, { ...meta, name }, name);
    assert.deepEqual(Object.keys(got.messages), Object.keys(meta.messages).sort(), name);
  }
  // In registry order.
  const slots = Object.keys(expected);
  assert.deepEqual(names.filter((n) => slots.includes(n)), slots);
});
