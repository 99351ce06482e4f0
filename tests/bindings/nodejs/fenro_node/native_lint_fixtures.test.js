'use strict';
// The rule fixtures of tests/lint/ through the real module: every case of every rule file, with
// the node read from JavaScript on both routes (the walk and the conversion's). The same files
// run in the C++ runner, which documents the format (tests/core/fenro_core/lint/rule_fixtures_test.cpp).
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const fenro = require('./load_module.js');
const { ROUTES } = require('./lint_routes.js');

const dir = path.join(__dirname, '..', '..', '..', 'lint');
const metas = new Map(fenro.nativeLintRuleMetas().map((m) => [m.name, m]));

// The node with the case's options under "__ruleOptions", in either form of the node.
function withOptions(node, options) {
  if (options === undefined) return node;
  if (Array.isArray(node)) {
    const out = [...node];
    const defaults = [null, null, null, [], [], {}];
    for (let i = out.length; i < 6; i++) out.push(defaults[i]);
    out[5] = { ...out[5], __ruleOptions: options };
    return out;
  }
  return { ...node, fields: { ...node.fields, __ruleOptions: options } };
}

function apply(source, fixes) {
  // In text order; at one offset an insertion before the edit of a range that starts there.
  const sorted = [...fixes].sort((a, b) => a.range.start - b.range.start || a.range.end - b.range.end);
  let out = '';
  let at = 0;
  for (const f of sorted) {
    const { start, end } = f.range;
    if (start > end || end > source.length || start < at) return `<fix [${start}, ${end}] does not apply>`;
    out += source.slice(at, start) + f.replacementText;
    at = end;
  }
  return out + source.slice(at);
}

for (const file of fs.readdirSync(dir).filter((f) => f.endsWith('.json')).sort()) {
  const fixture = JSON.parse(fs.readFileSync(path.join(dir, file), 'utf8'));
  test(`${file} is named after its rule`, () => assert.equal(file, `${fixture.rule}.json`));
  const meta = metas.get(fixture.rule);
  if (fixture.meta !== undefined) {
    test(`${fixture.rule}: the rule describes itself as its file says`, () => {
      assert.ok(meta, `rule ${fixture.rule} exists`);
      if (!Array.isArray(fixture.meta.messages)) {
        // Compared as text, so that the order of the keys counts too.
        assert.equal(JSON.stringify(meta), JSON.stringify(fixture.meta));
        return;
      }
      const { messages, ...rest } = fixture.meta;
      assert.deepStrictEqual(meta, { ...rest, messages: Object.fromEntries(messages), name: fixture.rule });
      assert.deepStrictEqual(Object.keys(meta.messages), messages.map(([id]) => id).sort());
    });
  }
  for (const c of fixture.cases) {
    test(`${fixture.rule}: ${c.name}`, () => {
      assert.ok(meta, `rule ${fixture.rule} exists`);
      const node = withOptions(c.node, c.ruleOptions);
      const got = fenro.runNativeLintRule(fixture.rule, node);
      const want = c.expect.map((e) => {
        const d = {
          message: e.message ?? meta.messages[e.messageId] ?? e.messageId,
          messageId: e.messageId,
          range: { end: e.range[1], start: e.range[0] },
          ruleName: fixture.rule,
        };
        if (e.suggestions && e.suggestions.length > 0) {
          d.suggestions = e.suggestions.map((s) => ({
            fixes: s.fixes.map(([start, end, replacementText]) => ({ range: { end, start }, replacementText })),
            message: s.message ?? meta.messages[s.messageId],
            messageId: s.messageId,
          }));
        }
        return d;
      });
      for (const [route, as] of ROUTES) assert.deepStrictEqual(fenro.runNativeLintRule(fixture.rule, as(node)), want, route);
      if (c.source === undefined) return;
      got.forEach((d, i) => {
        assert.ok(d.range.end <= c.source.length);
        (d.suggestions ?? []).forEach((s, j) => {
          assert.equal(apply(c.source, s.fixes), c.expect[i].suggestions[j].output);
        });
      });
    });
  }
}
