'use strict';
// docs/lint-rules.md against the rule sources and the rule metas: every host fact a rule reads
// is named in that rule's section and the section names no other, and each section gives the
// listeners and the bridge that nativeLintRuleMetas() gives, in the registry's order.
//
// What a rule reads is found in its sources (rules/<name>.cpp and .h, comments left out): every
// string literal that is a "__" key. Two more routes lead to facts, and the tables below name
// them: shared helpers that read a fact for the rule that calls them (a call is found by the
// helper's name in the rule's source), and the facts the engine derives before a rule runs,
// whose raw inputs a rule therefore depends on. Each table is checked against the source it
// stands for, so that a fact added there fails here until the table says who reads it.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { isDeepStrictEqual } = require('node:util');
const fenro = require('../bindings/nodejs/fenro_node/load_module.js');

const root = path.join(__dirname, '..', '..');
const lintDir = path.join(root, 'src', 'core', 'fenro_core', 'lint');
const rulesDir = path.join(lintDir, 'rules');
const docPath = path.join(root, 'docs', 'lint-rules.md');

// Sources of a rule beyond rules/<name>.cpp and .h.
const EXTRA_FILES = {
  'prefer-optional-chain': ['prefer_optional_chain_operands.cpp'],
};

// Other rules' headers a rule includes, for functions that read no fact.
const BORROWED_HEADERS = {
  'prefer-reduce-type-parameter': ['no_unsafe_type_assertion'], // normalize_type_text
};

// The functions of the shared rule kit (lint/*.cpp, lint/*.h) that read facts of the nodes
// handed to them.
const SHARED_HELPERS = {
  is_any_like_node: ['__typeAnnotationText'],
  is_unknown_like_node: ['__typeAnnotationText'],
  RuleOptions: ['__ruleOptions'],
  rule_options: ['__ruleOptions'],
  rule_allow_list_names: ['__ruleOptions'],
};

// What the engine derives into the visited node before the rule runs (host_facts.cpp), and
// from which raw inputs.
const CALL_FACTS = [
  '__expectedArgumentTypeTexts', '__typeArgumentRanges', '__typeArgumentListRange', '__typeParameterCount',
  '__lastTypeParameterHasDefault', '__lastTypeArgumentEqualsDefault', '__lastTypeArgumentSameTypeFlagsAsDefault',
  '__lastTypeArgumentIdenticalToDefault', '__lastTypeArgumentIsAny', '__lastTypeParameterDefaultIsAny',
];
const DERIVED = {
  __inAsyncScope: ['__ancestorFacts'],
  __nearestClassName: ['__ancestorFacts'],
  __returnAwaitRequiresAwait: ['__ancestorFacts'],
  __promiseExecutorRejectCall: ['__ancestorFacts', '__callFacts'],
  ...Object.fromEntries(CALL_FACTS.map((key) => [key, ['__callFacts']])),
  __deprecated: ['__symbolFacts'],
  __deprecationReason: ['__symbolFacts'],
  __returnTypeTexts: ['__returnTypeFacts'],
};

// Derived facts that a rule reads only on child nodes, where nothing is derived.
const READ_ONLY_ON_CHILDREN = {
  'no-misused-promises': ['__returnTypeTexts'],
  'related-getter-setter-pairs': ['__returnTypeTexts'],
};

const KEY = /^__[A-Za-z][A-Za-z0-9_]*$/;

// The C++ text without its comments, and the contents of its string literals.
function scanCpp(source) {
  let code = '';
  const strings = [];
  let i = 0;
  const n = source.length;
  const readQuoted = (quote) => {
    let j = i + 1;
    let text = '';
    while (j < n && source[j] !== quote) {
      if (source[j] === '\\') {
        text += source.slice(j, j + 2);
        j += 2;
      } else {
        text += source[j++];
      }
    }
    return { text, end: j + 1 };
  };
  while (i < n) {
    const c = source[i];
    if (c === '/' && source[i + 1] === '/') {
      while (i < n && source[i] !== '\n') i++;
    } else if (c === '/' && source[i + 1] === '*') {
      const close = source.indexOf('*/', i + 2);
      i = close < 0 ? n : close + 2;
      code += ' ';
    } else if (c === '"' && /R$/.test(code) && !/[A-Za-z0-9_]R$/.test(code)) {
      // R"delim( ... )delim"
      const open = source.indexOf('(', i);
      const delim = source.slice(i + 1, open);
      const close = source.indexOf(`)${delim}"`, open);
      strings.push(source.slice(open + 1, close));
      code += source.slice(i, close + delim.length + 2);
      i = close + delim.length + 2;
    } else if (c === '"') {
      const { text, end } = readQuoted('"');
      strings.push(text);
      code += source.slice(i, end);
      i = end;
    } else if (c === "'" && /(^|[^0-9A-Za-z_.])[0-9][0-9A-Za-z_.]*$/.test(code)) {
      code += c; // a digit separator: 1'000
      i++;
    } else if (c === "'") {
      const { end } = readQuoted("'");
      code += source.slice(i, end);
      i = end;
    } else {
      code += c;
      i++;
    }
  }
  return { code, keys: strings.filter((s) => KEY.test(s)) };
}

