'use strict';
// FenroApiClient against the scripted stand-in server, in both modes: what goes out on the
// wire (its request log), the snapshot registry, and servers that fail, die or hang.
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const { spawn, spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const fenro = require('./load_module.js');
const { MODES, Script, processesWith, scriptedServer } = require('./api_servers.js');

const launcher = path.join(path.dirname(scriptedServer), 'launcher.js');

const { FenroApiClient } = fenro;

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function eventually(check, what, ms = 10000) {
  const end = Date.now() + ms;
  for (;;) {
    if (check()) return;
    if (Date.now() > end) assert.fail(`timed out waiting for ${what}`);
    await sleep(20);
  }
}

function snapshotReply(handle) {
  return { result: { snapshot: handle, projects: [{ id: '/p/tsconfig.json', configFileName: '/p/tsconfig.json', compilerOptions: {}, rootFiles: [] }] } };
}

// Spawns a client on a script, runs `body`, and always closes the client and removes the script.
async function withScript(mode, script, body, extra = {}) {
  const s = new Script(script);
  const client = FenroApiClient.spawn(s.options(mode, extra));
  try {
    await body(client, s);
  } finally {
    try {
      client.close();
    } catch {
      // a test may leave it failing on purpose
    }
    s.remove();
  }
}

// A script whose list reply holds `entries` (as `raw`, by default the entries joined by commas)
// and whose single replies are the entries in turn, to set a list against its single calls.
function listScript(entries, raw = `[${entries.join(',')}]`, [list, single] = ['getTypesAtPositions', 'getTypeAtPosition']) {
  return { replies: { [list]: [{ raw }], [single]: entries.map((e) => ({ raw: e })) } };
}

// Lists of results are made by another builder than single results: each element of a list is
// the value the single call makes of it, with the same own keys in the same order.
test('msgpack: each element of a list result is what the single call makes of it', async () => {
  const entries = [
    '{"id":5,"flags":1,"objectFlags":0,"value":null,"isThisType":false,"intrinsicName":"error"}',
    '{"id":"86","flags":1048576,"symbol":1,"target":"9","typeParameters":[3,4],"texts":["a","ü\\"ß😀\\n"]}',
    '{"id":7,"flags":2048,"value":{"__proto__":{"polluted":true},"10":1,"9":2,"":[],"z":[[],[1],[1,2],[1,2,3],[1,2,3,4,[{}]]]}}',
    '{"id":8,"flags":4,"value":[18446744073709551615,9223372036854775808,-9223372036854775808,-0.0,1e300,0.1,true,false,null]}',
    '{"id":9,"flags":4,"value":"\\u2028\\u0000","elementFlags":[1,2,8],"fixedLength":-3,"readonly":true}',
    'null',
    '{"id":5,"flags":1,"objectFlags":0}',
  ];
  const script = listScript(entries);
  await withScript('msgpack', script, async (client) => {
    const list = client.getTypesAtPositions('1', 'p', '/a.ts', entries.map((_, i) => i));
    assert.equal(list.length, entries.length);
    const shape = (v) => (v && typeof v === 'object'
      ? [Object.getPrototypeOf(v) === (Array.isArray(v) ? Array.prototype : Object.prototype),
        Object.getOwnPropertyNames(v).map((k) => [k, Object.getOwnPropertyDescriptor(v, k).enumerable, shape(v[k])])]
      : [typeof v, Object.is(v, -0) ? '-0' : String(v)]);
    for (let i = 0; i < entries.length; i++) {
      const single = client.getTypeAtPosition('1', 'p', '/a.ts', i);
      assert.deepStrictEqual(list[i], single);
      assert.deepStrictEqual(shape(list[i]), shape(single));
    }
    assert.equal({}.polluted, undefined);
    assert.notEqual(list[0], list[6]);  // equal elements are distinct objects
    assert.notEqual(list[0].texts, list[6].texts);
    // The same where code generation from strings is off.
    const s = new Script(script);
    try {
      const program = `
        const fenro = require(${JSON.stringify(require.resolve('./load_module.js'))});
        const c = fenro.FenroApiClient.spawn({ executable: ${JSON.stringify(scriptedServer)}, cwd: ${JSON.stringify(os.tmpdir())}, mode: 'msgpack' });
        const list = c.getTypesAtPositions('1', 'p', '/a.ts', [0, 1, 2, 3, 4, 5, 6]);
        console.log(JSON.stringify([list, Object.getOwnPropertyNames(list[2].value)]));
        c.close();`;
      const run = spawnSync(process.execPath, ['--disallow-code-generation-from-strings', '-e', program], {
        env: { ...process.env, FENRO_SCRIPT: s.path }, encoding: 'utf8', timeout: 30000,
      });
      assert.equal(run.status, 0, run.stderr);
      assert.equal(run.stdout.trim(), JSON.stringify([list, Object.getOwnPropertyNames(list[2].value)]));
    } finally {
      s.remove();
    }
  });
});

// A list whose only text beyond ASCII is a key of a JSON object: the key arrives as it was sent.
test('msgpack: a key beyond ASCII in a list result is the key the single call makes', async () => {
  const entries = ['{"id":7,"flags":2048,"value":{"ü":{"ß😀":1},"a":2}}', '{"id":8,"flags":2048,"value":{"a":3}}'];
  const script = listScript(entries);
  await withScript('msgpack', script, async (client) => {
    const list = client.getTypesAtPositions('1', 'p', '/a.ts', [0, 1]);
    assert.deepStrictEqual(Object.keys(list[0].value), ['a', 'ü']);
    assert.deepStrictEqual(Object.keys(list[0].value['ü']), ['ß😀']);
    for (let i = 0; i < entries.length; i++) assert.deepStrictEqual(list[i], client.getTypeAtPosition('1', 'p', '/a.ts', i));
  });
});

// A list's text is read element by element, each distinct element text once: repeated
// elements, near or far, still make what the single call makes, each a value of its own, and
// elements that only look alike (other bytes, or brackets and quotes inside strings) are read
// for themselves.
test('msgpack: repeated elements of a list are read once and make values of their own', async () => {
  const a = '{"id":5,"flags":1,"texts":["]}","\\"{","\\\\"],"value":{"k":[1,{"x":"}"}]}}';
  const b = '{"id":6,"flags":2}';
  const b2 = '{ "id":6, "flags":2 }';
  const c = '{"id":6,"flags":2,"texts":["\\u005d"]}';
  const entries = [a, a, b, a, 'null', b2, b, b, c, a, 'null', 'null', c];
  const script = listScript(entries, `[ ${entries.join(' ,\n')} ]`);
  await withScript('msgpack', script, async (client) => {
    const list = client.getTypesAtPositions('1', 'p', '/a.ts', entries.map((_, i) => i));
    assert.equal(list.length, entries.length);
    for (let i = 0; i < entries.length; i++) {
      assert.deepStrictEqual(list[i], client.getTypeAtPosition('1', 'p', '/a.ts', i), `element ${i}`);
    }
    assert.deepEqual(list[0].texts, [']}', '"{', '\\']);
    assert.deepEqual(list[8].texts, [']']);
    for (const [i, j] of [[0, 1], [0, 3], [2, 6], [6, 7], [8, 12]]) {
      assert.notEqual(list[i], list[j]);
      assert.notEqual(list[i].texts, list[j].texts);
    }
    list[0].value.k[1].x = 'changed';
    list[0].texts.push('more');
    assert.deepEqual(list[1].value, { k: [1, { x: '}' }] });
    assert.deepEqual(list[9].texts, [']}', '"{', '\\']);
  });
});

// Elements that differ only in their scalars are written from the element before them: each
// still makes what the single call makes, whatever its scalars (other numbers, decimal texts of
// other lengths, strings with escapes, values of another kind), in lists of types and of
// symbols, with inner lists longer than a few elements, and in long lists.
test('msgpack: elements alike but for their scalars make what the single calls make', async () => {
  const type = (id, flags, value) =>
    `{"id":${id},"flags":${flags},"objectFlags":0,"value":${value},"freshType":${id},"typeParameters":[1,2,3,4,${id}],"isThisType":false}`;
  const symbol = (id, name, flags) =>
    `{"id":${id},"project":"/p","name":${name},"flags":${flags},"checkFlags":0,"declarations":["1.2.3./p/a.ts","4.5.6./p/a.ts","7.8.9./p/a.ts","10.11.12./p/b.ts"],"parent":9}`;
  const types = [
    type('86', '2048', '0'), type('88', '2049', '1'), type('"88"', '1', '"s"'),
    type('123456789012345', '0', '18446744073709551615'), type('1234567890123456', '4294967295', '9223372036854775807'),
    type('"007"', '7', '"a\\"b"'), type('"\\u0038\\u0036"', '5', '{"k":1,"a":[]}'), type('0', '3', '-1'),
    type('90', '3', '1.5'), type('92', '3', 'null'),
  ];
  const symbols = [
    symbol('8', '"answer"', '2'), symbol('9', '"question"', '4'), symbol('"10"', '"\\u00e9t\\u00e9"', '0'),
    symbol('11', '"ü"', '4294967295'), symbol('12', '"123"', '1'),
  ];
  const long = Array.from({ length: 300 }, (_, i) => type(String(86 + 2 * i), String(2048 + (i % 3)), String(i)));
  const cases = [
    [types, ['getTypesAtPositions', 'getTypeAtPosition']],
    [symbols, ['getSymbolsAtPositions', 'getSymbolAtPosition']],
    [long, ['getTypesAtPositions', 'getTypeAtPosition']],
  ];
  for (const [entries, methods] of cases) {
    await withScript('msgpack', listScript(entries, undefined, methods), async (client) => {
      const list = client[methods[0]]('1', 'p', '/a.ts', entries.map((_, i) => i));
      assert.equal(list.length, entries.length);
      for (let i = 0; i < entries.length; i++) {
        assert.deepStrictEqual(list[i], client[methods[1]]('1', 'p', '/a.ts', i), `${methods[0]} element ${i}`);
      }
      if (entries === types) {
        assert.deepEqual(list.map((t) => t.id), ['86', '88', '88', '123456789012345', '1234567890123456', '007', '86', '0', '90', '92']);
        assert.equal(list[3].value, '18446744073709551615');
        assert.notEqual(list[0].typeParameters, list[1].typeParameters);
      }
      if (entries === long) assert.deepEqual(list[299], { ...list[0], id: '684', flags: 2050, value: 299, typeParameters: ['1', '2', '3', '4', '684'] });
    });
  }
});

// The builder of list results uses only what it took when the module loaded and defines every
// element and property it makes: JSON.parse, Array.from and number texts replaced, and setters
// for indices on Array.prototype and for keys on Object.prototype, change nothing.
test('msgpack: list results are the same whatever the globals have become', async () => {
  const long = Array.from({ length: 40 }, (_, i) => i).join(',');
  const entries = [
    `{"id":86,"flags":2048,"value":0,"typeParameters":[1,2,3,4,5,6],"texts":["a"],"elementFlags":[${long}]}`,
    '{"id":88,"flags":2048,"value":1,"typeParameters":[1,2,3,4,5,7],"texts":["b"]}',
  ];
  const s = new Script(listScript(entries));
  try {
    const program = `
      const fenro = require(${JSON.stringify(require.resolve('./load_module.js'))});
      const c = fenro.FenroApiClient.spawn({ executable: ${JSON.stringify(scriptedServer)}, cwd: ${JSON.stringify(os.tmpdir())}, mode: 'msgpack' });
      const plain = JSON.stringify(c.getTypesAtPositions('1', 'p', '/a.ts', [0, 1]));
      const stringify = JSON.stringify;
      let touched = 0;
      const trap = (key) => ({ configurable: true, get() { return undefined; }, set(v) { touched++; Object.defineProperty(this, key, { value: v, writable: true, enumerable: true, configurable: true }); } });
      for (const key of ['0', '1', '4', '5']) Object.defineProperty(Array.prototype, key, trap(key));
      for (const key of ['id', 'flags', 'texts']) Object.defineProperty(Object.prototype, key, trap(key));
      JSON.parse = () => { throw new Error('JSON.parse replaced'); };
      Array.from = () => { throw new Error('Array.from replaced'); };
      Number.prototype.toString = () => 'x';
      String.prototype.toString = () => 'x';
      const list = c.getTypesAtPositions('1', 'p', '/a.ts', [0, 1]);
      const hostile = stringify(list);
      const seen = touched;
      for (const key of ['0', '1', '4', '5']) delete Array.prototype[key];
      for (const key of ['id', 'flags', 'texts']) delete Object.prototype[key];
      console.log(stringify({ plain, hostile, seen }));
      c.close();`;
    const run = spawnSync(process.execPath, ['-e', program], {
      env: { ...process.env, FENRO_SCRIPT: s.path }, encoding: 'utf8', timeout: 30000,
    });
    assert.equal(run.status, 0, run.stderr);
    const { plain, hostile, seen } = JSON.parse(run.stdout.trim());
    assert.equal(hostile, plain);
    assert.equal(seen, 0);
    assert.equal(JSON.parse(plain)[1].typeParameters[5], '7');
    assert.equal(JSON.parse(plain)[0].elementFlags[39], 39);
  } finally {
    s.remove();
  }
});

// A list that fails to read fails as it did when read whole: the same text at the same place,
// whether the fault is in an element after repeats, in one like the elements before it but for
// a scalar, or between elements.
test('msgpack: a list that fails after repeated elements gives the error of the whole text', async () => {
  const a = '{"id":5,"flags":1}';
  const b = '{"id":6,"flags":2}';
  const cases = [
    [`[${a},${b},{"id":7,"flags":4294967296}]`, 'invalid value: integer `4294967296`, expected u32 at line 1 column 65'],
    [`[${a},${b},{"id":7,"flags":01}]`, 'invalid number at line 1 column 57'],
    [`[${a},${b},{"id":7,"flags":1.5}]`, 'invalid type: floating point `1.5`, expected u32 at line 1 column 58'],
    [`[${a},${b},{"id":-7,"flags":1}]`, 'invalid value: integer `-7`, expected a string or non-negative integer handle at line 1 column 47'],
    [`[${a},${b},{"id":7,"flags":2}`, 'EOF while parsing a list at line 1 column 57'],
    [`[${a},${b},{"id":7,"flags":2,"flags":3}]`, 'duplicate field `flags` at line 1 column 65'],
    [`[${a},${b},{"id":7,"flogs":2}]`, 'missing field `flags` at line 1 column 57'],
    [`[${a},${a},{"id":5,"flags":"x"}]`, 'invalid type: string "x", expected u32 at line 1 column 58'],
    [`[${a},${a},{"id":5,"id":5,"flags":1}]`, 'duplicate field `id` at line 1 column 52'],
    [`[${a},${a}] x`, 'trailing characters at line 1 column 41'],
    [`[${a},${a},]`, 'trailing comma at line 1 column 40'],
    [`[${a},${a}`, 'EOF while parsing a list at line 1 column 38'],
    [`[${a},${a}}]`, 'expected `,` or `]` at line 1 column 39'],
    [`[${a},${a.slice(0, -1)}`, 'EOF while parsing an object at line 1 column 37'],
  ];
  const script = { replies: { getTypesAtPositions: cases.map(([raw]) => ({ raw })) } };
  await withScript('msgpack', script, async (client) => {
    for (const [raw, message] of cases) {
      assert.throws(() => client.getTypesAtPositions('1', 'p', '/a.ts', [0, 1]), (e) => e.message === message, raw);
    }
  });
});

for (const mode of MODES) {
  describe(`scripted server over ${mode}`, () => {
    test('getTypeArguments sends nothing, not even the handshake, unless objectFlags has bit 4 or 32', async () => {
      const script = { replies: { getTypeArguments: [{ result: [{ id: 7, flags: 32 }] }] } };
      await withScript(mode, script, async (client, s) => {
        for (const flags of [[], [undefined], [null], [0], [1], [8], [16], [0x10000]]) {
          assert.deepEqual(client.getTypeArguments('1', 'p', '2', ...flags), []);
          assert.deepEqual(await client.getTypeArgumentsAsync('1', 'p', '2', ...flags), []);
        }
        assert.deepEqual(s.methods(), []);
        for (const flags of [4, 32, 0x24]) {
          assert.deepEqual(client.getTypeArguments('1', 'p', '2', flags).map((t) => t.id), ['7']);
          assert.deepEqual((await client.getTypeArgumentsAsync('1', 'p', '2', flags)).map((t) => t.id), ['7']);
        }
        assert.deepEqual(s.methods(), ['initialize', ...Array(6).fill('getTypeArguments')]);
        assert.deepEqual(s.requests()[1].params, { project: 'p', snapshot: 1, type: 2 });
      });
    });

    test('optional arguments: typeToString leaves absent keys out, getSymbolOfType picks its form', async () => {
      const script = { replies: { typeToString: [{ result: 'T' }], getSymbolOfType: [{ result: null }] } };
      await withScript(mode, script, async (client, s) => {
        assert.equal(client.typeToString('s', 'p', 't'), 'T');
        assert.equal(await client.typeToStringAsync('s', 'p', 't', undefined, 0), 'T');
        assert.equal(client.typeToString('s', 'p', 't', '1.2.3.f', -1), 'T');
        assert.equal(client.getSymbolOfType('s', 't'), null);
        assert.equal(await client.getSymbolOfTypeAsync('s', 't', null), null);
        assert.equal(client.getSymbolOfType('s', 't', ''), null);
        const params = s.requests().slice(1).map((r) => [r.method, r.params]);
        assert.deepEqual(params, [
          ['typeToString', { project: 'p', snapshot: 's', type: 't' }],
          ['typeToString', { flags: 0, project: 'p', snapshot: 's', type: 't' }],
          ['typeToString', { flags: -1, location: '1.2.3.f', project: 'p', snapshot: 's', type: 't' }],
          ['getSymbolOfType', { snapshot: 's', type: 't' }],
          ['getSymbolOfType', { snapshot: 's', type: 't' }],
          ['getSymbolOfType', { project: '', snapshot: 's', type: 't' }],
        ]);
      });
    });

    test('aliased and immediate aliased symbols are two server queries; exports of null are []', async () => {
      const script = { replies: { getExportsOfModule: [{ result: null }], getAliasedSymbol: [{ result: null }], getImmediateAliasedSymbol: [{ result: null }] } };
      await withScript(mode, script, async (client, s) => {
        assert.equal(await client.getAliasedSymbolAsync('s', 'p', 'x'), null);
        assert.equal(await client.getImmediateAliasedSymbolAsync('s', 'p', 'x'), null);
        assert.deepEqual(client.getExportsOfModule('s', 'p', 'x'), []);
        assert.deepEqual(await client.getExportsOfModuleAsync('s', 'p', 'x'), []);
        assert.deepEqual(s.methods().slice(1), ['getAliasedSymbol', 'getImmediateAliasedSymbol', 'getExportsOfModule', 'getExportsOfModule']);
      });
    });

    test('releaseHandle of unregistered handles sends "snapshot" only for plain unsigned decimals', async () => {
      await withScript(mode, { replies: { release: [{ result: true }] } }, async (client, s) => {
        const cases = [
          ['', false], ['42', true], ['0', true], ['007', false], ['+7', false], ['-1', false], [' 7', false],
          ['7a', false], ['18446744073709551615', true], ['18446744073709551616', false],
        ];
        for (const [handle] of cases) client.releaseHandle(handle);
        await client.releaseHandleAsync('17');
        const sent = s.requests().filter((r) => r.method === 'release').map((r) => r.params);
        assert.equal(sent.length, cases.length + 1);
        cases.forEach(([handle, numbered], i) => {
          assert.equal(sent[i].handle, handle);
          assert.equal('snapshot' in sent[i], numbered, JSON.stringify(handle));
        });
        assert.deepEqual(sent[1], { handle: '42', snapshot: 42 });
        assert.deepEqual(sent[2], { handle: '0', snapshot: 0 });
        assert.deepEqual(sent[cases.length], { handle: '17', snapshot: 17 });
      });
    });

    test('callBinary and callJson send null params when none are given; a null result is null, not an empty Buffer', async () => {
      const data = mode === 'jsonrpc' ? { result: { data: 'AAEC' } } : { raw: '\u0000\u0001\u0002' };
      const none = mode === 'jsonrpc' ? { result: null } : { raw: '' };
      const script = { replies: { getSourceFile: [data, none], getBaseTypes: [data] } };
      await withScript(mode, script, async (client, s) => {
        assert.deepEqual(client.callBinary('getSourceFile'), Buffer.from([0, 1, 2]));
        assert.equal(await client.callBinaryAsync('getSourceFile', null), null);
        assert.deepEqual(client.callBinary('getBaseTypes', { type: '3' }), Buffer.from([0, 1, 2]));
        assert.deepEqual(client.callJson('anything'), { echo: { method: 'anything', params: null } });
        assert.deepEqual(await client.callJsonAsync('anything', { a: [1] }), { echo: { method: 'anything', params: { a: [1] } } });
        assert.deepEqual(s.requests().slice(1).map((r) => r.params), [null, null, { type: 3 }, null, { a: [1] }]);
      });
    });

    test('the registry keeps the later of two snapshots with one handle and releases each once', async () => {
      const script = { replies: { updateSnapshot: [snapshotReply(5), snapshotReply(5), snapshotReply(6)], release: [{ result: true }] } };
      await withScript(mode, script, async (client, s) => {
        const first = client.updateSnapshot();
        const second = await client.updateSnapshotAsync(null);
        assert.equal(first.snapshot, '5');
        assert.deepEqual(first, second);
        // The displaced first snapshot goes to the background release.
        await eventually(() => s.methods().includes('release'), 'the background release');
        client.releaseHandle('5');   // the registered second one
        client.releaseHandle('5');   // no longer registered: a plain release
        client.updateSnapshot();     // 6, released by close
        client.close();
        const releases = s.requests().filter((r) => r.method === 'release').map((r) => r.params);
        assert.deepEqual(releases, [
          { handle: '5', snapshot: 5 }, { handle: '5', snapshot: 5 }, { handle: '5', snapshot: 5 }, { handle: '6', snapshot: 6 },
        ]);
      });
    });

    test('close stops at the first failed release, leaves the client open, and a second close closes it', async () => {
      const script = {
        replies: {
          updateSnapshot: [snapshotReply(1), snapshotReply(2), snapshotReply(3)],
          release: [{ result: true }, { error: { code: 1, message: 'release refused' } }, { result: true }],
        },
      };
      for (const close of [(c) => c.close(), (c) => c.closeAsync()]) {
        await withScript(mode, script, async (client, s) => {
          for (let i = 0; i < 3; i++) client.updateSnapshot();
          const failed = async () => close(client);
          await assert.rejects(failed, { code: 'GenericFailure', message: /release refused/ });
          // Still open; the failed and the unvisited snapshots are released in the background.
          assert.equal(client.callJson('ping').echo.method, 'ping');
          await eventually(() => new Set(s.requests().filter((r) => r.method === 'release').map((r) => r.params.handle)).size === 3, 'three released handles');
          const releases = s.requests().filter((r) => r.method === 'release').length;
          await close(client);
          assert.equal(s.requests().filter((r) => r.method === 'release').length, releases);
          assert.throws(() => client.callJson('ping'), { code: 'GenericFailure', message: /^process is closed/ });
        });
      }
    });

    test('a failing registered release throws, and the entry is gone', async () => {
      const script = { replies: { updateSnapshot: [snapshotReply(9)], release: [{ error: { code: 1, message: 'no' } }, { result: true }] } };
      await withScript(mode, script, async (client, s) => {
        client.updateSnapshot();
        await assert.rejects(client.releaseHandleAsync('9'), { code: 'GenericFailure', message: /no/ });
        await eventually(() => s.methods().filter((m) => m === 'release').length === 2, 'the background release');
        client.close();
        assert.equal(s.methods().filter((m) => m === 'release').length, 2);
      });
    });

    test('a request that times out rejects with the text the blocking form throws; the JavaScript thread runs meanwhile', async () => {
      // The timeout leaves room for the handshake with a server that starts slowly on a loaded machine.
      await withScript(mode, { replies: { slow: [{ hang: true }] } }, async (client) => {
        client.initialize();
        let ticks = 0;
        const timer = setInterval(() => ticks++, 10);
        const started = Date.now();
        const rejected = await client.callJsonAsync('slow').then(() => null, (err) => err);
        clearInterval(timer);
        assert.equal(rejected.code, 'GenericFailure');
        assert.match(rejected.message, /^timeout: .*`slow` timed out after 4\d\d\d ms$/);
        assert.ok(Date.now() - started < 15000);
        assert.ok(ticks > 5, `the event loop ran ${ticks} times`);
        if (mode === 'jsonrpc') {
          // Over JSON-RPC the connection survives a timeout; the blocking form says the same.
          assert.throws(() => client.callJson('slow'), { code: 'GenericFailure', message: rejected.message });
        }
      }, { requestTimeoutMs: 4000 });
    });

    if (mode === 'msgpack') {
      // A timeout kills the MessagePack server; from then on every call says so, naming the
      // request that timed out and after how long. Also when what was started is a launcher
      // whose own child, the server, lives on with the pipes and would answer the late reply.
      test('msgpack: after a timeout stopped the server, later calls say which request timed out', async () => {
        for (const executable of [scriptedServer, launcher]) {
          await withScript(mode, { replies: { slow: [{ delayMs: 3000, result: 'late' }] } }, async (client) => {
            const timedOut = await client.callJsonAsync('slow').then(() => null, (err) => err);
            const [, method] = /^timeout: msgpack request `(\w+)` timed out after 1500 ms$/.exec(timedOut.message) ?? [];
            assert.ok(method, timedOut.message);  // `slow`, or the handshake on a slow start
            const cause = `process is closed: msgpack stdin: API server was stopped after msgpack request \`${method}\` timed out after 1500 ms`;
            for (let i = 0; i < 2; i++) {
              assert.throws(() => client.callJson('ping'), { code: 'GenericFailure', message: cause }, executable);
            }
          }, { requestTimeoutMs: 1500, executable });
        }
      });
    }

    test('a server that dies mid-request rejects every pending promise at once with a clear error', async () => {
      await withScript(mode, { replies: { fatal: [{ die: true }], slow: [{ delayMs: 3000, result: 1 }] } }, async (client, s) => {
        client.initialize();
        const started = Date.now();
        const pending = [client.callJsonAsync('slow'), client.callJsonAsync('fatal'), client.callJsonAsync('slow'), client.getStringTypeAsync('1', 'p')];
        const outcomes = await Promise.allSettled(pending);
        assert.ok(Date.now() - started < 10000, 'well within the request timeout');
        for (const outcome of outcomes) {
          if (mode === 'msgpack' && outcome.status === 'fulfilled') continue;  // served before the death
          assert.equal(outcome.status, 'rejected');
          assert.equal(outcome.reason.code, 'GenericFailure');
          assert.ok(outcome.reason.message.length > 0);
        }
        // The MessagePack transport serves one request at a time in the order the worker pool
        // hands them over, so only the request that kills the server is sure to be pending.
        assert.equal(outcomes[1].status, 'rejected');
        if (mode === 'jsonrpc') assert.equal(outcomes.filter((o) => o.status === 'rejected').length, 4);
        assert.throws(() => client.callJson('ping'), { code: 'GenericFailure' });
      }, { requestTimeoutMs: 30000 });
    });

    // The request in flight and every later one say how the server ended; the code stays.
    test('a server that ends says how, to the request in flight and to every later one', async () => {
      const endings = [
        [{ die: true }, 'API server exited with status 3'],
        [{ kill: 'SIGKILL' }, 'API server was killed by signal 9'],
      ];
      for (const [reply, cause] of endings) {
        await withScript(mode, { replies: { fatal: [reply] } }, async (client) => {
          client.initialize();
          const inFlight = await client.callJsonAsync('fatal').then(() => null, (err) => err);
          assert.equal(inFlight.code, 'GenericFailure');
          assert.ok(inFlight.message.endsWith(`: ${cause}`), inFlight.message);
          for (const later of [() => client.callJson('ping'), () => client.getStringType('1', 'p')]) {
            assert.throws(later, (err) => err.code === 'GenericFailure' && err.message.endsWith(`: ${cause}`), cause);
          }
          await assert.rejects(client.callJsonAsync('ping'), (err) => err.message.endsWith(`: ${cause}`));
        }, { requestTimeoutMs: 30000 });
      }
    });

    // A server of another protocol version (the stable 7.1 answers "initialize" with
    // "caseSensitivity"): the first request says that the answer does not have the expected
    // shape, and which field it lacks.
    test('an answer of another shape names the missing field and says so', async () => {
      const script = { replies: { initialize: [{ result: { caseSensitivity: 1, currentDirectory: '/p' } }] } };
      await withScript(mode, script, async (client) => {
        const shape = /^missing field `useCaseSensitiveFileNames`( at line 1 column \d+)?: the server's answer to `initialize` does not have the expected shape$/;
        assert.throws(() => client.updateSnapshot({ openProject: '/p/tsconfig.json' }), (err) => err.code === 'GenericFailure' && shape.test(err.message));
        await assert.rejects(client.initializeAsync(), (err) => shape.test(err.message));
      });
    });

    // The server's stderr is this process's stderr: its complaint about a bad flag is seen
    // (Node marks its own descriptor 2 close-on-exec, which must not cut the server off).
    test('the server\'s stderr reaches the parent\'s stderr, and its exit status reaches the caller', () => {
      const s = new Script({ stderr: 'flag provided but not defined: -runExternalCode', exitAtStart: 2 });
      try {
        const program = `
          const fenro = require(${JSON.stringify(require.resolve('./load_module.js'))});
          const c = fenro.FenroApiClient.spawn({ executable: ${JSON.stringify(scriptedServer)}, mode: ${JSON.stringify(mode)} });
          for (let i = 0; i < 2; i++) {
            try { c.initialize(); } catch (e) { console.log(e.message); }
          }
          c.close();`;
        const run = spawnSync(process.execPath, ['-e', program], { env: { ...process.env, FENRO_SCRIPT: s.path }, encoding: 'utf8', timeout: 30000 });
        assert.equal(run.status, 0, run.stderr);
        assert.ok(run.stderr.includes('flag provided but not defined: -runExternalCode\n'), run.stderr);
        const messages = run.stdout.trim().split('\n');
        assert.equal(messages.length, 2);
        for (const message of messages) assert.match(message, /: API server exited with status 2$/);
      } finally {
        s.remove();
      }
    });
  });

  if (mode === 'jsonrpc') {
    // Over JSON-RPC a call of one request holds no worker-pool thread while it waits: with a
    // pool of one thread, eight slow calls still overlap, and their promises keep the process
    // alive until they settle (then it ends by itself).
    test('jsonrpc: "Async" calls of one request overlap beyond the worker pool and keep the process alive', async () => {
      const s = new Script({ replies: { slow: [{ delayMs: 600, result: 'late' }], getTypeAtPosition: [{ delayMs: 600, result: { id: 7, flags: 1 } }] } });
      try {
        const program = `
          const fenro = require(${JSON.stringify(require.resolve('./load_module.js'))});
          const c = fenro.FenroApiClient.spawn({ executable: ${JSON.stringify(scriptedServer)}, cwd: ${JSON.stringify(os.tmpdir())}, mode: 'jsonrpc' });
          c.initialize();
          const started = Date.now();
          const calls = [];
          for (let i = 0; i < 8; i++) calls.push(c.callJsonAsync('slow'), c.getTypeAtPositionAsync('1', 'p', '/a.ts', i));
          Promise.allSettled(calls).then((outcomes) => {
            console.log(JSON.stringify({ ms: Date.now() - started, outcomes: outcomes.map((o) => o.value ?? o.reason.message) }));
            c.close();
          });`;
        const run = spawnSync(process.execPath, ['-e', program], {
          env: { ...process.env, FENRO_SCRIPT: s.path, UV_THREADPOOL_SIZE: '1' }, encoding: 'utf8', timeout: 30000,
        });
        assert.equal(run.status, 0, run.stderr);
        const { ms, outcomes } = JSON.parse(run.stdout);
        assert.equal(outcomes.length, 16);
        for (let i = 0; i < 8; i++) {
          assert.equal(outcomes[2 * i], 'late');
          assert.deepEqual(outcomes[2 * i + 1], { elementFlags: [], flags: 1, id: '7', localTypeParameters: [], outerTypeParameters: [], texts: [], typeParameters: [] });
        }
        assert.ok(ms < 8 * 600, `eight calls of 600 ms took ${ms} ms, one after another`);
      } finally {
        s.remove();
      }
    });

    // The event loop of the thread that started the calls reads their replies: a worker thread
    // that ends with calls in flight, by process.exit or stopped from outside, ends cleanly.
    test('jsonrpc: a worker thread that ends with "Async" calls in flight ends cleanly', () => {
      const s = new Script({ replies: { slow: [{ delayMs: 60000, result: 'late' }] } });
      try {
        const program = `
          const { Worker, isMainThread, parentPort, workerData } = require('node:worker_threads');
          if (isMainThread) {
            for (const ending of ['exit', 'terminate']) {
              const w = new Worker(__filename, { workerData: ending });
              w.on('message', () => w.terminate());
              w.on('exit', (code) => console.log(ending, code));
            }
          } else {
            const fenro = require(${JSON.stringify(require.resolve('./load_module.js'))});
            const c = fenro.FenroApiClient.spawn({ executable: ${JSON.stringify(scriptedServer)}, cwd: ${JSON.stringify(os.tmpdir())}, mode: 'jsonrpc' });
            c.initializeAsync().then(() => {
              for (let i = 0; i < 8; i++) c.callJsonAsync('slow').catch(() => {});
              if (workerData === 'exit') process.exit(3);
              parentPort.postMessage('started');
            });
          }`;
        const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'fenro-js-worker-'));
        const file = path.join(dir, 'main.js');
        fs.writeFileSync(file, program);
        try {
          const run = spawnSync(process.execPath, [file], { env: { ...process.env, FENRO_SCRIPT: s.path }, encoding: 'utf8', timeout: 30000 });
          assert.equal(run.status, 0, run.stderr);
          assert.deepEqual(run.stdout.trim().split('\n').sort(), ['exit 3', 'terminate 1']);
        } finally {
          fs.rmSync(dir, { recursive: true, force: true });
        }
      } finally {
        s.remove();
      }
    });
  }

  test(`${mode}: no child outlives close, nor the process that never closed its client, nor one killed`, async () => {
    const marker = fs.mkdtempSync(path.join(os.tmpdir(), 'fenro-js-orphans-'));
    const s = new Script({ onStdinEnd: 'ignore' });
    try {
      const client = FenroApiClient.spawn(s.options(mode, { cwd: marker, shutdownTimeoutMs: 200 }));
      client.initialize();
      assert.equal(processesWith(marker).length, 1);
      client.close();
      assert.deepEqual(processesWith(marker), []);
      // A launcher that runs the server as its own child on the same pipes (as the npm wrapper
      // does where Node cannot replace its process): the server goes with it, also after a
      // request timed out, and not only when it would end at the end of its input.
      const late = new Script({ onStdinEnd: 'ignore', replies: { slow: [{ hang: true }] } });
      try {
        for (const timeOut of [false, true]) {
          const launched = FenroApiClient.spawn(late.options(mode, { executable: launcher, cwd: marker, shutdownTimeoutMs: 200, requestTimeoutMs: 3000 }));
          launched.initialize();
          assert.equal(processesWith(marker).length, 2);  // the launcher and its server
          if (timeOut) {
            assert.throws(() => launched.callJson('slow'), /timed out/);
            if (mode === 'msgpack') await eventually(() => processesWith(marker).length === 0, 'the launched server to end with its timeout', 5000);
          }
          launched.close();
          await eventually(() => processesWith(marker).length === 0, 'the launched server to end', 5000);
        }
      } finally {
        late.remove();
      }

      const program = `
        const fenro = require(${JSON.stringify(require.resolve('./load_module.js'))});
        const c = fenro.FenroApiClient.spawn({ executable: ${JSON.stringify(scriptedServer)}, cwd: ${JSON.stringify(marker)}, mode: ${JSON.stringify(mode)} });
        c.initialize();
        c.initializeAsync().then(() => {});`;
      // Ending by itself, and by process.exit(), which runs no finalisers.
      for (const ending of ['', 'process.exit(0);']) {
        const run = spawnSync(process.execPath, ['-e', program + ending], { env: { ...process.env, FENRO_SCRIPT: s.path }, encoding: 'utf8', timeout: 20000 });
        assert.equal(run.status, 0, run.stderr);
        await eventually(() => processesWith(marker).length === 0, `the orphan to end (${ending || 'natural exit'})`, 5000);
      }
      // Killed outright, nothing of it runs: the servers follow it all the same, the one that
      // spawn started on the JavaScript thread and the one spawnAsync started from the pool.
      const killed = `${program}
        fenro.FenroApiClient.spawnAsync({ executable: ${JSON.stringify(scriptedServer)}, cwd: ${JSON.stringify(marker)}, mode: ${JSON.stringify(mode)} })
          .then((d) => d.initializeAsync()).then(() => { console.log('ready'); setInterval(() => {}, 1000); });`;
      const victim = spawn(process.execPath, ['-e', killed], { env: { ...process.env, FENRO_SCRIPT: s.path }, stdio: ['ignore', 'pipe', 'inherit'] });
      try {
        await new Promise((resolve, reject) => {
          victim.stdout.on('data', (d) => d.toString().includes('ready') && resolve());
          victim.on('exit', (code) => reject(new Error(`exited with ${code} before it was ready`)));
        });
        const servers = () => processesWith(marker).filter((pid) => pid !== victim.pid);  // its -e names the marker too
        assert.equal(servers().length, 2);
        victim.kill('SIGKILL');
        await eventually(() => servers().length === 0, 'the servers of a killed process to end', 5000);
      } finally {
        victim.kill('SIGKILL');
      }
    } finally {
      s.remove();
      fs.rmSync(marker, { recursive: true, force: true });
    }
  });
}

