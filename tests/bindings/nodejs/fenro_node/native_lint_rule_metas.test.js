'use strict';
// How the promise, async and function rules describe themselves to the host through
// "nativeLintRuleMetas": position, description, messages, listened kinds, flags and bridge
// values, each compared exactly. Messages are listed in each rule's own order.
const test = require('node:test');
const assert = require('node:assert/strict');
const fenro = require('./load_module.js');

const EXPECTED = [
  [0, 'consistent-return', {
    bridge: { maxDepth: 8, typeTexts: { maxDepth: 8, minDepth: 3 } },
    docsDescription: 'Require return statements to either always or never specify values.',
    hasSuggestions: false,
    listeners: ['FunctionDeclaration', 'FunctionExpression', 'ArrowFunctionExpression', 'MethodDefinition', 'TSMethodSignature'],
    messages: {
      missingReturnValue: 'Function expected a return value.',
      unexpectedReturnValue: 'Function expected no return value.',
    },
    requiresTypeTexts: true,
  }],
  [5, 'no-confusing-void-expression', {
    bridge: { maxDepth: 3, typeTexts: { maxDepth: 1, minDepth: 0 } },
    docsDescription: 'Disallow void-typed expressions in confusing value positions.',
    hasSuggestions: true,
    listeners: ['AwaitExpression', 'CallExpression', 'TaggedTemplateExpression'],
    messages: {
      invalidVoidExpr: 'Placing a void expression inside another expression is forbidden.',
      invalidVoidExprArrow: 'Returning a void expression from an arrow function shorthand is forbidden.',
      invalidVoidExprArrowWrapVoid: 'Void expressions returned from an arrow function shorthand must be marked explicitly with the `void` operator.',
      invalidVoidExprReturn: 'Returning a void expression from a function is forbidden. Please move it before the `return` statement.',
      invalidVoidExprReturnLast: 'Returning a void expression from a function is forbidden. Please remove the `return` statement.',
      invalidVoidExprReturnWrapVoid: 'Void expressions returned from a function must be marked explicitly with the `void` operator.',
      invalidVoidExprWrapVoid: 'Void expressions used inside another expression must be moved to its own statement or marked explicitly with the `void` operator.',
      voidExprWrapVoid: 'Mark with an explicit `void` operator.',
    },
    requiresTypeTexts: true,
  }],
  [8, 'no-floating-promises', {
    bridge: { maxDepth: 4, propertyNames: { maxDepth: 2, minDepth: 1 }, typeTexts: { maxDepth: 2, minDepth: 1 } },
    docsDescription: 'Require promises to be awaited or otherwise handled.',
    hasSuggestions: true,
    listeners: ['ExpressionStatement'],
    messages: {
      floating: 'Promises must be awaited, end with a call to .catch, or end with a call to .then with a rejection handler.',
      floatingVoid: 'Promises must be awaited, end with a call to .catch, end with a call to .then with a rejection handler or be explicitly marked as ignored with the `void` operator.',
      floatingUselessRejectionHandler: 'Promises must be awaited, end with a call to .catch, or end with a call to .then with a rejection handler. A rejection handler that is not a function will be ignored.',
      floatingUselessRejectionHandlerVoid: 'Promises must be awaited, end with a call to .catch, end with a call to .then with a rejection handler or be explicitly marked as ignored with the `void` operator. A rejection handler that is not a function will be ignored.',
      floatingPromiseArray: 'An array of Promises may be unintentional. Consider handling the promises\' fulfillment or rejection with Promise.all or similar.',
      floatingPromiseArrayVoid: 'An array of Promises may be unintentional. Consider handling the promises\' fulfillment or rejection with Promise.all or similar, or explicitly marking the expression as ignored with the `void` operator.',
      floatingFixAwait: 'Await promise.',
      floatingFixVoid: 'Add void operator to ignore.',
    },
    requiresTypeTexts: true,
  }],
  [10, 'await-thenable', {
    bridge: { maxDepth: 3, propertyNames: { maxDepth: 2, minDepth: 1 }, typeTexts: { maxDepth: 2, minDepth: 1 } },
    docsDescription: 'Disallow awaiting non-thenable values.',
    hasSuggestions: false,
    listeners: ['AwaitExpression'],
    messages: {
      unexpected: 'Unexpected await of a non-thenable value.',
    },
    requiresTypeTexts: true,
  }],
  [11, 'no-implied-eval', {
    bridge: { maxDepth: 2, typeTexts: { maxDepth: 1, minDepth: 1 } },
    docsDescription: 'Disallow string-based dynamic code execution APIs.',
    hasSuggestions: false,
    listeners: ['CallExpression', 'NewExpression'],
    messages: {
      unexpected: 'Do not pass a string to an implied eval API.',
    },
    requiresTypeTexts: true,
  }],
  [12, 'no-meaningless-void-operator', {
    bridge: { maxDepth: 1, typeTexts: { maxDepth: 1, minDepth: 1 } },
    docsDescription: 'Disallow void operators on expressions that are already void-like.',
    hasSuggestions: true,
    listeners: ['UnaryExpression'],
    messages: {
      meaninglessVoidOperator: 'void operator should only be used to ignore a non-void return value.',
      removeVoid: 'Remove \'void\'.',
    },
    requiresTypeTexts: true,
  }],
  [13, 'no-misused-promises', {
    bridge: { maxDepth: 5, typeTexts: { maxDepth: 2, minDepth: 0 } },
    docsDescription: 'Disallow Promises in places not designed to handle them.',
    hasSuggestions: false,
    listeners: ['IfStatement', 'WhileStatement', 'DoWhileStatement', 'ForStatement', 'ConditionalExpression', 'UnaryExpression', 'LogicalExpression', 'MemberExpression', 'CallExpression', 'NewExpression', 'JSXAttribute', 'ClassDeclaration', 'ClassExpression', 'TSInterfaceDeclaration', 'Property', 'MethodDefinition', 'ReturnStatement', 'VariableDeclarator', 'AssignmentExpression', 'SpreadElement'],
    messages: {
      conditional: 'Expected non-Promise value in a boolean conditional.',
      predicate: 'Expected a non-Promise value to be returned.',
      spread: 'Expected a non-Promise value to be spread in an object.',
      voidReturnArgument: 'Promise returned in function argument where a void return was expected.',
      voidReturnAttribute: 'Promise-returning function provided to attribute where a void return was expected.',
      voidReturnInheritedMethod: 'Promise-returning method provided where a void return was expected by an extended/implemented type.',
      voidReturnProperty: 'Promise-returning function provided to property where a void return was expected.',
      voidReturnReturnValue: 'Promise-returning function provided to return value where a void return was expected.',
      voidReturnVariable: 'Promise-returning function provided to variable where a void return was expected.',
    },
    requiresTypeTexts: true,
  }],
  [35, 'only-throw-error', {
    bridge: { maxDepth: 2, propertyNames: { maxDepth: 2, minDepth: 1 }, typeTexts: { maxDepth: 2, minDepth: 1 } },
    docsDescription: 'Require thrown values to be Error-like.',
    hasSuggestions: false,
    listeners: ['ThrowStatement'],
    messages: {
      object: 'Expected an error object to be thrown.',
      undef: 'Do not throw undefined.',
    },
    requiresTypeTexts: true,
  }],
  [40, 'prefer-promise-reject-errors', {
    bridge: { maxDepth: 2, propertyNames: { maxDepth: 2, minDepth: 1 }, typeTexts: { maxDepth: 2, minDepth: 1 } },
    docsDescription: 'Require Promise rejection reasons to be Error-like values.',
    hasSuggestions: false,
    listeners: ['CallExpression'],
    messages: {
      rejectAnError: 'Expected the Promise rejection reason to be an Error.',
    },
    requiresTypeTexts: true,
  }],
  [47, 'promise-function-async', {
    bridge: { maxDepth: 5, typeTexts: { maxDepth: 2, minDepth: 0 } },
    docsDescription: 'Require functions that return promises to be async.',
    hasSuggestions: true,
    listeners: ['FunctionDeclaration', 'FunctionExpression', 'ArrowFunctionExpression', 'MethodDefinition', 'Property'],
    messages: {
      missingAsync: 'Functions that return promises must be async.',
      missingAsyncHybridReturn: 'Functions that return promises must be async.',
      missingAsyncHybridReturnSuggestion: 'Add `async` keyword to the function.',
    },
    requiresTypeTexts: true,
  }],
  [48, 'related-getter-setter-pairs', {
    bridge: { maxDepth: 5, typeTexts: { maxDepth: 2, minDepth: 0 } },
    docsDescription: 'Require paired getters and setters to use compatible types.',
    hasSuggestions: false,
    listeners: ['ClassDeclaration', 'ClassExpression', 'TSInterfaceDeclaration', 'TSTypeLiteral'],
    messages: {
      mismatch: '`get()` type should be assignable to its equivalent `set()` type.',
    },
    requiresTypeTexts: true,
  }],
  [50, 'require-await', {
    bridge: { maxDepth: 5, typeTexts: { maxDepth: 3, minDepth: 0 } },
    docsDescription: 'Disallow async functions that contain no await expression.',
    hasSuggestions: false,
    listeners: ['FunctionDeclaration', 'FunctionExpression', 'ArrowFunctionExpression'],
    messages: {
      missingAwait: 'Function has no \'await\' expression.',
    },
    requiresTypeTexts: true,
  }],
  [53, 'return-await', {
    bridge: { maxDepth: 5, typeTexts: { maxDepth: 2, minDepth: 0 } },
    docsDescription: 'Enforce consistent use of `return await` based on context and configuration.',
    hasSuggestions: true,
    listeners: ['ReturnStatement', 'ArrowFunctionExpression'],
    messages: {
      disallowedPromiseAwait: 'Returning an awaited promise is not allowed in this context.',
      disallowedPromiseAwaitSuggestion: 'Remove `await` before the expression. Use caution as this may impact control flow.',
      nonPromiseAwait: 'Returning an awaited value that is not a promise is not allowed.',
      requiredPromiseAwait: 'Returning an awaited promise is required in this context.',
      requiredPromiseAwaitSuggestion: 'Add `await` before the expression. Use caution as this may impact control flow.',
    },
    requiresTypeTexts: true,
  }],
  [55, 'strict-void-return', {
    bridge: { maxDepth: 8, typeTexts: { maxDepth: 8, minDepth: 0 } },
    docsDescription: 'Disallow returning a value from a function in a context expecting a void return.',
    hasSuggestions: false,
    listeners: ['ArrayExpression', 'ArrowFunctionExpression', 'AssignmentExpression', 'CallExpression', 'NewExpression', 'JSXAttribute', 'MethodDefinition', 'Property', 'PropertyDefinition', 'ReturnStatement', 'VariableDeclaration'],
    messages: {
      asyncFunc: 'Async function used in a context where a void function is expected.',
      nonVoidFunc: 'Value-returning function used in a context where a void function is expected.',
      nonVoidReturn: 'Value returned in a context where a void return is expected.',
    },
    requiresTypeTexts: true,
  }],
  [57, 'unbound-method', {
    bridge: { maxDepth: 3, typeTexts: { maxDepth: 1, minDepth: 0 } },
    docsDescription: 'Disallow referencing methods without their receiver (`this`).',
    hasSuggestions: false,
    listeners: ['MemberExpression', 'ObjectPattern', 'ObjectExpression'],
    messages: {
      unbound: 'Avoid referencing unbound methods which may cause unintentional scoping of `this`.',
      unboundWithoutThisAnnotation: 'Avoid referencing unbound methods which may cause unintentional scoping of `this`.',
    },
    requiresTypeTexts: true,
  }],
  [58, 'use-unknown-in-catch-callback-variable', {
    bridge: { maxDepth: 4 },
    docsDescription: 'Require Promise catch callback variables to use an explicit unknown annotation.',
    hasSuggestions: false,
    listeners: ['CallExpression'],
    messages: {
      unexpected: 'Catch callback variables should be explicitly typed as unknown.',
    },
    requiresTypeTexts: false,
  }],
];

test('the promise, async and function rules describe themselves exactly', () => {
  const metas = fenro.nativeLintRuleMetas();
  for (const [, name, want] of EXPECTED) {
    const meta = metas.find((m) => m.name === name);
    assert.ok(meta, name);
    assert.deepStrictEqual(meta, { ...want, name }, name);
  }
});

test('they keep their places in the rule table', () => {
  const names = fenro.nativeLintRuleMetas().map((m) => m.name);
  const at = EXPECTED.map(([, name]) => names.indexOf(name));
  assert.deepEqual(at, [...at].sort((a, b) => a - b));
  // Each rule stands after as many rules as exist among the table positions before its own.
  const before = (position) => EXPECTED.filter(([p]) => p < position).length;
  for (const [position, name] of EXPECTED) {
    if (names.length === 59) assert.equal(names.indexOf(name), position, name);
    else assert.ok(names.indexOf(name) >= before(position), name);
  }
});