function scanFiles(dir, names) {
  const keys = new Map(); // key -> file
  let code = '';
  for (const name of names) {
    const scanned = scanCpp(fs.readFileSync(path.join(dir, name), 'utf8'));
    code += scanned.code;
    for (const key of scanned.keys) if (!keys.has(key)) keys.set(key, name);
  }
  return { keys, code };
}

const metas = fenro.nativeLintRuleMetas();
const fileStem = (rule) => rule.replace(/-/g, '_');

function ruleFiles(rule) {
  const own = [`${fileStem(rule)}.cpp`, `${fileStem(rule)}.h`].filter((f) => fs.existsSync(path.join(rulesDir, f)));
  return [...own, ...(EXTRA_FILES[rule] ?? [])];
}

// The "__" keys the rule reads, each with how: the file that names it, or the route.
function keysRead(rule) {
  const { keys, code } = scanFiles(rulesDir, ruleFiles(rule));
  const read = new Map(keys);
  for (const [helper, helperKeys] of Object.entries(SHARED_HELPERS)) {
    if (!new RegExp(`\\b${helper}\\b`).test(code)) continue;
    for (const key of helperKeys) if (!read.has(key)) read.set(key, `through ${helper}`);
  }
  const onChildren = READ_ONLY_ON_CHILDREN[rule] ?? [];
  for (const [derived, sources] of Object.entries(DERIVED)) {
    if (!keys.has(derived) || onChildren.includes(derived)) continue;
    for (const key of sources) if (!read.has(key)) read.set(key, `the raw input the engine derives ${derived} from`);
  }
  return read;
}

// The rule sections of the document: "### name" headings after "## The rules", in order.
function docSections() {
  const text = fs.readFileSync(docPath, 'utf8');
  const start = text.indexOf('\n## The rules\n');
  assert.ok(start >= 0, 'docs/lint-rules.md has no "## The rules" heading');
  const sections = [];
  for (const line of text.slice(start).split('\n').slice(2)) {
    const heading = /^### (.+)$/.exec(line);
    if (heading) {
      sections.push({ name: heading[1].trim(), lines: [] });
    } else if (/^## /.test(line)) {
      break;
    } else if (sections.length > 0) {
      sections.at(-1).lines.push(line);
    }
  }
  return sections;
}

const sections = docSections();
const sectionOf = new Map(sections.map((s) => [s.name, s]));

test('the document has one section per rule, in the order of the metas', () => {
  assert.deepEqual(sections.map((s) => s.name), metas.map((m) => m.name),
    'the "### rule" sections of docs/lint-rules.md must follow nativeLintRuleMetas(), one per rule');
});

test('every host fact a rule reads is named in its section, and its section names no other', () => {
  const problems = [];
  for (const { name } of metas) {
    const section = sectionOf.get(name);
    if (!section) {
      problems.push(`${name}: no section`);
      continue;
    }
    const documented = new Set(section.lines.join('\n').match(/__[A-Za-z][A-Za-z0-9_]*/g) ?? []);
    const read = keysRead(name);
    for (const [key, how] of read) {
      if (!documented.has(key)) problems.push(`${name}: reads ${key} (${how}), which its section does not name`);
    }
    for (const key of documented) {
      if (!read.has(key)) problems.push(`${name}: its section names ${key}, which the rule does not read`);
    }
  }
  assert.deepEqual(problems, [], `docs/lint-rules.md and the rule sources disagree:\n  ${problems.join('\n  ')}`);
});

