'use strict';
// The servers the client tests talk to: the real API server, started directly, on the fixture
// project, and the scripted stand-in whose replies and request log a test controls.
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const root = path.join(__dirname, '..', '..', '..', '..');
const realServer = path.join(root, 'node_modules', '@typescript', 'native-preview-linux-x64', 'lib', 'tsgo');
const scriptedServer = path.join(root, 'tests', 'fixtures', 'scripted_api_server.js');
const projectDir = path.join(root, 'tests', 'fixtures', 'ts-project');
const tsconfig = path.join(projectDir, 'tsconfig.json');
const fileA = path.join(projectDir, 'src', 'a.ts');
const fileB = path.join(projectDir, 'src', 'b.ts');
// The project of the composed queries: classes, generics, overloads, default type parameters,
// and text beyond ASCII before its declarations.
const composedDir = path.join(root, 'tests', 'fixtures', 'composed-project');
const composedTsconfig = path.join(composedDir, 'tsconfig.json');
const shapesFile = path.join(composedDir, 'src', 'shapes.ts');
const MODES = ['msgpack', 'jsonrpc'];

// The UTF-16 offset of the first `needle` in a fixture file, plus `shift`.
function offsetOf(file, needle, shift = 0) {
  const at = fs.readFileSync(file, 'utf8').indexOf(needle);
  if (at < 0) throw new Error(`${needle} not in ${file}`);
  return at + shift;
}

// A scripted stand-in server. The server reads its script from FENRO_SCRIPT, which the child
// inherits; a test sets it just before spawning (the tests of a file run one at a time).
let counter = 0;
class Script {
  constructor(script = {}) {
    const base = path.join(os.tmpdir(), `fenro-js-script-${process.pid}-${++counter}`);
    this.path = `${base}.json`;
    this.logPath = `${base}.log`;
    fs.rmSync(this.logPath, { force: true });
    fs.writeFileSync(this.path, JSON.stringify({ ...script, log: this.logPath }));
  }
  options(mode, extra = {}) {
    process.env.FENRO_SCRIPT = this.path;
    return { executable: scriptedServer, cwd: projectDir, mode, requestTimeoutMs: 10000, ...extra };
  }
  // The logged requests ({method, params}), in arrival order.
  requests() {
    if (!fs.existsSync(this.logPath)) return [];
    return fs
      .readFileSync(this.logPath, 'utf8')
      .split('\n')
      .filter(Boolean)
      .map((line) => JSON.parse(line))
      .filter((entry) => entry.method !== undefined);
  }
  methods() {
    return this.requests().map((r) => r.method);
  }
  remove() {
    fs.rmSync(this.path, { force: true });
    fs.rmSync(this.logPath, { force: true });
  }
}

function realOptions(mode, extra = {}) {
  return { executable: realServer, cwd: projectDir, mode, requestTimeoutMs: 20000, ...extra };
}

// The pids of live processes whose command line holds `marker` (a unique directory name).
function processesWith(marker) {
  const found = [];
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const cmdline = fs.readFileSync(`/proc/${entry}/cmdline`, 'utf8');
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const state = stat.slice(stat.lastIndexOf(')') + 2, stat.lastIndexOf(')') + 3);
      if (cmdline.includes(marker) && state !== 'Z') found.push(Number(entry));
    } catch {
      // gone meanwhile
    }
  }
  return found;
}

// Runs a client method in both forms and checks that they agree; returns the blocking answer.
async function both(client, name, ...args) {
  const blocking = client[name](...args);
  const promise = client[`${name}Async`](...args);
  assert.ok(promise instanceof Promise, name);
  assert.deepEqual(await promise, blocking, name);
  return blocking;
}

module.exports = {
  MODES,
  Script,
  both,
  composedDir,
  composedTsconfig,
  fileA,
  fileB,
  offsetOf,
  processesWith,
  projectDir,
  realOptions,
  realServer,
  scriptedServer,
  shapesFile,
  tsconfig,
};
