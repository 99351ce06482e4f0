'use strict';
// FenroApiClient against the real API server on examples/sample-project. Needs `npm run build`.
//
//   node bench/api_client_bench.js [calls]
//
// 1. Blocking getTypeAtPosition from JavaScript over MessagePack: p50 and p90 of `calls` calls,
//    next to the floor measured in the same run on a second server process of the same binary:
//    the same request as a raw MessagePack tuple written with writeSync and read with readSync
//    in plain JavaScript, its reply parsed with JSON.parse.
// 2. getTypeAtPositionAsync over JSON-RPC with 1, 4 and 64 calls in flight: throughput, once
//    with the default worker pool and once with UV_THREADPOOL_SIZE=16 (a child process, since
//    the pool size is read when the pool starts).
const { spawn } = require('node:child_process');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');

const root = path.join(__dirname, '..');
const fenro = require(path.join(root, 'build', 'fenro.node'));
const server = path.join(root, 'node_modules', '@typescript', 'native-preview-linux-x64', 'lib', 'tsgo');
const projectDir = path.join(root, 'examples', 'sample-project');
const tsconfig = path.join(projectDir, 'tsconfig.json');
const file = path.join(projectDir, 'src', 'inventory.ts');
const position = fs.readFileSync(file, 'utf8').indexOf('pending');
const calls = Number(process.argv[2] || 2000);
const warmup = 200;

function percentile(sorted, p) {
  return sorted[Math.min(sorted.length - 1, Math.floor((sorted.length * p) / 100))];
}
function micros(ns) {
  return (Number(ns) / 1000).toFixed(1);
}

// ---- The floor: raw blocking MessagePack in plain JavaScript ----

