'use strict';
// The composed queries of FenroApiClient: "callJson"'s own answers and the types by source
// range, against the scripted stand-in (what goes out, the readers' refusals) and against the
// real server on the composed fixture project, in both modes and both forms.
const { describe, before, after, test } = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const fenro = require('./load_module.js');
const { MODES, Script, both, composedDir, composedTsconfig, realOptions, shapesFile } = require('./api_servers.js');
const { throwsMessage } = require('./assert_error.js');

const { FenroApiClient } = fenro;

// The method fails in both forms with this message.
async function failsBoth(client, name, args, message) {
  throwsMessage(() => client[name](...args), message);
  await assert.rejects(client[`${name}Async`](...args), { code: 'GenericFailure', message });
}

async function withScript(mode, script, body) {
  const s = new Script(script);
  const client = FenroApiClient.spawn(s.options(mode));
  try {
    await body(client, s);
  } finally {
    client.close();
    s.remove();
  }
}

const signature = (id, parameterTypeTexts, extra = {}) => ({ id, flags: 0, parameterTypeTexts, ...extra });

for (const mode of MODES) {
  describe(`composed queries against the scripted server over ${mode}`, () => {
    test('the composed names need params and send nothing without them; other names pass through', async () => {
      await withScript(mode, {}, async (client, s) => {
        for (const name of ['getBaseTypes', 'getTypesOfType', 'getSignaturesOfType', 'getCallSignatureFacts']) {
          await failsBoth(client, 'callJson', [name], `${name} requires params`);
          await failsBoth(client, 'callJson', [name, null], `${name} requires params`);
        }
        assert.deepEqual(s.methods(), []);
        // Letter case matters: this one is the server's.
        const echoed = await both(client, 'callJson', 'getbasetypes', { snapshot: '1', project: 'p', type: '2' });
        assert.deepEqual(echoed, { echo: { method: 'getbasetypes', params: { project: 'p', snapshot: 1, type: 2 } } });
        assert.deepEqual(client.callJson('getSymbolAtPosition'), { echo: { method: 'getSymbolAtPosition', params: null } });
        assert.deepEqual(s.methods(), ['initialize', 'getbasetypes', 'getbasetypes', 'getSymbolAtPosition']);
      });
    });

    test('params that do not read fail with the reader\'s text and send nothing', async () => {
      await withScript(mode, {}, async (client, s) => {
        const cases = [
          ['getBaseTypes', 5, 'invalid type: integer `5`, expected struct TypeProjectParams'],
          ['getBaseTypes', ['1', 'p'], 'invalid length 2, expected struct TypeProjectParams with 4 elements'],
          ['getTypesOfType', { snapshot: '1', project: 'p' }, 'missing field `type`'],
          ['getBaseTypes', { snapshot: '1', project: 'p', type: '2', texts: null }, 'invalid type: null, expected a sequence'],
          ['getSignaturesOfType', ['1', 'p', '2', 0, null], 'invalid length 5, expected struct SignatureOfTypeParams with 6 elements'],
          ['getSignaturesOfType', ['1', 'p', '2', 0, null, null, 1], 'invalid length 7, expected fewer elements in array'],
          ['getSignaturesOfType', { snapshot: '1', project: 'p', type: '2', kind: '0' }, 'invalid type: string "0", expected i32'],
          ['getSignaturesOfType', { snapshot: '1', project: 'p', type: '2' }, 'missing field `kind`'],
          ['getCallSignatureFacts', ['1', 'p', '2', 0, null], 'invalid length 5, expected struct CallSignatureFactsParams with 8 elements'],
          ['getCallSignatureFacts', ['1', 'p', '2', 0, null, null, [], [], 1], 'invalid length 9, expected fewer elements in array'],
          ['getCallSignatureFacts', { snapshot: '1', project: 'p', type: '2', kind: 0, argumentTypeTexts: null },
            'invalid type: null, expected a sequence'],
          ['getCallSignatureFacts', { snapshot: '1', project: 'p', type: '2', kind: 0, argumentTypeTexts: ['x'] },
            'invalid type: string "x", expected a sequence'],
        ];
        for (const [name, params, message] of cases) await failsBoth(client, 'callJson', [name, params], message);
        assert.deepEqual(s.methods(), []);
      });
    });

    test('getBaseTypes and getTypesOfType answer lists, [] where the server has none', async () => {
      const script = {
        replies: {
          getBaseTypes: [{ result: [{ id: 20, flags: 1 }] }],
          getTypesOfType: [{ result: null }],
        },
      };
      await withScript(mode, script, async (client, s) => {
        const bases = await both(client, 'callJson', 'getBaseTypes', { snapshot: '1', project: 'p', type: '9' });
        assert.deepEqual(bases.map((t) => t.id), ['20']);
        assert.deepEqual(await both(client, 'callJson', 'getTypesOfType', ['1', 'p', '9', ['ignored']]), []);
        assert.deepEqual(s.requests()[1].params, { project: 'p', snapshot: 1, type: 9 });
        assert.deepEqual(s.requests().at(-1).params, { objectId: 9, project: 'p', snapshot: 1, type: 9 });
      });
    });

    test('getCallSignatureFacts: the best fit, the later on a tie, and only the keys it knows', async () => {
      const overloads = [
        signature(1, [['string']], { typeParameterDefaultTexts: ['Map<string,number>', 'B'] }),
        signature(2, [['number'], ['boolean']]),
      ];
      const script = { replies: { getSignaturesOfType: [{ result: overloads }, { result: [] }, { result: overloads }] } };
      await withScript(mode, script, async (client, s) => {
        const params = { snapshot: '1', project: 'p', type: '9', kind: 0 };
        const facts = client.callJson('getCallSignatureFacts', {
          ...params,
          argumentTypeTexts: [['string'], ['x']],
          explicitTypeArgumentTexts: ['Map<string, number>'],
        });
        assert.deepEqual(Object.keys(facts), ['expectedArgumentTypeTexts', 'explicitTypeArgumentsRequired', 'signature']);
        assert.deepEqual(facts.expectedArgumentTypeTexts, [['string'], ['string']]);
        assert.equal(facts.explicitTypeArgumentsRequired, false);
        assert.equal(facts.signature.id, '1');
        assert.deepEqual(client.callJson('getCallSignatureFacts', params), {});
        // The array form of six elements: no argument texts, so nothing is expected and the
        // fewer parameters win; no key but the signature is written.
        const six = await client.callJsonAsync('getCallSignatureFacts', ['1', 'p', '9', 0, null, null]);
        assert.deepEqual(Object.keys(six), ['signature']);
        assert.equal(six.signature.id, '1');
        assert.deepEqual(s.methods(), ['initialize', 'getSignaturesOfType', 'getSignaturesOfType', 'getSignaturesOfType']);
      });
    });

    test('a source override needs both the file and its text', async () => {
      const missing = `${composedDir}/src/not-on-disk.ts`;
      const overloads = [signature(1, [['T']], { declaration: `0.26.263.${missing}`, typeParameters: [8] })];
      const script = { replies: { getSignaturesOfType: [{ result: overloads }], getSourceFile: [{ raw: '', result: null }] } };
      await withScript(mode, script, async (client, s) => {
        const params = { snapshot: '1', project: 'p', type: '9', kind: 0 };
        const sourceText = 'function g<Q = Z>(q: Q) {}';
        const given = client.callJson('getSignaturesOfType', { ...params, file: missing, sourceText });
        assert.deepEqual(given[0].typeParameterDefaultTexts, ['Z']);
        assert.equal(s.methods().includes('getSourceFile'), false);
        for (const half of [{ file: missing }, { sourceText }, { file: missing, sourceText: null }]) {
          const read = client.callJson('getSignaturesOfType', { ...params, ...half });
          assert.equal(read[0].typeParameterDefaultTexts, undefined);
        }
        assert.equal(s.methods().filter((m) => m === 'getSourceFile').length, 3);
      });
    });

    test('a declaring file that is a FIFO is never waited for: the server\'s copy is asked instead', async () => {
      const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'fenro-fifo-'));
      const fifo = path.join(dir, 'decl.ts');
      execFileSync('mkfifo', [fifo]);
      const overloads = [signature(1, [['T']], { declaration: `0.26.263.${fifo}`, typeParameters: [8] })];
      const served = Buffer.from('function h<T = F>(x: T) {}');
      const script = {
        replies: {
          getSignaturesOfType: [{ result: overloads }],
          getSourceFile: [{ rawBase64: served.toString('base64'), result: { data: served.toString('base64') } }],
        },
      };
      try {
        await withScript(mode, script, async (client, s) => {
          const params = { snapshot: '1', project: 'p', type: '9', kind: 0 };
          const [read] = client.callJson('getSignaturesOfType', params);
          assert.deepEqual(read.typeParameterDefaultTexts, ['F']);
          assert.deepEqual((await client.callJsonAsync('getSignaturesOfType', params))[0].typeParameterDefaultTexts, ['F']);
          assert.deepEqual(s.requests().filter((r) => r.method === 'getSourceFile').map((r) => r.params.file), [fifo, fifo]);
        });
      } finally {
        fs.rmSync(dir, { recursive: true, force: true });
      }
    });

    test('getTypeAtSourceRange: arguments are checked at once, the lookup asks its positions in order', async () => {
      const text = 'x = a.b.c;';
      const script = { replies: { getTypeAtPosition: [{ result: { id: 20, flags: 0, texts: ['A'] } }, { result: { id: 21, flags: 0 } }] } };
      await withScript(mode, script, async (client, s) => {
        assert.throws(() => client.getTypeAtSourceRangeAsync('1', 'p', 'f.ts', '4', 9, text), { code: 'NumberExpected' });
        assert.throws(() => client.getTypeAtSourceRange('1', 'p', 'f.ts', 4, 9, text, 7), { code: 'StringExpected' });
        assert.throws(() => client.getTypeArgumentsAtSourceRangeAsync('1', 'p', 't', 'x', 'f.ts', 0, 1, text), { code: 'NumberExpected' });
        assert.deepEqual(s.methods(), []);
        const found = client.getTypeAtSourceRange('1', 'p', 'f.ts', 4, 9, text, 'MemberExpression');
        assert.equal(found.id, '21');
        assert.equal((await client.getTypeAtSourceRangeAsync('1', 'p', 'f.ts', 4, 9, text, 'MemberExpression')).id, '21');
        assert.equal(client.getTypeAtSourceRange('1', 'p', 'f.ts', 4, 9, text).id, '21');
        assert.equal((await client.getTypeAtSourceRangeAsync('1', 'p', 'f.ts', 9, 4, text, null)).id, '21');
        const positions = s.requests().filter((r) => r.method === 'getTypeAtPosition').map((r) => r.params.position);
        assert.deepEqual(positions, [4, 8, 4, 8, 4, 9]);
        assert.deepEqual(s.requests()[1].params, { file: 'f.ts', position: 4, project: 'p', snapshot: 1 });
      });
    });

    test('getTypeAtSourceRange rethrows a failure at the start in both forms', async () => {
      const script = { replies: { getTypeAtPosition: [{ error: { code: -32603, message: 'source file not found: f.ts' } }] } };
      await withScript(mode, script, async (client) => {
        const message = mode === 'jsonrpc' ? 'rpc error -32603: source file not found: f.ts' : 'protocol error: source file not found: f.ts';
        await failsBoth(client, 'getTypeAtSourceRange', ['1', 'p', 'f.ts', 0, 1, 'x', 'Identifier'], message);
      });
    });

    test('getTypeArgumentsAtSourceRange sends nothing, not even the handshake, unless objectFlags has 4 or 32', async () => {
      const text = 'const m: Map<string, number> = x';
      const script = {
        replies: {
          getTypeArguments: [{ result: [{ id: 20, flags: 0, texts: ['string'] }, { id: 21, flags: 0, texts: ['number'] }] }],
          getTypeAtPosition: [{ result: { id: 40, flags: 0, texts: ['string'] } }, { result: { id: 41, flags: 0, texts: ['number'] } }],
        },
      };
      await withScript(mode, script, async (client, s) => {
        for (const flags of [undefined, null, 0, 1, 16]) {
          assert.deepEqual(await both(client, 'getTypeArgumentsAtSourceRange', '1', 'p', '9', flags, 'f.ts', 0, 10, text), []);
        }
        assert.deepEqual(s.methods(), []);
        const found = client.getTypeArgumentsAtSourceRange('1', 'p', '9', 4, 'f.ts', 0, text.length, text);
        assert.deepEqual(found.map((t) => t.id), ['40', '41']);
        assert.deepEqual(s.methods(), ['initialize', 'getTypeArguments', 'getTypeAtPosition', 'getTypeAtPosition']);
        const positions = s.requests().filter((r) => r.method === 'getTypeAtPosition').map((r) => r.params.position);
        assert.deepEqual(positions, [13, 21]);
      });
    });
  });

  describe(`composed queries against the real server over ${mode}`, () => {
    const text = fs.readFileSync(shapesFile, 'utf8');
    // UTF-16 offsets, as JavaScript counts: the file has text beyond ASCII at its start.
    const at = (needle) => {
      const i = text.indexOf(needle);
      assert.ok(i >= 0, needle);
      return i;
    };
    let client;
    let snapshot;
    let project;
    const typeAt = (needle) => client.getTypeAtPosition(snapshot, project, shapesFile, at(needle));
    const textOf = (type) => (type ? client.typeToString(snapshot, project, type.id) : null);

    before(async () => {
      client = await FenroApiClient.spawnAsync(realOptions(mode, { cwd: composedDir }));
      const state = client.updateSnapshot({ openProject: composedTsconfig });
      snapshot = state.snapshot;
      project = state.projects[0].id;
    });
    after(() => client.close());

    test('getSignaturesOfType: overloads with their parameter texts and symbols, this-parameter texts', async () => {
      const pick = typeAt('pick("a")');
      const overloads = await both(client, 'callJson', 'getSignaturesOfType', { snapshot, project, type: pick.id, kind: 0 });
      assert.deepEqual(overloads.map((s) => s.parameterTypeTexts), [[['string']], [['number'], ['number']]]);
      assert.deepEqual(overloads[1].parameterSymbols.map((s) => s.name), ['value', 'scale']);
      const scaleBy = typeAt('scaleBy(');
      const [withThis] = client.callJson('getSignaturesOfType', [snapshot, project, scaleBy.id, 0, null, null]);
      assert.deepEqual(withThis.thisParameterTypeTexts, ['Circle']);
      assert.equal(withThis.thisParameterSymbol.name, 'this');
      assert.deepEqual(client.callJson('getSignaturesOfType', { snapshot, project, type: scaleBy.id, kind: 1 }), []);
    });

    test('getSignaturesOfType: this server\'s declaration handles carry no end offset, so no defaults are read', () => {
      // The server writes declarations as "<pos>.<kind>.<path>", which is not the
      // "<start>.<end>.<kind>.<path>" form the defaults are read from; even the caller's own
      // text of the file cannot be placed then.
      const withDefaults = typeAt('withDefaults<string>');
      const [generic] = client.callJson('getSignaturesOfType', {
        snapshot, project, type: withDefaults.id, kind: 0, file: shapesFile, sourceText: text,
      });
      assert.equal(generic.typeParameters.length, 2);
      assert.match(generic.declaration, /^\d+\.\d+\.\//);
      assert.equal(generic.typeParameterDefaultTexts, undefined);
    });

    test('getCallSignatureFacts picks the overload that fits the arguments', async () => {
      const pick = typeAt('pick("a")');
      const params = (argumentTypeTexts) => ({ snapshot, project, type: pick.id, kind: 0, argumentTypeTexts });
      const numbers = await both(client, 'callJson', 'getCallSignatureFacts', params([['2'], ['number']]));
      assert.deepEqual(numbers.expectedArgumentTypeTexts, [['number'], ['number']]);
      assert.deepEqual(numbers.signature.parameterSymbols.map((s) => s.name), ['value', 'scale']);
      const strings = client.callJson('getCallSignatureFacts', params([['"a"', 'string']]));
      assert.deepEqual(strings.expectedArgumentTypeTexts, [['string']]);
      assert.equal(strings.explicitTypeArgumentsRequired, undefined);
    });

    test('getBaseTypes and getTypesOfType through callJson', async () => {
      const circle = typeAt('circle = new');
      const bases = await both(client, 'callJson', 'getBaseTypes', { snapshot, project, type: circle.id });
      assert.deepEqual(bases.map(textOf), ['Shape']);
      const union = typeAt('value: string | number');
      const parts = await both(client, 'callJson', 'getTypesOfType', { snapshot, project, type: union.id });
      assert.deepEqual(parts.map(textOf), ['string', 'number']);
      // Not a union: the server panics, which counts as none.
      assert.deepEqual(client.callJson('getTypesOfType', { snapshot, project, type: circle.id }), []);
    });

    test('getTypeAtSourceRange reads the node\'s text by its kind', async () => {
      const cases = [
        // [kind, node text, what the type prints as]
        ['MemberExpression', 'circle.area', '() => number'],
        ['ClassBody', '{\n  private static readonly unit', 'Circle'],
        ['PropertyDefinition', '#radius: number;', 'number'],
        ['PropertyDefinition', 'private static readonly unit = 1;', '1'],
        ['MethodDefinition', 'constructor(radius: number) {', 'Circle'],
        ['MethodDefinition', 'area(): number {\n    return Math.PI', '() => number'],
        ['TSParameterProperty', 'public readonly name: string', 'string'],
        ['TSAsExpression', '[circle] as Shape[]', 'Shape'],
        ['Identifier', 'Circle> = new Map', 'Circle'],
        [undefined, 'circle.area', 'Circle'],
        ['CallExpression', 'circle.area()', 'Circle'],
      ];
      for (const [kind, node, expected] of cases) {
        const start = at(node);
        const end = start + node.length;
        const found = await both(client, 'getTypeAtSourceRange', snapshot, project, shapesFile, start, end, text, kind);
        assert.equal(textOf(found), expected, `${kind} over ${JSON.stringify(node)}`);
      }
      // A range that does not fit the text is the plain lookup at its start.
      const start = at('circle.area');
      const plain = client.getTypeAtPosition(snapshot, project, shapesFile, start);
      const inverted = client.getTypeAtSourceRange(snapshot, project, shapesFile, start, start - 1, text, 'MemberExpression');
      assert.equal(inverted.id, plain.id);
      const beyond = client.getTypeAtSourceRange(snapshot, project, shapesFile, start, 1e6, text, 'MemberExpression');
      assert.equal(beyond.id, plain.id);
    });

    test('an any-typed value: the symbol\'s declared type is taken as it comes, which this server makes its error type', () => {
      const start = at('untyped]');
      const plain = client.getTypeAtPosition(snapshot, project, shapesFile, start);
      const symbol = client.getSymbolAtPosition(snapshot, project, shapesFile, start);
      const declared = client.getDeclaredTypeOfSymbol(snapshot, project, symbol.id);
      const found = client.getTypeAtSourceRange(snapshot, project, shapesFile, start, start + 7, text, 'Identifier');
      assert.equal(plain.flags & 1, 1);
      assert.equal(found.id, declared.id);
      assert.notEqual(found.id, client.getTypeOfSymbol(snapshot, project, symbol.id).id);
    });

    test('getTypeArgumentsAtSourceRange: the arguments written in the text, and none without the flags', async () => {
      const declaration = 'lookup: Map<string, Circle> = new Map()';
      const lookup = typeAt('lookup:');
      const start = at(declaration);
      const found = await both(client, 'getTypeArgumentsAtSourceRange', snapshot, project, lookup.id, lookup.objectFlags,
        shapesFile, start, start + declaration.length, text);
      assert.deepEqual(found.map(textOf), ['string', 'Circle']);
      assert.deepEqual(client.getTypeArgumentsAtSourceRange(snapshot, project, lookup.id, null, shapesFile, start,
        start + declaration.length, text), []);
      // No list in the text: the server's own arguments.
      const container = typeAt('container =');
      const plain = 'container';
      const own = client.getTypeArgumentsAtSourceRange(snapshot, project, container.id, container.objectFlags, shapesFile,
        at(plain), at(plain) + plain.length, text);
      assert.deepEqual(own.map(textOf), ['string', '{}']);
    });
  });
}
