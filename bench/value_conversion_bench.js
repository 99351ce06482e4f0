'use strict';
// Value conversion at the JavaScript boundary, against JSON.parse(JSON.stringify(x)) in the same
// run: 10k-element arrays of type records, JavaScript to records, records to JavaScript, and a
// JavaScript value to a JSON value and back. Needs `npm run build` (uses the test-only probe
// module next to fenro.node).
//   node bench/value_conversion_bench.js [elements] [rounds]
const path = require('node:path');
const probe = require(path.join(__dirname, '..', 'build', 'fenro_util_probe.node'));

const n = Number(process.argv[2] || 10000);
const rounds = Number(process.argv[3] || 50);

const records = probe.writeTypes(n);

function time(label, fn) {
  for (let i = 0; i < 5; i++) fn(); // warm up
  const start = process.hrtime.bigint();
  for (let i = 0; i < rounds; i++) fn();
  const ms = Number(process.hrtime.bigint() - start) / 1e6 / rounds;
  return { label, ms };
}

const baseline = time('JSON.parse(JSON.stringify(x))', () => JSON.parse(JSON.stringify(records)));
const results = [
  time('JavaScript -> records (util::from_value)', () => probe.readTypes(records)),
  time('records -> JavaScript (util::to_value)', () => probe.writeTypes(n)),
  time('JavaScript -> JSON value -> JavaScript', () => probe.roundTrip(records)),
];

console.log(`${n} type records, mean of ${rounds} rounds`);
console.log(`  ${baseline.label.padEnd(42)} ${baseline.ms.toFixed(2).padStart(8)} ms`);
for (const r of results) {
  const ratio = baseline.ms / r.ms;
  console.log(`  ${r.label.padEnd(42)} ${r.ms.toFixed(2).padStart(8)} ms  (${ratio.toFixed(2)}x the baseline's speed)`);
}
