'use strict';
// A soak of FenroApiClient against the real API server, in each mode in turn (or the modes named
// on the command line). Needs `npm run build`. Not a test: it prints figures, and its exit code
// is 1 when one is out of bounds (a call lost, memory grown by more than a tenth, a descriptor,
// thread or child process left).
//
//   node bench/api_client_soak.js [msgpack|jsonrpc ...] [--calls N] [--cycles N] [--seed N]
//   FENRO_NODE_MODULE=path: another build of the module
//
// For each mode:
// 1. Reference. One client on tests/fixtures/composed-project answers every call of the soak's
//    repertoire once, blocking, with nothing else in flight: the reference table.
// 2. Mixed calls (`--calls`, 100,000): 64 workers draw calls from the repertoire at random, each
//    blocking (one in four) or "Async" (so up to 64 in flight, and the blocking ones made while
//    others are in flight): types, symbols and texts at every position, getTypesAtPositions and
//    getSymbolsAtPositions batches, isTypeAssignableTo, getPropertyOfType, callJson of
//    pass-through methods (getTypeOfSymbol, getStringType) and of composed ones (getBaseTypes,
//    getCallSignatureFacts, getSignaturesOfType), getTypeAtSourceRange; and snapshots opened
//    (three kinds of updateSnapshot) and released throughout, up to three alive at a time, each
//    released once nothing is in flight on it. The first tenth is the warm-up.
// 3. Spawn/close cycles (`--cycles`, 500): five shapes, from a client closed before its first
//    request to one closed while sixteen "Async" calls are in flight.
//
// Each result is compared with the reference of the same call. Handles differ from snapshot to
// snapshot, so the comparison is of what does not depend on them: every field that holds a
// handle shows only whether it is there (and how many), and objectFlags is left out (the server
// fills some of its bits lazily). Within one snapshot the same call must also give the very same
// handles every time. A call is lost when its promise never settles (nothing settled for a
// minute), when it fails where its reference did not, or when its result differs from the
// reference.
//
// Printed per mode: calls lost, calls per second, resident memory after the warm-up, after the
// mixed calls and at the end (growth from the warm-up), open descriptors and threads before the
// first spawn and after the last close, child processes left.
const fs = require('node:fs');
const path = require('node:path');
const v8 = require('node:v8');
const vm = require('node:vm');

const root = path.join(__dirname, '..');
const { FenroApiClient } = require(process.env.FENRO_NODE_MODULE || path.join(root, 'build', 'fenro.node'));
const server = path.join(root, 'node_modules', '@typescript', 'native-preview-linux-x64', 'lib', 'tsgo');
const projectDir = path.join(root, 'tests', 'fixtures', 'composed-project');
const tsconfig = path.join(projectDir, 'tsconfig.json');
const file = path.join(projectDir, 'src', 'shapes.ts');
const text = fs.readFileSync(file, 'utf8');

// Node opens a descriptor for its stderr stream when that is first used (a pipe's takes one
// more): both streams are made before anything is counted.
void process.stdout;
void process.stderr;

v8.setFlagsFromString('--expose-gc');
const gc = vm.runInNewContext('gc');

// ---- Command line ----

function readArgs(argv) {
  const out = { modes: [], calls: 100000, cycles: 500, seed: 19 };
  for (let i = 0; i < argv.length; i++) {
    const a = argv[i];
    if (a === '--calls') out.calls = Number(argv[++i]);
    else if (a === '--cycles') out.cycles = Number(argv[++i]);
    else if (a === '--seed') out.seed = Number(argv[++i]);
    else if (a === 'msgpack' || a === 'jsonrpc') out.modes.push(a);
    else throw new Error(`unknown argument ${a}`);
  }
  if (out.modes.length === 0) out.modes = ['msgpack', 'jsonrpc'];
  return out;
}
const args = readArgs(process.argv.slice(2));

const WORKERS = 64;           // calls in flight at most
const BLOCKING = 0.25;        // share of blocking calls
const ROTATE_EVERY = 400;     // calls between two new snapshots
const LIVE_SNAPSHOTS = 3;
const STALL_MS = 60000;       // nothing settled for this long: the calls in flight are lost
const FORK_THREAD = 'fenro-spawner';