test('each section gives the listeners and the bridge of the rule meta', () => {
  const problems = [];
  for (const meta of metas) {
    const section = sectionOf.get(meta.name);
    if (!section) continue;
    const body = section.lines.join('\n');
    const listeners = /^Listeners: (.*)$/m.exec(body);
    const listed = listeners ? [...listeners[1].matchAll(/`([^`]+)`/g)].map((m) => m[1]) : null;
    if (JSON.stringify(listed) !== JSON.stringify(meta.listeners)) {
      problems.push(`${meta.name}: listeners ${JSON.stringify(listed)}, the meta has ${JSON.stringify(meta.listeners)}`);
    }
    const bridge = /^Bridge: `(.*)`$/m.exec(body);
    let given = null;
    try {
      given = bridge ? JSON.parse(bridge[1]) : null;
    } catch {
      given = bridge[1];
    }
    if (!bridge || !isDeepStrictEqual(given, meta.bridge)) {
      problems.push(`${meta.name}: bridge ${bridge ? bridge[1] : 'missing'}, the meta has ${JSON.stringify(meta.bridge)}`);
    }
  }
  assert.deepEqual(problems, [], `docs/lint-rules.md and nativeLintRuleMetas() disagree:\n  ${problems.join('\n  ')}`);
});

test('every file of the rules directory is the source of a rule', () => {
  const claimed = new Set(metas.flatMap((m) => ruleFiles(m.name)));
  const unclaimed = fs.readdirSync(rulesDir).filter((f) => /\.(cpp|h)$/.test(f) && !claimed.has(f));
  assert.deepEqual(unclaimed, [], 'files under rules/ that no rule owns: name them in EXTRA_FILES');
  for (const { name } of metas) {
    assert.ok(fs.existsSync(path.join(rulesDir, `${fileStem(name)}.cpp`)), `${name}: no rules/${fileStem(name)}.cpp`);
  }
});

test('a rule includes another rule\'s header only for functions that read no fact', () => {
  const problems = [];
  for (const { name } of metas) {
    const own = new Set([fileStem(name), ...(EXTRA_FILES[name] ?? []).map((f) => f.replace(/\.(cpp|h)$/, ''))]);
    for (const file of ruleFiles(name)) {
      const source = fs.readFileSync(path.join(rulesDir, file), 'utf8');
      for (const [, header] of source.matchAll(/#include "fenro_core\/lint\/rules\/(\w+)\.h"/g)) {
        if (own.has(header) || (BORROWED_HEADERS[name] ?? []).includes(header)) continue;
        problems.push(`${name}: ${file} includes rules/${header}.h; name it in BORROWED_HEADERS if what it uses reads no fact`);
      }
    }
  }
  assert.deepEqual(problems, []);
});

test('the helper table names every fact the shared rule kit reads', () => {
  const shared = fs.readdirSync(lintDir).filter((f) => /\.(cpp|h)$/.test(f) && !f.startsWith('host_facts.'));
  const { keys, code } = scanFiles(lintDir, shared);
  const table = new Set(Object.values(SHARED_HELPERS).flat());
  const problems = [
    ...[...keys].filter(([key]) => !table.has(key)).map(([key, file]) => `lint/${file} reads ${key}: name it in SHARED_HELPERS under the function that reads it`),
    ...[...table].filter((key) => !keys.has(key)).map((key) => `SHARED_HELPERS names ${key}, which no shared source reads`),
    ...Object.keys(SHARED_HELPERS).filter((h) => !new RegExp(`\\b${h}\\b`).test(code)).map((h) => `SHARED_HELPERS names ${h}, which the shared sources no longer define`),
  ];
  assert.deepEqual(problems, []);
});

test('the derivation table names every fact the engine derives and every input it derives them from', () => {
  const { keys } = scanFiles(lintDir, ['host_facts.cpp']);
  const table = new Set([...Object.keys(DERIVED), ...Object.values(DERIVED).flat()]);
  const problems = [
    ...[...keys.keys()].filter((key) => !table.has(key)).map((key) => `host_facts.cpp names ${key}: add it to DERIVED, as a derived fact or as the input of one`),
    ...[...table].filter((key) => !keys.has(key)).map((key) => `DERIVED names ${key}, which host_facts.cpp does not`),
  ];
  assert.deepEqual(problems, []);
});
