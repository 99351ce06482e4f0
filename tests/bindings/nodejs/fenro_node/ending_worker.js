'use strict';
// Workers that end while they use the module, each scenario run in a child process of its own,
// so that an abort cannot take the test runner down. The child prints what it saw as one JSON
// line; runEnding(scenario, options) starts it and returns that.
//
//   calls: a Worker spawns a client on the scripted server and keeps `calls` "Async" calls in
//          flight; `terminateAfterMs` later the main thread terminates it. `runs` times, then the main
//          thread makes a call of its own. Per run: how long terminate() took and the servers
//          left running.
//   load:  `workers` Workers require the module, each terminated 0 to 9 ms after it comes
//          online; then the main thread loads the module itself.
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { setTimeout: sleep } = require('node:timers/promises');
const { Worker, isMainThread, parentPort, workerData } = require('node:worker_threads');

function runEnding(scenario, options) {
  const r = spawnSync(process.execPath, [__filename, scenario, JSON.stringify(options)], {
    encoding: 'utf8',
    timeout: 120000,
  });
  assert.equal(r.signal, null, `the child process ended by ${r.signal}: ${r.stderr}`);
  assert.equal(r.status, 0, r.stderr);
  return JSON.parse(r.stdout.trim().split('\n').pop());
}

async function calls({ mode, replies, calls: count, terminateAfterMs, runs, lingerMs = 0 }) {
  const { Script, processesWith } = require('./api_servers.js');
  // The servers' command lines name this directory, which finds the ones left behind.
  const marker = fs.mkdtempSync(path.join(os.tmpdir(), 'fenro-ending-'));
  const seen = [];
  for (let run = 0; run < runs; run++) {
    const script = new Script({ replies });
    const options = script.options(mode, { cwd: marker, requestTimeoutMs: 30000 });
    const worker = new Worker(__filename, { workerData: { options, calls: count } });
    worker.on('error', () => {});
    await new Promise((resolve) => worker.once('message', resolve));
    await sleep(terminateAfterMs);
    const start = performance.now();
    await worker.terminate();
    seen.push({ terminateMs: Math.round(performance.now() - start), serversLeft: processesWith(marker) });
    script.remove();
  }
  // Past the moment the replies would have come.
  await sleep(lingerMs);
  const fenro = require('./load_module.js');
  const script = new Script();
  const client = fenro.FenroApiClient.spawn(script.options(mode, { cwd: marker }));
  const mainThread = client.callJson('echo', ['main']);
  client.close();
  script.remove();
  fs.rmSync(marker, { recursive: true, force: true });
  return { runs: seen, mainThread };
}

async function load({ workers }) {
  await Promise.all(
    Array.from({ length: workers }, (_, i) => {
      const worker = new Worker(__filename, { workerData: { load: true } });
      worker.on('error', () => {});
      return new Promise((resolve) => worker.once('online', () => setTimeout(() => worker.terminate().then(resolve), i % 10)));
    }),
  );
  return { version: require('./load_module.js').version() };
}

if (!isMainThread) {
  const fenro = require('./load_module.js');
  if (!workerData.load) {
    const client = fenro.FenroApiClient.spawn(workerData.options);
    // Each call that settles is followed by another, so that `calls` are in flight whenever
    // the Worker is terminated.
    const call = (i) => client.callJsonAsync('echo', [i]).then(() => call(i + workerData.calls), () => {});
    for (let i = 0; i < workerData.calls; i++) call(i);
    parentPort.postMessage('started');
  }
} else if (require.main === module) {
  const [scenario, options] = process.argv.slice(2);
  ({ calls, load })[scenario](JSON.parse(options)).then((seen) => console.log(JSON.stringify(seen)));
}

module.exports = { runEnding };