// ---- The process: memory, descriptors, threads, children ----

function status() {
  const fields = {};
  for (const line of fs.readFileSync('/proc/self/status', 'utf8').split('\n')) {
    const m = /^(\w+):\s+(\d+)/.exec(line);
    if (m) fields[m[1]] = Number(m[2]);
  }
  return fields;
}
const rssKb = () => status().VmRSS;
const threadCount = () => status().Threads;
function threadNames() {
  const names = {};
  for (const t of fs.readdirSync('/proc/self/task')) {
    try {
      const name = fs.readFileSync(`/proc/self/task/${t}/comm`, 'utf8').trim();
      names[name] = (names[name] || 0) + 1;
    } catch {
      // ended meanwhile
    }
  }
  return names;
}
function descriptors() {
  const out = [];
  for (const fd of fs.readdirSync('/proc/self/fd')) {
    try {
      out.push(`${fd} -> ${fs.readlinkSync(`/proc/self/fd/${fd}`)}`);
    } catch {
      // the directory's own descriptor, closed meanwhile
    }
  }
  return out;
}
// Every process below this one (children, grandchildren, ...), zombies included.
function descendants() {
  const parentOf = new Map();
  const info = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const close = stat.lastIndexOf(')');
      const [state, ppid] = stat.slice(close + 2).split(' ');
      parentOf.set(Number(entry), Number(ppid));
      info.set(Number(entry), { pid: Number(entry), state, name: stat.slice(stat.indexOf('(') + 1, close) });
    } catch {
      // gone meanwhile
    }
  }
  const found = [];
  const frontier = [process.pid];
  while (frontier.length) {
    const parent = frontier.pop();
    for (const [pid, ppid] of parentOf) {
      if (ppid === parent) {
        found.push(info.get(pid));
        frontier.push(pid);
      }
    }
  }
  return found;
}
function quiet() {
  gc();
  gc();
}
const mb = (kb) => `${(kb / 1024).toFixed(1)} MB`;
function diff(before, after) {
  const a = new Set(before);
  const b = new Set(after);
  return { gone: before.filter((x) => !b.has(x)), added: after.filter((x) => !a.has(x)) };
}

// ---- Seeded randomness ----