test('the executable is named as on a command line: a bare name is found on PATH, a path with "/" is used as given', async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'fenro-js-path-'));
  fs.mkdirSync(path.join(dir, 'bin'));
  fs.symlinkSync(scriptedServer, path.join(dir, 'bin', 'fenro-scripted-server'));
  const s = new Script();
  const savedPath = process.env.PATH;
  const spawns = [
    (o) => FenroApiClient.spawn(o),
    (o) => FenroApiClient.spawnAsync(o),
    (o) => fenro.spawnFenroApiClientAsync(o),
  ];
  try {
    process.env.PATH = `${path.join(dir, 'bin')}:${savedPath}`;
    for (const mode of MODES) {
      for (const spawn of spawns) {
        const client = await spawn(s.options(mode, { executable: 'fenro-scripted-server' }));
        assert.equal(client.initialize().useCaseSensitiveFileNames, true);
        client.close();
        // Relative to the working directory the server is started in, not to this process's.
        const relative = await spawn(s.options(mode, { executable: './bin/fenro-scripted-server', cwd: dir }));
        assert.equal(relative.initialize().currentDirectory, fs.realpathSync(dir));
        relative.close();
      }
      const missing = s.options(mode, { executable: 'fenro-no-such-server' });
      const notFound = 'cannot start fenro-no-such-server: No such file or directory (os error 2), searched on PATH';
      assert.throws(() => FenroApiClient.spawn(missing), { code: 'GenericFailure', message: notFound });
      await assert.rejects(FenroApiClient.spawnAsync(missing), { code: 'GenericFailure', message: notFound });
    }
    // "bin/..." has a "/": it is not looked up on PATH even though PATH has the directory.
    const nested = s.options('msgpack', { executable: 'bin/fenro-scripted-server', cwd: os.tmpdir() });
    assert.throws(() => FenroApiClient.spawn(nested), { message: /^cannot start bin\/fenro-scripted-server: No such file/ });
  } finally {
    process.env.PATH = savedPath;
    s.remove();
    fs.rmSync(dir, { recursive: true, force: true });
  }
  // With PATH unset the name is looked for in the system's default path only.
  const env = { ...process.env };
  delete env.PATH;
  const program = `
    const fenro = require(${JSON.stringify(require.resolve('./load_module.js'))});
    try { fenro.FenroApiClient.spawn({ executable: 'fenro-scripted-server' }); } catch (e) { console.log(e.message); }`;
  const run = spawnSync(process.execPath, ['-e', program], { env, encoding: 'utf8', timeout: 20000 });
  assert.equal(run.status, 0, run.stderr);
  assert.equal(run.stdout.trim(),
    'cannot start fenro-scripted-server: No such file or directory (os error 2), searched the default path (PATH is not set)');
});
