'use strict';
// A Worker terminated while its "Async" calls are in flight, in both transports (over JSON-RPC
// the first calls run on the worker pool, since they carry the handshake): the process lives
// on, terminate() resolves promptly, the servers of the Worker's clients are gone, and the main
// thread's own calls still work.
const test = require('node:test');
const assert = require('node:assert/strict');
const { MODES } = require('./api_servers.js');
const { runEnding } = require('./ending_worker.js');

const CASES = [
  {
    name: 'a call whose reply takes 2 s, terminated after 1 s',
    replies: { echo: [{ delayMs: 2000, result: 1 }] },
    calls: 1,
    terminateAfterMs: 1000,
    runs: 1,
    lingerMs: 1500,
  },
  { name: '200 calls to an immediate server, terminated after 300 ms, 10 times', replies: {}, calls: 200, terminateAfterMs: 300, runs: 10 },
];

for (const mode of MODES) {
  for (const c of CASES) {
    test(`${mode}: ${c.name}`, () => {
      const seen = runEnding('calls', { mode, ...c });
      for (const run of seen.runs) {
        assert.ok(run.terminateMs < 1000, `terminate() took ${run.terminateMs} ms`);
        assert.deepEqual(run.serversLeft, []);
      }
      assert.deepEqual(seen.mainThread, { echo: { method: 'echo', params: ['main'] } });
    });
  }
}