function prng(seed) {
  let s = seed >>> 0;
  return () => {
    s = (s + 0x6d2b79f5) >>> 0;
    let t = s;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

// ---- Comparing results ----

// The fields of the server's records that hold handles (types, symbols, signatures).
const HANDLE_FIELDS = new Set([
  'id', 'symbol', 'target', 'parent', 'parameters', 'thisParameter', 'typeParameters', 'localTypeParameters',
  'outerTypeParameters', 'snapshot',
]);
const present = (v) => (Array.isArray(v) ? v.map(() => '#') : v === null || v === undefined ? v : '#');
// What a result says apart from its handles.
function shape(v) {
  if (Array.isArray(v)) return v.map(shape);
  if (v && typeof v === 'object' && !Buffer.isBuffer(v)) {
    const out = {};
    for (const k of Object.keys(v).sort()) {
      if (k === 'objectFlags') continue;
      out[k] = HANDLE_FIELDS.has(k) ? present(v[k]) : shape(v[k]);
    }
    return out;
  }
  return v;
}
// The result with its handles, for the comparison within one snapshot.
function exact(v) {
  if (Array.isArray(v)) return v.map(exact);
  if (v && typeof v === 'object') {
    const out = {};
    for (const k of Object.keys(v).sort()) if (k !== 'objectFlags') out[k] = exact(v[k]);
    return out;
  }
  return v;
}
const outcomeText = (o, view) => JSON.stringify(o.ok ? { value: view(o.value) } : { error: o.error.replace(/\d+/g, 'N') });

// ---- The repertoire ----

const at = (needle, shift = 0) => {
  const i = text.indexOf(needle);
  if (i < 0) throw new Error(`${needle} not in ${file}`);
  return i + shift;
};
// Every position of the file, and the places of its declarations and uses.
const ALL = Array.from({ length: text.length + 1 }, (_, i) => i);
const CALLABLES = ['pick("a")', 'pick(2, 3)', 'withDefaults<string>', 'scaleBy(', 'area()', 'Map()'].map((n) => at(n));
const PLACES = [...CALLABLES, ...[
  'Shape {', 'name: string', 'area(): number {\n    return 0', 'Circle extends', 'unit = 1', '#radius: number',
  'radius: number)', 'Container<T', 'items: T[]', 'extra?', 'add(item', 'pick(value: string)', 'withDefaults<',
  'scaleBy(', 'circle = new', 'container = new', 'lookup:', 'picked =', 'scaled =', 'measured =', 'shapes =',
  'explicit =', 'untyped:', 'pair =', 'PI *', 'push(item)', 'typeof value', 'scale = 1', 'factor;',
].map((n) => at(n))];
const NAMES = ['name', 'area', 'items', 'add', 'extra', 'size', 'get', 'set', 'push', 'length', 'toFixed', 'nope'];
const ARGUMENT_TEXTS = [[], [['string']], [['2'], ['number']], [['"a"', 'string']], [['Circle']]];
const RANGES = [
  ['MemberExpression', 'circle.area'],
  ['ClassBody', '{\n  private static readonly unit'],
  ['PropertyDefinition', '#radius: number;'],
  ['PropertyDefinition', 'private static readonly unit = 1;'],
  ['MethodDefinition', 'constructor(radius: number) {'],
  ['MethodDefinition', 'area(): number {\n    return Math.PI'],
  ['TSParameterProperty', 'public readonly name: string'],
  ['TSAsExpression', '[circle] as Shape[]'],
  ['Identifier', 'Circle> = new Map'],
  [undefined, 'circle.area'],
  ['CallExpression', 'circle.area()'],
  ['Identifier', 'untyped]'],
].map(([kind, node]) => [kind, at(node), at(node) + node.length]);
const BATCHES = (() => {
  const random = prng(1906);
  const out = [PLACES];
  for (let i = 0; i < 40; i++) {
    const n = 1 + Math.floor(random() * 64);
    out.push(Array.from({ length: n }, () => ALL[Math.floor(random() * ALL.length)]));
  }
  out.push(ALL.filter((p) => p % 7 === 0));
  return out;
})();
const UPDATES = {
  open: { openProject: tsconfig },
  invalidate: { fileChanges: { invalidateAll: true } },
  changed: { fileChanges: { changed: [file] } },
};

// A snapshot of the soak: its handle and the handles read from it.
class Snap {
  constructor(state) {
    this.handle = state.snapshot;
    this.project = state.projects[0].id;
    this.types = new Map();    // place -> type record
    this.symbols = new Map();  // place -> symbol record or null
    this.seen = new Map();     // key -> the exact result first given in this snapshot
    this.users = 0;
    this.retiring = false;
    this.released = false;
  }
  take(types, symbols) {
    PLACES.forEach((p, i) => {
      this.types.set(p, types[i]);
      this.symbols.set(p, symbols[i]);
    });
  }
}

// One call of the repertoire: its key (what it asks, without handles), the method, and its
// arguments in a snapshot. `prior` is the result of the call before, for a chain (the type at a
// position, then its text).
function callOf(key, sn, prior) {
  const [kind, a, b] = key.split(':');
  const s = sn.handle;
  const p = sn.project;
  const n = Number(a);
  const typeAt = (place) => sn.types.get(place);
  switch (kind) {
    case 'type': return ['getTypeAtPosition', [s, p, file, n]];
    case 'symbol': return ['getSymbolAtPosition', [s, p, file, n]];
    case 'text': return ['typeToString', [s, p, prior.id]];
    case 'placeText': return ['typeToString', [s, p, typeAt(n).id]];
    case 'types': return ['getTypesAtPositions', [s, p, file, BATCHES[n]]];
    case 'symbols': return ['getSymbolsAtPositions', [s, p, file, BATCHES[n]]];
    case 'assignable': return ['isTypeAssignableTo', [s, p, typeAt(n).id, typeAt(Number(b)).id]];
    case 'property': return ['getPropertyOfType', [s, p, typeAt(n).id, b]];
    case 'bases': return ['callJson', ['getBaseTypes', { snapshot: s, project: p, type: typeAt(n).id }]];
    case 'facts':
      return ['callJson', ['getCallSignatureFacts',
        { snapshot: s, project: p, type: typeAt(n).id, kind: 0, argumentTypeTexts: ARGUMENT_TEXTS[Number(b)] }]];
    case 'signatures':
      return ['callJson', ['getSignaturesOfType', { snapshot: s, project: p, type: typeAt(n).id, kind: Number(b) }]];
    case 'typeOfSymbol':
      return ['callJson', ['getTypeOfSymbol', { snapshot: s, project: p, symbol: sn.symbols.get(n).id }]];
    case 'stringType': return ['callJson', ['getStringType', { snapshot: s, project: p }]];
    case 'range': {
      const [kindName, start, end] = RANGES[n];
      return ['getTypeAtSourceRange', [s, p, file, start, end, text, kindName]];
    }
    default: throw new Error(`unknown call ${key}`);
  }
}

// The keys of the repertoire, by family; `place` keys need the snapshot's place tables.
function repertoire(ref) {
  const typed = PLACES.filter((pl) => ref.types.get(pl));
  const withSymbol = PLACES.filter((pl) => ref.symbols.get(pl));
  const families = {
    type: ALL.map((pos) => `type:${pos}`),
    symbol: ALL.map((pos) => `symbol:${pos}`),
    placeText: typed.map((pl) => `placeText:${pl}`),
    types: BATCHES.map((_, i) => `types:${i}`),
    symbols: BATCHES.map((_, i) => `symbols:${i}`),
    assignable: typed.flatMap((x) => typed.map((y) => `assignable:${x}:${y}`)),
    property: typed.flatMap((pl) => NAMES.map((name) => `property:${pl}:${name}`)),
    bases: typed.map((pl) => `bases:${pl}`),
    facts: CALLABLES.flatMap((pl) => ARGUMENT_TEXTS.map((_, i) => `facts:${pl}:${i}`)),
    signatures: CALLABLES.flatMap((pl) => [`signatures:${pl}:0`, `signatures:${pl}:1`]),
    typeOfSymbol: withSymbol.map((pl) => `typeOfSymbol:${pl}`),
    stringType: ['stringType'],
    range: RANGES.map((_, i) => `range:${i}`),
  };
  return families;
}
// How often each family is drawn (the chain type, then text, counts as `text`).
const WEIGHTS = {
  type: 14, symbol: 10, text: 8, placeText: 6, types: 5, symbols: 4, assignable: 10, property: 8, bases: 4,
  facts: 4, signatures: 3, typeOfSymbol: 5, stringType: 2, range: 6,
};

// ---- One mode ----

async function runMode(mode) {
  const log = (...xs) => console.error(`[${mode}]`, ...xs);
  // The worker pool starts its threads at its first task; start them before the count.
  await new Promise((resolve) => require('node:crypto').pbkdf2('a', 'b', 1, 8, 'sha1', resolve));
  quiet();
  const before = { fds: descriptors(), threads: threadCount(), names: threadNames(), children: descendants() };
  const random = prng(args.seed);
  const chance = (x) => random() < x;
  const pickOf = (list) => list[Math.floor(random() * list.length)];

  const lost = { unsettled: 0, failed: 0, differs: 0, crossed: 0 };
  const examples = [];
  const note = (what, detail) => {
    if (examples.length < 12) examples.push(`${what}: ${detail}`);
  };
  let calls = 0;
  let blockingCalls = 0;
  let mostInFlight = 0;
  let checkNs = 0n;
  let lastSettled = Date.now();
  const pending = new Map();
  let nextId = 0;

  const client = await FenroApiClient.spawnAsync({ executable: server, cwd: projectDir, mode, requestTimeoutMs: 120000 });

  // One call, blocking or "Async"; its outcome.
  async function invoke(target, name, callArgs, blocking, label) {
    calls++;
    if (blocking) {
      blockingCalls++;
      try {
        return { ok: true, value: target[name](...callArgs) };
      } catch (e) {
        return { ok: false, error: String(e.message) };
      } finally {
        lastSettled = Date.now();
      }
    }
    const id = nextId++;
    pending.set(id, label);
    if (pending.size > mostInFlight) mostInFlight = pending.size;
    try {
      return { ok: true, value: await target[`${name}Async`](...callArgs) };
    } catch (e) {
      return { ok: false, error: String(e.message) };
    } finally {
      pending.delete(id);
      lastSettled = Date.now();
    }
  }

  // ---- Reference ----
  const tStart = process.hrtime.bigint();
  const t0 = Date.now();
  const reference = new Map();
  const refState = client.updateSnapshot(UPDATES.open);
  for (const [k, params] of Object.entries(UPDATES)) {
    const state = client.updateSnapshot(params);
    reference.set(`update:${k}`, outcomeText({ ok: true, value: state }, shape));
    client.releaseHandle(state.snapshot);
  }
  const ref = new Snap(refState);
  ref.take(client.getTypesAtPositions(ref.handle, ref.project, file, PLACES),
    client.getSymbolsAtPositions(ref.handle, ref.project, file, PLACES));
  const families = repertoire(ref);
  const typedKeys = new Set();  // the type:<position> keys whose reference is a type
  for (const [family, keys] of Object.entries(families)) {
    for (const key of keys) {
      const [name, callArgs] = callOf(key, ref);
      const o = await invoke(client, name, callArgs, true, key);
      reference.set(key, outcomeText(o, shape));
      if (family === 'type' && o.ok && o.value) {
        typedKeys.add(key);
        const t = await invoke(client, 'typeToString', [ref.handle, ref.project, o.value.id], true, 'text');
        reference.set(`text:${key.split(':')[1]}`, outcomeText(t, shape));
      }
    }
  }
  const refCalls = calls;
  client.releaseHandle(ref.handle);
  const refMs = Date.now() - t0;
  log(`reference: ${reference.size} calls' answers in ${(refMs / 1000).toFixed(1)} s`);

  // Compares an outcome with the reference and, within its snapshot, with the first one.
  function check(key, sn, o) {
    const begin = process.hrtime.bigint();
    try {
      compare(key, sn, o);
    } finally {
      checkNs += process.hrtime.bigint() - begin;
    }
  }
  function compare(key, sn, o) {
    const want = reference.get(key);
    const got = outcomeText(o, shape);
    if (got !== want) {
      if (!o.ok && !JSON.parse(want).error) {
        lost.failed++;
        note(`failed ${key}`, o.error);
      } else {
        lost.differs++;
        note(`differs ${key}`, `${got.slice(0, 300)} != ${want.slice(0, 300)}`);
      }
      return;
    }
    if (!sn || !o.ok) return;
    const mine = JSON.stringify(exact(o.value));
    const first = sn.seen.get(key);
    if (first === undefined) sn.seen.set(key, mine);
    else if (first !== mine) {
      lost.crossed++;
      note(`other handles ${key} in snapshot ${sn.handle}`, `${mine.slice(0, 200)} != ${first.slice(0, 200)}`);
    }
  }

  // ---- Mixed calls ----
  const live = [];
  let rotating = false;
  let sinceRotation = 0;

  async function release(sn) {
    if (sn.released || sn.users > 0) return;
    sn.released = true;
    const o = await invoke(client, 'releaseHandle', [sn.handle], chance(BLOCKING), `release ${sn.handle}`);
    if (!o.ok || o.value !== undefined) {
      lost.failed++;
      note(`release ${sn.handle}`, o.ok ? `gave ${JSON.stringify(o.value)}` : o.error);
    }
  }
  async function open() {
    const kind = live.length === 0 ? 'open' : pickOf(['open', 'open', 'invalidate', 'changed']);
    const o = await invoke(client, 'updateSnapshot', [UPDATES[kind]], chance(BLOCKING), `update ${kind}`);
    check(`update:${kind}`, null, o);
    if (!o.ok) return;
    const sn = new Snap(o.value);
    sn.users++;
    const types = await invoke(client, 'getTypesAtPositions', [sn.handle, sn.project, file, PLACES], chance(BLOCKING), 'types:0');
    const symbols = await invoke(client, 'getSymbolsAtPositions', [sn.handle, sn.project, file, PLACES], chance(BLOCKING), 'symbols:0');
    check('types:0', sn, types);
    check('symbols:0', sn, symbols);
    sn.users--;
    if (!types.ok || !symbols.ok) {
      await release(sn);
      return;
    }
    sn.take(types.value, symbols.value);
    live.push(sn);
    while (live.length > LIVE_SNAPSHOTS) {
      const old = live.shift();
      old.retiring = true;
      await release(old);
    }
  }
  const familyNames = Object.keys(WEIGHTS);
  const totalWeight = familyNames.reduce((sum, f) => sum + WEIGHTS[f], 0);
  function drawFamily() {
    let r = random() * totalWeight;
    for (const f of familyNames) {
      r -= WEIGHTS[f];
      if (r < 0) return f;
    }
    return familyNames[0];
  }
  async function one() {
    if (!rotating && (live.length === 0 || sinceRotation >= ROTATE_EVERY)) {
      rotating = true;
      sinceRotation = 0;
      try {
        await open();
      } finally {
        rotating = false;
      }
      return;
    }
    if (live.length === 0) {
      await new Promise((resolve) => setImmediate(resolve));
      return;
    }
    const sn = pickOf(live);
    sn.users++;
    try {
      const family = drawFamily();
      if (family === 'text') {
        const position = pickOf(ALL);
        const typeKey = `type:${position}`;
        const [name, callArgs] = callOf(typeKey, sn);
        const t = await invoke(client, name, callArgs, chance(BLOCKING), typeKey);
        sinceRotation++;
        check(typeKey, sn, t);
        if (!t.ok || !t.value || !typedKeys.has(typeKey)) return;
        const textKey = `text:${position}`;
        const [textName, textArgs] = callOf(textKey, sn, t.value);
        check(textKey, sn, await invoke(client, textName, textArgs, chance(BLOCKING), textKey));
      } else {
        const key = pickOf(families[family]);
        const [name, callArgs] = callOf(key, sn);
        check(key, sn, await invoke(client, name, callArgs, chance(BLOCKING), key));
      }
      sinceRotation++;
    } finally {
      sn.users--;
      if (sn.retiring) await release(sn);
    }
  }
  // Runs the workers until `goal` calls are made; a stall counts what is in flight as lost.
  async function runUntil(goal) {
    let stalled = false;
    const worker = async () => {
      while (calls < goal && !stalled) await one();
    };
    let shown = calls;
    const watchdog = setInterval(() => {
      if (pending.size > 0 && Date.now() - lastSettled > STALL_MS) stalled = true;
      if (calls - shown >= 10000) {
        shown = calls;
        const m = process.memoryUsage();
        log(`${calls - refCalls} calls, ${pending.size} in flight, RSS ${mb(m.rss / 1024)}, ` +
          `heap ${mb(m.heapUsed / 1024)}, external ${mb(m.external / 1024)}`);
      }
    }, 1000);
    const workers = Promise.all(Array.from({ length: WORKERS }, worker));
    await new Promise((resolve) => {
      workers.then(resolve);
      const poll = setInterval(() => {
        if (stalled) {
          clearInterval(poll);
          resolve();
        }
      }, 250);
      workers.then(() => clearInterval(poll));
    });
    clearInterval(watchdog);
    return stalled;
  }

  const blockingBefore = blockingCalls;
  const warmupGoal = refCalls + Math.floor(args.calls / 10);
  const goal = refCalls + args.calls;
  const t1 = process.hrtime.bigint();
  let stalled = await runUntil(warmupGoal);
  quiet();
  const rssWarm = rssKb();
  const threadsWarm = threadCount();
  log(`warm-up done: ${calls - refCalls} calls, RSS ${mb(rssWarm)}`);
  if (!stalled) stalled = await runUntil(goal);
  const mixedNs = Number(process.hrtime.bigint() - t1);
  const mixedCalls = calls - refCalls;
  const mixedBlocking = blockingCalls - blockingBefore;
  const mixedCheckNs = Number(checkNs);
  if (stalled) {
    lost.unsettled += pending.size;
    for (const label of [...pending.values()].slice(0, 5)) note('never settled', label);
    log(`stalled with ${pending.size} calls in flight`);
  }
  for (const sn of live.splice(0)) {
    sn.retiring = true;
    await release(sn);
  }
  quiet();
  const rssMixed = rssKb();
  const threadsMixed = threadCount();
  try {
    client.close();
  } catch (e) {
    lost.failed++;
    note('close', e.message);
  }
  log(`mixed calls done: ${mixedCalls} in ${(mixedNs / 1e9).toFixed(1)} s`);

  // ---- Spawn/close cycles ----
  const cycle = { closeFailures: 0, inFlightAtClose: 0, failedAtClose: 0, leftAfterClose: 0 };
  const t2 = process.hrtime.bigint();
  const typeKeys = [...typedKeys];
  const options = { executable: server, cwd: projectDir, mode, requestTimeoutMs: 120000 };
  const cycleBase = { fds: descriptors().length, threads: threadCount() };
  let cycleCalls = 0;
  const compared = async (c, sn, blocking) => {
    const key = pickOf(typeKeys);
    const [name, callArgs] = callOf(key, sn);
    cycleCalls++;
    const o = await invoke(c, name, callArgs, blocking, `cycle ${key}`);
    return { key, o };
  };
  for (let i = 0; i < args.cycles; i++) {
    const shapeOf = i % 5;
    const c = i % 2 === 0 ? FenroApiClient.spawn(options) : await FenroApiClient.spawnAsync(options);
    let closed;
    try {
      if (shapeOf === 0) {
        // closed before any request
      } else if (shapeOf === 1) {
        const sn = new Snap(c.updateSnapshot(UPDATES.open));
        const { key, o } = await compared(c, sn, true);
        check(key, null, o);
        // the snapshot is released by close
      } else if (shapeOf === 2) {
        const sn = new Snap(await c.updateSnapshotAsync(UPDATES.open));
        const done = await Promise.all(Array.from({ length: 16 }, () => compared(c, sn, false)));
        for (const { key, o } of done) check(key, null, o);
        await c.releaseHandleAsync(sn.handle);
      } else if (shapeOf === 3) {
        // closed with sixteen calls in flight: each settles, with its answer or a failure
        const sn = new Snap(c.updateSnapshot(UPDATES.open));
        const inFlight = Array.from({ length: 16 }, () => compared(c, sn, false));
        cycle.inFlightAtClose += inFlight.length;
        closed = c.closeAsync();
        const settledAll = Promise.all(inFlight);
        let timeout;
        const timer = new Promise((resolve) => {
          timeout = setTimeout(() => resolve(null), STALL_MS);
        });
        const done = await Promise.race([settledAll, timer]);
        clearTimeout(timeout);
        if (done === null) {
          lost.unsettled += pending.size;
          note('never settled at close', [...pending.values()].join(', '));
        } else {
          for (const { key, o } of done) {
            if (o.ok) check(key, null, o);
            else cycle.failedAtClose++;
          }
        }
      } else {
        const state = await c.updateSnapshotAsync(UPDATES.invalidate);
        c.releaseHandle(state.snapshot);
        const sn = new Snap(c.updateSnapshot(UPDATES.open));
        const { key, o } = await compared(c, sn, false);
        check(key, null, o);
      }
    } catch (e) {
      lost.failed++;
      note(`cycle ${i}`, e.message);
    }
    try {
      if (closed) await closed;
      else if (i % 3 === 0) c.close();
      else await c.closeAsync();
    } catch (e) {
      cycle.closeFailures++;
      note(`close of cycle ${i}`, e.message);
    }
    if (descriptors().length !== cycleBase.fds || threadCount() !== cycleBase.threads || descendants().length) {
      cycle.leftAfterClose++;
      if (cycle.leftAfterClose <= 3) {
        note(`left after close of cycle ${i}`,
          `fds ${descriptors().length}/${cycleBase.fds} threads ${threadCount()}/${cycleBase.threads} children ${descendants().length}`);
      }
    }
    if ((i + 1) % 100 === 0) log(`${i + 1} cycles`);
  }
  const cyclesNs = Number(process.hrtime.bigint() - t2);

  // ---- The end ----
  quiet();
  await new Promise((resolve) => setTimeout(resolve, 200));
  quiet();
  const after = { fds: descriptors(), threads: threadCount(), names: threadNames(), children: descendants() };
  const rssEnd = rssKb();
  const wholeNs = Number(process.hrtime.bigint() - tStart);
  const lostTotal = lost.unsettled + lost.failed + lost.differs + lost.crossed;
  const growth = ((rssEnd - rssWarm) / rssWarm) * 100;
  const fdDiff = diff(before.fds, after.fds);
  // The process's fork thread starts with its first spawn and lasts as long as the process.
  const forkThreads = (names) => names[FORK_THREAD] || 0;
  const threadsBefore = before.threads - forkThreads(before.names);
  const threadsAfter = after.threads - forkThreads(after.names);
  const s = (ns) => `${(ns / 1e9).toFixed(1)} s`;
  const perSecond = (n, ns) => (n / (ns / 1e9)).toFixed(0);

  console.log(`${mode}: ${mixedCalls} mixed calls (${mixedBlocking} blocking, the rest "Async" with at most ` +
    `${mostInFlight} in flight; ${reference.size} distinct calls, ${refCalls} reference calls before), ` +
    `${args.cycles} spawn/close cycles (${cycleCalls} calls in them)`);
  console.log(`  calls lost: ${lostTotal} (never settled ${lost.unsettled}, failed ${lost.failed}, ` +
    `differ from alone ${lost.differs}, other handles in the same snapshot ${lost.crossed})`);
  console.log(`  calls per second: ${perSecond(mixedCalls, mixedNs)} over the mixed calls (${s(mixedNs)}, of which ` +
    `${s(mixedCheckNs)} comparing results); ${perSecond(calls, wholeNs)} over the whole run (${calls} calls in ` +
    `${s(wholeNs)}); ${(args.cycles / (cyclesNs / 1e9)).toFixed(1)} spawn/close cycles per second`);
  console.log(`  resident memory: ${mb(rssWarm)} after warm-up, ${mb(rssMixed)} after the mixed calls, ` +
    `${mb(rssEnd)} at the end: ${growth >= 0 ? '+' : ''}${growth.toFixed(1)}% (limit 10%)`);
  console.log(`  open descriptors: ${before.fds.length} before, ${after.fds.length} after` +
    (fdDiff.added.length || fdDiff.gone.length ? ` (added ${fdDiff.added.join(', ')}; gone ${fdDiff.gone.join(', ')})` : ''));
  console.log(`  threads: ${before.threads} before, ${threadsWarm} after warm-up, ${threadsMixed} after the mixed calls, ` +
    `${after.threads} after; without the process's fork thread "${FORK_THREAD}", ${threadsBefore} and ${threadsAfter}` +
    (threadsBefore !== threadsAfter ? ` (${JSON.stringify(before.names)} -> ${JSON.stringify(after.names)})` : ''));
  console.log(`  child processes left: ${after.children.length}` +
    (after.children.length ? ` (${after.children.map((c) => `${c.pid} ${c.name} ${c.state}`).join(', ')})` : ''));
  console.log(`  cycles: ${cycle.inFlightAtClose} calls in flight at close (${cycle.failedAtClose} failed, the rest ` +
    `answered), ${cycle.closeFailures} closes failed, ${cycle.leftAfterClose} cycles left a descriptor, thread or ` +
    `child after close`);
  for (const e of examples) console.log(`  - ${e}`);
  return lostTotal === 0 && growth <= 10 && before.fds.length === after.fds.length && threadsBefore === threadsAfter &&
    after.children.length === 0 && cycle.closeFailures === 0 && cycle.leftAfterClose === 0;
}

(async () => {
  let ok = true;
  for (const mode of args.modes) ok = (await runMode(mode)) && ok;
  process.exitCode = ok ? 0 : 1;
})().catch((e) => {
  console.error(e);
  process.exitCode = 2;
});
