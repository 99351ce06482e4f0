'use strict';
// Every ```js block of README.md, taken from the README itself and run as written, from the
// root of the checkout where the README says to save it, against the real API server: it
// ends with status 0, writes nothing to stderr, and prints what its "// prints: ..." comments
// say. A change of the README that breaks an example fails here.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');

const root = path.join(__dirname, '..');

// The code of each fenced block whose info string is "js", its indentation removed.
function jsBlocks(markdown) {
  const blocks = [];
  const fence = /^( *)```js\n([\s\S]*?)^\1```$/gm;
  for (let m; (m = fence.exec(markdown)) !== null;) {
    const indent = m[1].length;
    blocks.push(m[2].split('\n').map((line) => line.slice(Math.min(indent, line.search(/\S|$/)))).join('\n'));
  }
  return blocks;
}

const blocks = jsBlocks(fs.readFileSync(path.join(root, 'README.md'), 'utf8'));

test('the README has examples to run', () => {
  assert.notDeepEqual(blocks, []);
});

blocks.forEach((code, i) => {
  const title = code.split('\n').find((line) => line.trim() !== '');
  test(`README example ${i + 1} runs as written: ${title}`, () => {
    let program = code;
    if (process.env.FENRO_NODE_MODULE) {
      // The sanitizer run: the same example, loading the build under test.
      assert.ok(program.includes("require('.')"), 'the example loads the checkout with require(\'.\')');
      program = program.replaceAll("require('.')", `require(${JSON.stringify(process.env.FENRO_NODE_MODULE)})`);
    }
    const file = path.join(root, `.readme-example-${process.pid}-${i + 1}.js`);
    fs.writeFileSync(file, program);
    try {
      const run = spawnSync(process.execPath, [file], { cwd: root, encoding: 'utf8', timeout: 120000 });
      assert.equal(run.status, 0, `${run.stderr}\n${run.error ?? ''}`);
      assert.equal(run.stderr, '');
      const printed = run.stdout.split('\n');
      for (const [, expected] of code.matchAll(/\/\/ prints: (.+)$/gm)) {
        assert.ok(printed.includes(expected.trim()), `prints ${JSON.stringify(expected.trim())}; printed:\n${run.stdout}`);
      }
    } finally {
      fs.rmSync(file, { force: true });
    }
  });
});
