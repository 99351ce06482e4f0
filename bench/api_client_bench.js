'use strict';
// FenroApiClient against the real API server on examples/sample-project, side by side with the
// JavaScript clients of the server's own npm package (its "unstable/sync" entry: MessagePack over
// readSync/writeSync on the calling thread; its "unstable/async" entry: JSON-RPC over streams)
// and with raw exchanges of the same bytes, all in one run and interleaved, so that every
// contender sees the same load of the machine. Needs `npm run build`.
//
//   node bench/api_client_bench.js [calls] [rounds]
//   FENRO_NODE_MODULE=path: another build of the module; FENRO_BENCH_ONLY=1,4: those measures alone
//
// 1. Blocking getTypeAtPosition over MessagePack, `calls` calls each, timed call by call in
//    turn: this module, the official sync client, and a raw exchange (the request tuple written
//    with writeSync, the reply read with blocking readSync and parsed with JSON.parse, as the
//    official client does its I/O). p50 and p90, ratios of the p50s.
// 2. Results into JavaScript: one getTypesAtPositions of 2,000 positions, `rounds` rounds in
//    turn: this module, the official sync client's getTypeAtPosition(file, positions), this
//    module's callBinary of the same request (the transport alone), and JSON.parse of the reply
//    text. The conversion is this module's call less its callBinary on the same reply bytes from
//    the scripted stand-in server (which answers at once); its speed is set against JSON.parse
//    on the reply text (and on the JSON text of the values it makes). Then the same
//    over a generated project of 2,000 distinct literal types, where no element repeats.
// 3. getTypeAtPositionAsync over JSON-RPC with 1 and with 64 calls in flight against the
//    official async client, rounds of `calls` calls in turn: per-call time (median over the
//    rounds), with the default worker pool and again with UV_THREADPOOL_SIZE=16 (a child
//    process, since the pool size is read when the pool starts).
// 4. Blocking getTypeAtPosition over JSON-RPC against a raw exchange of the same request bytes
//    ("Content-Length" frames, writeSync and blocking readSync, JSON.parse of the reply).
const { spawn, execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { pathToFileURL } = require('node:url');

const root = path.join(__dirname, '..');
const fenro = require(process.env.FENRO_NODE_MODULE || path.join(root, 'build', 'fenro.node'));
const server = path.join(root, 'node_modules', '@typescript', 'native-preview-linux-x64', 'lib', 'tsgo');
const official = path.join(root, 'node_modules', '@typescript', 'native-preview', 'dist', 'api');
const standIn = path.join(root, 'tests', 'fixtures', 'scripted_api_server.js');
const projectDir = path.join(root, 'examples', 'sample-project');
const tsconfig = path.join(projectDir, 'tsconfig.json');
const file = path.join(projectDir, 'src', 'inventory.ts');
const source = fs.readFileSync(file, 'utf8');
const position = source.indexOf('pending');
const batch = Array.from({ length: 2000 }, (_, i) => i % source.length);
const calls = Number(process.argv[2] || 2000);
const rounds = Number(process.argv[3] || 5);
const warmup = 200;

const order = (x, y) => (x < y ? -1 : x > y ? 1 : 0);
function percentile(values, p) {
  const sorted = [...values].sort(order);
  return sorted[Math.min(sorted.length - 1, Math.floor((sorted.length * p) / 100))];
}
const median = (values) => percentile(values, 50);
const elapsed = (t) => Number(process.hrtime.bigint() - t);  // ns
const us = (ns) => (ns / 1000).toFixed(1);
const ms = (ns) => (ns / 1e6).toFixed(2);
const x = (r) => `${r.toFixed(2)}x`;

// ---- Raw exchanges over a second server process of the same binary ----

class RawPipe {
  constructor(args) {
    this.child = spawn(server, args, { stdio: ['pipe', 'pipe', 'inherit'] });
    this.out = this.child.stdin._handle.fd;
    this.in = this.child.stdout._handle.fd;
    // Blocking reads and writes, as the official sync client sets them; the streams never read.
    this.child.stdout._handle.setBlocking(true);
    this.child.stdin._handle.setBlocking(true);
    this.child.stdout.pause();
    this.buf = Buffer.alloc(1 << 22);
    this.have = 0;
  }
  write(message) {
    let written = 0;
    while (written < message.length) written += fs.writeSync(this.out, message, written);
  }
  fill(n) {
    while (this.have < n) {
      const got = fs.readSync(this.in, this.buf, this.have, this.buf.length - this.have, null);
      if (got === 0) throw new Error('server closed its output');
      this.have += got;
    }
  }
  consume(n) {
    this.buf.copy(this.buf, 0, n, this.have);
    this.have -= n;
  }
  close() {
    this.child.kill('SIGKILL');
  }
}

class RawMsgpack extends RawPipe {
  constructor() {
    super(['--api', '--cwd', projectDir]);
  }
  static bin(bytes) {
    const n = bytes.length;
    if (n < 0x100) return Buffer.concat([Buffer.from([0xc4, n]), bytes]);
    if (n < 0x10000) return Buffer.concat([Buffer.from([0xc5, n >> 8, n & 0xff]), bytes]);
    const head = Buffer.alloc(5);
    head[0] = 0xc6;
    head.writeUInt32BE(n, 1);
    return Buffer.concat([head, bytes]);
  }
  binAt(at) {
    this.fill(at + 1);
    const tag = this.buf[at];
    let len;
    let start;
    if (tag === 0xc4) { this.fill(at + 2); len = this.buf[at + 1]; start = at + 2; }
    else if (tag === 0xc5) { this.fill(at + 3); len = this.buf.readUInt16BE(at + 1); start = at + 3; }
    else { this.fill(at + 5); len = this.buf.readUInt32BE(at + 1); start = at + 5; }
    this.fill(start + len);
    return [start, start + len];
  }
  request(method, params) {
    this.write(Buffer.concat([Buffer.from([0x93, 1]), RawMsgpack.bin(Buffer.from(method)),
      RawMsgpack.bin(Buffer.from(JSON.stringify(params)))]));
    this.fill(2);
    const type = this.buf[1];
    const [, methodEnd] = this.binAt(2);
    const [ps, pe] = this.binAt(methodEnd);
    const text = this.buf.toString('utf8', ps, pe);
    this.consume(pe);
    if (type !== 4) throw new Error(text);
    return JSON.parse(text);
  }
}

class RawJsonRpc extends RawPipe {
  constructor() {
    super(['--api', '--async', '--cwd', projectDir]);
    this.id = 0;
  }
  request(method, params) {
    const body = Buffer.from(JSON.stringify({ jsonrpc: '2.0', id: ++this.id, method, params }));
    this.write(Buffer.concat([Buffer.from(`Content-Length: ${body.length}\r\n\r\n`), body]));
    let end;
    for (;;) {
      end = this.buf.indexOf('\r\n\r\n', 0, 'latin1');
      if (end >= 0 && end + 4 <= this.have) break;
      this.fill(this.have + 1);
    }
    const length = Number(/Content-Length: *(\d+)/i.exec(this.buf.toString('latin1', 0, end))[1]);
    this.fill(end + 4 + length);
    const message = JSON.parse(this.buf.toString('utf8', end + 4, end + 4 + length));
    this.consume(end + 4 + length);
    if (message.error) throw new Error(message.error.message);
    return message.result;
  }
}

// ---- The official clients ----

async function officialSync(dir = projectDir, config = tsconfig) {
  const { API } = await import(pathToFileURL(path.join(official, 'sync', 'api.js')).href);
  const api = new API({ cwd: dir, tsserverPath: server });
  const checker = api.updateSnapshot({ openProject: config }).getProject(config).checker;
  return { api, checker };
}

async function officialAsync() {
  const { API } = await import(pathToFileURL(path.join(official, 'async', 'api.js')).href);
  const api = new API({ cwd: projectDir, tsserverPath: server });
  const checker = (await api.updateSnapshot({ openProject: tsconfig })).getProject(tsconfig).checker;
  return { api, checker };
}

function spawnOurs(mode, dir = projectDir, config = tsconfig) {
  const client = fenro.FenroApiClient.spawn({ executable: server, cwd: dir, mode });
  const { snapshot, projects } = client.updateSnapshot({ openProject: config });
  return { client, snapshot, project: projects[0].id };
}

// Times each contender call by call in turn; `warmup` calls first, untimed.
function interleaved(contenders, n, warm = warmup) {
  const times = contenders.map(() => []);
  for (let i = 0; i < warm + n; i++) {
    contenders.forEach((fn, k) => {
      const t = process.hrtime.bigint();
      fn();
      const took = elapsed(t);
      if (i >= warm) times[k].push(took);
    });
  }
  return times;
}

// ---- 1. Blocking over MessagePack ----

async function blockingMsgpack() {
  const ours = spawnOurs('msgpack');
  const { api, checker } = await officialSync();
  const raw = new RawMsgpack();
  raw.request('initialize', null);
  const state = raw.request('updateSnapshot', { openProjects: [tsconfig] });
  const params = { file, position, project: ours.project, snapshot: state.snapshot };
  const [a, b, c] = interleaved([
    () => ours.client.getTypeAtPosition(ours.snapshot, ours.project, file, position),
    () => checker.getTypeAtPosition(file, position),
    () => raw.request('getTypeAtPosition', params),
  ], calls);
  raw.close();
  api.close();
  ours.client.close();
  console.log(`1. blocking getTypeAtPosition, msgpack, ${calls} calls each after ${warmup} warm-up, interleaved:`);
  console.log(`   FenroApiClient          p50 ${us(median(a))} us   p90 ${us(percentile(a, 90))} us`);
  console.log(`   official sync client    p50 ${us(median(b))} us   p90 ${us(percentile(b, 90))} us`);
  console.log(`   raw readSync/writeSync  p50 ${us(median(c))} us   p90 ${us(percentile(c, 90))} us`);
  console.log(`   ratio of the p50s: to raw ${x(median(a) / median(c))} (goal <= 1.05x), to official ${x(median(a) / median(b))} (goal <= 1.00x)`);
}

// ---- 2. Results into JavaScript ----

// One batch of getTypesAtPositions through each contender, interleaved; `dir` is the project.
async function resultsBatch(dir, config, batchFile, positions) {
  const ours = spawnOurs('msgpack', dir, config);
  const { api, checker } = await officialSync(dir, config);
  const params = { snapshot: ours.snapshot, project: ours.project, file: batchFile, positions };
  const text = ours.client.callBinary('getTypesAtPositions', params).toString();
  const valuesText = JSON.stringify(ours.client.getTypesAtPositions(ours.snapshot, ours.project, batchFile, positions));
  const distinct = new Set(JSON.parse(text).map((e) => JSON.stringify(e))).size;
  const [a, b, c, d, e] = interleaved([
    () => ours.client.getTypesAtPositions(ours.snapshot, ours.project, batchFile, positions),
    () => checker.getTypeAtPosition(batchFile, positions),
    () => ours.client.callBinary('getTypesAtPositions', params),
    () => JSON.parse(text),
    () => JSON.parse(valuesText),
  ], rounds * 8, 10);
  api.close();
  ours.client.close();
  const conversion = standInConversion(text, positions);
  console.log(`   ${positions.length} positions, ${distinct} distinct elements (reply ${(text.length / 1024).toFixed(0)} KB, values as JSON ${(valuesText.length / 1024).toFixed(0)} KB), ${rounds * 8} rounds after 10 warm-up, interleaved (medians):`);
  console.log(`   FenroApiClient                  ${ms(median(a))} ms`);
  console.log(`   official getTypeAtPosition(file, positions) ${ms(median(b))} ms`);
  console.log(`   FenroApiClient callBinary       ${ms(median(c))} ms (transport alone)`);
  console.log(`   JSON.parse of the reply text    ${ms(median(d))} ms; of the values' JSON text ${ms(median(e))} ms`);
  return { batch: median(a) / median(b), speed: median(d) / conversion, conversion, onValues: median(e) / conversion };
}

// The conversion alone: the same reply text from the scripted stand-in server, which answers at
// once, so that this module's call less its callBinary is not lost in the real server's own
// time, which varies from call to call by more than the conversion takes.
function standInConversion(text, positions) {
  const scriptPath = path.join(os.tmpdir(), `fenro-bench-script-${process.pid}.json`);
  fs.writeFileSync(scriptPath, JSON.stringify({ replies: { getTypesAtPositions: [{ raw: text }] } }));
  const saved = process.env.FENRO_SCRIPT;
  process.env.FENRO_SCRIPT = scriptPath;
  const client = fenro.FenroApiClient.spawn({ executable: standIn, cwd: projectDir, mode: 'msgpack' });
  try {
    const params = { snapshot: '1', project: 'p', file, positions };
    const [a, c] = interleaved([
      () => client.getTypesAtPositions('1', 'p', file, positions),
      () => client.callBinary('getTypesAtPositions', params),
    ], rounds * 20, 20);
    return Math.max(1, median(a) - median(c));
  } finally {
    client.close();
    if (saved === undefined) delete process.env.FENRO_SCRIPT;
    else process.env.FENRO_SCRIPT = saved;
    fs.rmSync(scriptPath, { force: true });
  }
}

async function resultsIntoJs() {
  console.log('2. Results into JavaScript: one getTypesAtPositions');
  const r = await resultsBatch(projectDir, tsconfig, file, batch);
  console.log(`   batch to official ${x(r.batch)} (goal <= 1.00x)`);
  console.log(`   conversion ${ms(r.conversion)} ms: ${x(r.speed)} JSON.parse's speed on the reply text (goal >= 0.80x), ${x(r.onValues)} on the values' text`);
  // The same where every element differs (2,000 literal types): each element text is read.
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'fenro-bench-'));
  try {
    fs.mkdirSync(path.join(dir, 'src'));
    const many = path.join(dir, 'src', 'many.ts');
    const lines = Array.from({ length: 2000 }, (_, i) => `export const v${i} = ${i};`);
    fs.writeFileSync(many, `${lines.join('\n')}\n`);
    const config = path.join(dir, 'tsconfig.json');
    fs.writeFileSync(config, JSON.stringify({ compilerOptions: { strict: true }, include: ['src'] }));
    const manySource = fs.readFileSync(many, 'utf8');
    const positions = lines.map((_, i) => manySource.indexOf(`v${i} `));
    console.log('   the same over distinct types:');
    const d = await resultsBatch(dir, config, many, positions);
    console.log(`   batch to official ${x(d.batch)} (goal <= 1.00x); conversion ${ms(d.conversion)} ms: ${x(d.speed)} JSON.parse's speed on the reply text (goal >= 0.80x)`);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

// ---- 3. Async over JSON-RPC ----

// `inFlight` lanes, each awaiting its calls one after another, until `total` calls have run.
async function lanes(one, inFlight, total) {
  let started = 0;
  const lane = async () => {
    while (started < total) {
      started++;
      await one();
    }
  };
  const t = process.hrtime.bigint();
  await Promise.all(Array.from({ length: inFlight }, lane));
  return elapsed(t) / total;
}

async function asyncJsonRpc() {
  const ours = spawnOurs('jsonrpc');
  const { api, checker } = await officialAsync();
  const contenders = [
    () => ours.client.getTypeAtPositionAsync(ours.snapshot, ours.project, file, position),
    () => checker.getTypeAtPosition(file, position),
  ];
  const rows = [];
  for (const inFlight of [1, 64]) {
    const perCall = contenders.map(() => []);
    for (const one of contenders) await lanes(one, inFlight, warmup);
    for (let r = 0; r < rounds; r++) {
      for (let k = 0; k < contenders.length; k++) perCall[k].push(await lanes(contenders[k], inFlight, calls));
    }
    const [a, b] = perCall.map(median);
    const goal = inFlight === 1 ? 1 : 0.8;
    rows.push(`   ${String(inFlight).padStart(2)} in flight: FenroApiClient ${us(a)} us per call, official async client ${us(b)} us: ${x(a / b)} (goal <= ${goal.toFixed(2)}x)`);
  }
  await api.close();
  await ours.client.closeAsync();
  return rows;
}

// ---- 4. Blocking over JSON-RPC ----

function blockingJsonRpc() {
  const ours = spawnOurs('jsonrpc');
  const raw = new RawJsonRpc();
  raw.request('initialize', null);
  const state = raw.request('updateSnapshot', { openProjects: [tsconfig] });
  const params = { file, position, project: ours.project, snapshot: state.snapshot };
  const [a, b] = interleaved([
    () => ours.client.getTypeAtPosition(ours.snapshot, ours.project, file, position),
    () => raw.request('getTypeAtPosition', params),
  ], calls);
  raw.close();
  ours.client.close();
  console.log(`4. blocking getTypeAtPosition, jsonrpc, ${calls} calls each after ${warmup} warm-up, interleaved:`);
  console.log(`   FenroApiClient          p50 ${us(median(a))} us   p90 ${us(percentile(a, 90))} us`);
  console.log(`   raw readSync/writeSync  p50 ${us(median(b))} us   p90 ${us(percentile(b, 90))} us`);
  console.log(`   ratio of the p50s ${x(median(a) / median(b))} (goal <= 1.10x)`);
}

async function main() {
  if (process.env.FENRO_BENCH_ASYNC_ONLY) {
    for (const row of await asyncJsonRpc()) console.log(row);
    return;
  }
  const only = process.env.FENRO_BENCH_ONLY;  // e.g. "1,4": those measures alone
  const run = (n) => !only || only.split(',').includes(String(n));
  if (run(1)) await blockingMsgpack();
  if (run(2)) await resultsIntoJs();
  if (run(3)) await asyncSections();
  if (run(4)) blockingJsonRpc();
}

async function asyncSections() {
  console.log(`3. getTypeAtPositionAsync, jsonrpc, rounds of ${calls} calls (${rounds} rounds each, interleaved, medians), default worker pool (UV_THREADPOOL_SIZE=${process.env.UV_THREADPOOL_SIZE || 'unset'}):`);
  for (const row of await asyncJsonRpc()) console.log(row);
  console.log(`   the same with UV_THREADPOOL_SIZE=16:`);
  const out = execFileSync(process.execPath, [__filename, String(calls), String(rounds)], {
    env: { ...process.env, UV_THREADPOOL_SIZE: '16', FENRO_BENCH_ASYNC_ONLY: '1' },
    encoding: 'utf8',
  });
  process.stdout.write(out);
}

main().catch((err) => {
  console.error(err);
  process.exitCode = 1;
});
