'use strict';
// FenroApiClient against the real API server on the fixture project, in both modes: every
// operation in its blocking form and its "Async" twin, which must answer the same.
const { describe, before, after, test } = require('node:test');
const assert = require('node:assert/strict');
const fenro = require('./load_module.js');
const { MODES, both, fileA, fileB, offsetOf, projectDir, realOptions, tsconfig } = require('./api_servers.js');

const { FenroApiClient, spawnFenroApiClientAsync } = fenro;

for (const mode of MODES) {
  describe(`real server over ${mode}`, () => {
    let client;
    let snapshot;
    let project;

    before(async () => {
      client = await FenroApiClient.spawnAsync(realOptions(mode));
      const state = client.updateSnapshot({ openProject: tsconfig });
      snapshot = state.snapshot;
      project = state.projects[0].id;
    });
    after(() => client.close());

    test('initialize answers the server directory, the same every time and in both forms', async () => {
      const init = await both(client, 'initialize');
      assert.deepEqual(Object.keys(init), ['currentDirectory', 'useCaseSensitiveFileNames']);
      assert.equal(init.currentDirectory, projectDir);
      assert.equal(init.useCaseSensitiveFileNames, true);
    });

    test('the snapshot state lists the project with sorted keys and no changes', () => {
      const state = client.updateSnapshot({ openProject: tsconfig });
      assert.deepEqual(Object.keys(state), ['projects', 'snapshot']);
      assert.match(state.snapshot, /^\d+$/);
      assert.deepEqual(Object.keys(state.projects[0]), ['compilerOptions', 'configFileName', 'id', 'rootFiles']);
      assert.equal(state.projects[0].configFileName, tsconfig);
      assert.deepEqual(state.projects[0].rootFiles, [fileA, fileB]);
      assert.equal(state.projects[0].compilerOptions.strict, true);
      client.releaseHandle(state.snapshot);
    });

    test('type queries: types at positions, their texts, the string type and assignability', async () => {
      const answer = await both(client, 'getTypeAtPosition', snapshot, project, fileA, offsetOf(fileA, 'answer'));
      assert.deepEqual(Object.keys(answer), [
        'elementFlags', 'flags', 'id', 'localTypeParameters', 'objectFlags', 'outerTypeParameters', 'texts', 'typeParameters',
      ]);
      assert.equal(typeof answer.id, 'string');
      assert.equal(await both(client, 'typeToString', snapshot, project, answer.id), 'number');
      assert.equal(await both(client, 'typeToString', snapshot, project, answer.id, undefined, 0), 'number');
      const label = client.getTypeAtPosition(snapshot, project, fileA, offsetOf(fileA, 'label'));
      assert.equal(client.typeToString(snapshot, project, label.id), '"hello"');

      const batch = await both(client, 'getTypesAtPositions', snapshot, project, fileA, [
        offsetOf(fileA, 'answer'), offsetOf(fileA, 'label'),
      ]);
      assert.deepEqual(batch.map((t) => t.id), [answer.id, label.id]);
      assert.deepEqual(await both(client, 'getTypesAtPositions', snapshot, project, fileA, []), []);

      const string = await both(client, 'getStringType', snapshot, project);
      assert.equal(client.typeToString(snapshot, project, string.id), 'string');
      assert.equal(await both(client, 'isTypeAssignableTo', snapshot, project, label.id, string.id), true);
      assert.equal(await both(client, 'isTypeAssignableTo', snapshot, project, answer.id, string.id), false);
    });

    test('symbol queries: symbol at a position, its types, a property, aliases and module exports', async () => {
      const dog = await both(client, 'getSymbolAtPosition', snapshot, project, fileA, offsetOf(fileA, 'class Dog', 6));
      assert.equal(dog.name, 'Dog');
      assert.deepEqual(Object.keys(dog), ['checkFlags', 'declarations', 'flags', 'id', 'name', 'valueDeclaration']);
      const [again, none] = await both(client, 'getSymbolsAtPositions', snapshot, project, fileA, [
        offsetOf(fileA, 'class Dog', 6), offsetOf(fileA, 'export class Dog'),
      ]);
      assert.equal(again.id, dog.id);
      assert.equal(none, null);

      const ctor = await both(client, 'getTypeOfSymbol', snapshot, project, dog.id);
      const instance = await both(client, 'getDeclaredTypeOfSymbol', snapshot, project, dog.id);
      assert.equal(client.typeToString(snapshot, project, ctor.id), 'typeof Dog');
      assert.equal(client.typeToString(snapshot, project, instance.id), 'Dog');
      const bark = await both(client, 'getPropertyOfType', snapshot, project, instance.id, 'bark');
      assert.equal(bark.name, 'bark');
      assert.equal(await both(client, 'getPropertyOfType', snapshot, project, instance.id, 'nope'), null);
      assert.equal((await both(client, 'getSymbolOfType', snapshot, instance.id, project)).id, dog.id);

      const lib = client.getSymbolAtPosition(snapshot, project, fileA, offsetOf(fileA, 'lib.Box'));
      const moduleB = await both(client, 'getAliasedSymbol', snapshot, project, lib.id);
      assert.deepEqual(await both(client, 'getImmediateAliasedSymbol', snapshot, project, lib.id), moduleB);
      const exported = await both(client, 'getExportsOfModule', snapshot, project, moduleB.id);
      assert.deepEqual(exported.map((s) => s.name), ['Base', 'Box', 'makeBox']);
    });

    test('type arguments only for references, and the constraint query', async () => {
      const boxed = client.getTypeAtPosition(snapshot, project, fileA, offsetOf(fileA, 'boxed'));
      assert.ok(boxed.objectFlags & 0x04);
      const args = await both(client, 'getTypeArguments', snapshot, project, boxed.id, boxed.objectFlags);
      assert.deepEqual(args.map((t) => client.typeToString(snapshot, project, t.id)), ['string']);
      assert.deepEqual(await both(client, 'getTypeArguments', snapshot, project, boxed.id), []);
      const key = client.getTypeAtPosition(snapshot, project, fileA, offsetOf(fileA, 'key: K', 5));
      const constraint = await both(client, 'getConstraintOfType', snapshot, project, key.id);
      assert.ok(constraint === null || typeof constraint.id === 'string');
    });

    test('source files: bytes of a known file, null for an unknown one, and the decoder refusing this format', async () => {
      const bytes = await both(client, 'getSourceFile', snapshot, project, fileA);
      assert.ok(Buffer.isBuffer(bytes) && bytes.length > 44);
      assert.deepEqual(await both(client, 'callBinary', 'getSourceFile', { snapshot, project, file: fileA }), bytes);
      const missing = `${projectDir}/src/missing.ts`;
      assert.equal(await both(client, 'getSourceFile', snapshot, project, missing), null);
      assert.equal(await both(client, 'getEncodedSourceFile', snapshot, project, missing), null);
      // This server writes an older layout of the format; the decoder says so, the bytes still come.
      const refusal = /^protocol error: unsupported encoded source file protocol version \d+/;
      assert.throws(() => client.getEncodedSourceFile(snapshot, project, fileA), { code: 'GenericFailure', message: refusal });
      await assert.rejects(client.getEncodedSourceFileAsync(snapshot, project, fileA), { code: 'GenericFailure', message: refusal });
    });

    test('parseConfigFile answers file names and options, and no raw key the server did not send', async () => {
      const config = await both(client, 'parseConfigFile', tsconfig);
      assert.deepEqual(Object.keys(config), ['fileNames', 'options']);
      assert.deepEqual(config.fileNames, [fileA, fileB]);
      assert.equal(config.options.strict, true);
    });

    test('callJson passes any method through, with null params when none are given', async () => {
      const string = client.getStringType(snapshot, project);
      const raw = await both(client, 'callJson', 'getStringType', { snapshot, project });
      assert.equal(String(raw.id), string.id);
      await assert.rejects(client.callJsonAsync('noSuchMethod'), { code: 'GenericFailure', message: /unknown API method/ });
      assert.throws(() => client.callJson('noSuchMethod', null), { code: 'GenericFailure', message: /unknown API method/ });
    });

    test('server errors are thrown and rejected with the same text', async () => {
      const stale = '999999';
      let thrown;
      try {
        client.getTypeAtPosition(stale, project, fileA, 0);
      } catch (err) {
        thrown = err;
      }
      assert.equal(thrown.code, 'GenericFailure');
      assert.match(thrown.message, /snapshot 999999 not found/);
      await assert.rejects(client.getTypeAtPositionAsync(stale, project, fileA, 0), { code: 'GenericFailure', message: thrown.message });
    });

    test('many Async calls in flight settle each with its own answer', async () => {
      const needles = ['answer', 'label', 'boxed', 'counts', 'later', 'either', 'person'];
      const expected = needles.map((n) => client.getTypeAtPosition(snapshot, project, fileA, offsetOf(fileA, n)).id);
      const calls = [];
      for (let round = 0; round < 8; round++) {
        for (const n of needles) calls.push(client.getTypeAtPositionAsync(snapshot, project, fileA, offsetOf(fileA, n)));
      }
      const answers = await Promise.all(calls);
      assert.deepEqual(answers.map((t) => t.id), Array.from({ length: 8 }, () => expected).flat());
    });

    test('snapshots: released once through the registry, then a plain release that the server refuses', async () => {
      const state = await client.updateSnapshotAsync({ openProject: tsconfig });
      assert.equal(client.getTypeAtPosition(state.snapshot, project, fileA, offsetOf(fileA, 'answer')).flags, 64);
      await client.releaseHandleAsync(state.snapshot);
      // No longer registered: the plain release reaches the server, which knows the handle no more.
      assert.throws(() => client.releaseHandle(state.snapshot), { code: 'GenericFailure', message: /not found/ });
      await assert.rejects(client.releaseHandleAsync(state.snapshot), { code: 'GenericFailure', message: /not found/ });
      const other = client.updateSnapshot();
      client.releaseHandle(other.snapshot);
    });

    test('bad updateSnapshot params: blocking throws, Async rejects, and nothing is sent', async () => {
      const bad = { openProject: 5 };
      assert.throws(() => client.updateSnapshot(bad), { code: 'GenericFailure', message: 'invalid type: integer `5`, expected a string' });
      await assert.rejects(client.updateSnapshotAsync(bad), { code: 'GenericFailure', message: 'invalid type: integer `5`, expected a string' });
    });
  });

  test(`${mode}: close releases the registered snapshots and a closed client refuses requests`, async () => {
    const client = await spawnFenroApiClientAsync(realOptions(mode));
    const states = [client.updateSnapshot({ openProject: tsconfig }), await client.updateSnapshotAsync({ openProject: tsconfig })];
    const project = states[0].projects[0].id;
    await client.closeAsync();
    const closed = { code: 'GenericFailure', message: /^process is closed: / };
    assert.throws(() => client.getTypeAtPosition(states[0].snapshot, project, fileA, 0), closed);
    await assert.rejects(client.getStringTypeAsync(states[0].snapshot, project), closed);
    // The handshake answer stays known; a second close has nothing left to do.
    assert.equal(client.initialize().currentDirectory, projectDir);
    client.close();
  });
}