class RawMsgpack {
  constructor() {
    this.child = spawn(server, ['--api', '--cwd', projectDir], { stdio: ['pipe', 'pipe', 'inherit'] });
    this.out = this.child.stdin._handle.fd;
    this.in = this.child.stdout._handle.fd;
    // Keep the streams from reading: this side reads the pipe itself.
    this.child.stdout.pause();
    this.buf = Buffer.alloc(1 << 20);
    this.have = 0;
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
  fill(n) {
    while (this.have < n) {
      try {
        const got = fs.readSync(this.in, this.buf, this.have, this.buf.length - this.have, null);
        if (got === 0) throw new Error('server closed its output');
        this.have += got;
      } catch (err) {
        if (err.code !== 'EAGAIN') throw err;
      }
    }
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
    const message = Buffer.concat([Buffer.from([0x93, 1]), RawMsgpack.bin(Buffer.from(method)),
      RawMsgpack.bin(Buffer.from(JSON.stringify(params)))]);
    let written = 0;
    while (written < message.length) {
      try {
        written += fs.writeSync(this.out, message, written);
      } catch (err) {
        if (err.code !== 'EAGAIN') throw err;
      }
    }
    this.fill(2);
    const type = this.buf[1];
    const [, methodEnd] = this.binAt(2);
    const [ps, pe] = this.binAt(methodEnd);
    const text = this.buf.toString('utf8', ps, pe);
    this.buf.copy(this.buf, 0, pe, this.have);
    this.have -= pe;
    if (type !== 4) throw new Error(text);
    return text;
  }
  close() {
    this.child.kill('SIGKILL');
  }
}

function blockingSection() {
  const client = fenro.FenroApiClient.spawn({ executable: server, cwd: projectDir, mode: 'msgpack' });
  const { snapshot, projects } = client.updateSnapshot({ openProject: tsconfig });
  const project = projects[0].id;
  const raw = new RawMsgpack();
  raw.request('initialize', null);
  const state = JSON.parse(raw.request('updateSnapshot', { openProjects: [tsconfig] }));
  const params = { file, position, project, snapshot: state.snapshot };

  // The two are timed call by call in turn, so that both see the same load of the machine.
  const ours = [];
  const floor = [];
  for (let i = 0; i < warmup + calls; i++) {
    let t = process.hrtime.bigint();
    client.getTypeAtPosition(snapshot, project, file, position);
    const a = process.hrtime.bigint() - t;
    t = process.hrtime.bigint();
    JSON.parse(raw.request('getTypeAtPosition', params));
    const b = process.hrtime.bigint() - t;
    if (i >= warmup) {
      ours.push(a);
      floor.push(b);
    }
  }
  // What the binding itself costs per call, without the server: the stored handshake answer,
  // and a query answered without a request.
  const local = (fn) => {
    const out = [];
    for (let i = 0; i < warmup + calls; i++) {
      const t = process.hrtime.bigint();
      fn();
      if (i >= warmup) out.push(process.hrtime.bigint() - t);
    }
    return out.sort((x, y) => (x < y ? -1 : x > y ? 1 : 0));
  };
  const handshake = local(() => client.initialize());
  const noRequest = local(() => client.getTypeArguments(snapshot, project, '1'));
  raw.close();
  client.close();
  const order = (x, y) => (x < y ? -1 : x > y ? 1 : 0);
  ours.sort(order);
  floor.sort(order);

  const ratio = Number(percentile(ours, 50)) / Number(percentile(floor, 50));
  console.log(`blocking getTypeAtPosition, msgpack, ${calls} calls after ${warmup} warm-up, interleaved:`);
  console.log(`  FenroApiClient         p50 ${micros(percentile(ours, 50))} us   p90 ${micros(percentile(ours, 90))} us`);
  console.log(`  raw readSync/writeSync p50 ${micros(percentile(floor, 50))} us   p90 ${micros(percentile(floor, 90))} us`);
  console.log(`  ratio of the p50s      ${ratio.toFixed(2)}x`);
  console.log(`  binding alone: initialize() p50 ${micros(percentile(handshake, 50))} us, getTypeArguments without a request p50 ${micros(percentile(noRequest, 50))} us`);
}

// ---- Async over JSON-RPC ----

async function asyncSection() {
  const client = await fenro.FenroApiClient.spawnAsync({ executable: server, cwd: projectDir, mode: 'jsonrpc' });
  const { snapshot, projects } = client.updateSnapshot({ openProject: tsconfig });
  const project = projects[0].id;
  const one = () => client.getTypeAtPositionAsync(snapshot, project, file, position);
  const rows = [];
  for (const inFlight of [1, 4, 64]) {
    let started = 0;
    const run = async (total) => {
      started = 0;
      const lane = async () => {
        while (started < total) {
          started++;
          await one();
        }
      };
      await Promise.all(Array.from({ length: inFlight }, lane));
    };
    await run(warmup);
    const t = process.hrtime.bigint();
    await run(calls);
    const ns = Number(process.hrtime.bigint() - t);
    rows.push(`  ${String(inFlight).padStart(2)} in flight: ${((calls * 1e9) / ns).toFixed(0).padStart(6)} calls/s   ${(ns / calls / 1000).toFixed(1)} us per call`);
  }
  await client.closeAsync();
  return rows;
}

async function main() {
  if (process.env.FENRO_BENCH_ASYNC_ONLY) {
    for (const row of await asyncSection()) console.log(row);
    return;
  }
  blockingSection();
  console.log(`getTypeAtPositionAsync, jsonrpc, ${calls} calls, default worker pool (UV_THREADPOOL_SIZE=${process.env.UV_THREADPOOL_SIZE || 4}):`);
  for (const row of await asyncSection()) console.log(row);
  console.log(`getTypeAtPositionAsync, jsonrpc, ${calls} calls, UV_THREADPOOL_SIZE=16:`);
  const out = execFileSync(process.execPath, [__filename, String(calls)], {
    env: { ...process.env, UV_THREADPOOL_SIZE: '16', FENRO_BENCH_ASYNC_ONLY: '1' },
    encoding: 'utf8',
  });
  process.stdout.write(out);
}

main().catch((err) => {
  console.error(err);
  process.exitCode = 1;
});
