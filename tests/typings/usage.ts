// Calls every export of the module the way the README shows it, so that index.d.ts is checked
// against its own documentation under strict settings (compiled by `npm test`, never run).
import fenro = require('../..');
import type {
  ApiSignature,
  ApiType,
  CallSignatureFacts,
  CallSignatureFactsParams,
  ContentMapperDefinition,
  EncodedSourceFile,
  FenroNativeError,
  JsonValue,
  LintDiagnostic,
  LintNode,
  MappedPosition,
  MappedRange,
  RuleMeta,
  SignatureOfTypeParams,
  SnapshotState,
  SourceTextRange,
  SpanMapSegment,
  TextDocumentContentChangeEvent,
  TextRange,
  TypeProjectParams,
  TypeTextKind,
  VirtualDocumentState,
} from '../..';

const {
  FenroApiClient, FenroSpanMap, FenroVirtualDocument, UnitApiTask, BinaryApiTask, SpawnApiClientTask,
} = fenro;

const versionText: string = fenro.version();

// ---- Lint engine: a typed host builds the node it sends ----
const metas: RuleMeta[] = fenro.nativeLintRuleMetas();
const rule: RuleMeta | undefined = metas[0];
const depth: number = rule ? rule.bridge.maxDepth : 0;
const callee: LintNode = { kind: 'Identifier', range: { start: 0, end: 1 }, fields: { name: 'p' }, typeTexts: ['Promise<void>'] };
const statement: LintNode = {
  kind: 'ExpressionStatement',
  range: [0, 2],
  text: 'p;',
  children: { expression: callee },
  fields: { __ruleOptions: [{ ignoreVoid: true }] },
};
const compact: LintNode = ['ExpressionStatement', [0, 2], null, [], [], {}, { expression: ['Identifier', { start: 0, end: 1 }] }];
const found: LintDiagnostic[] = [
  ...fenro.runNativeLintRule('no-floating-promises', statement),
  ...fenro.runNativeLintRule('no-floating-promises', compact),
];
for (const d of found) {
  const at: TextRange = d.range;
  const edits: string[] = (d.suggestions ?? []).flatMap((s) =>
    s.fixes.map((f) => `${s.messageId} ${f.range.start}-${f.range.end}: ${f.replacementText} (${at.start})`));
  void edits;
}

// ---- Type texts ----
const parts: string[] = fenro.splitTypeText('A | B<C & D>');
const tuple: string[] = fenro.splitTopLevelTypeText('[A, B]', ',');
const kinds: TypeTextKind[] = [fenro.classifyTypeText('string'), fenro.classifyTypeText(), fenro.classifyTypeText(null)];
const likes: boolean[] = [
  fenro.isAnyLikeTypeTexts(['any']),
  fenro.isBigIntLikeTypeTexts(['1n']),
  fenro.isNumberLikeTypeTexts(['number']),
  fenro.isStringLikeTypeTexts(['"a"']),
  fenro.isUnknownLikeTypeTexts(['never']),
  fenro.isArrayLikeTypeTexts(['string[]']),
  fenro.isStringArrayLikeTypeTexts(['readonly string[]']),
  fenro.isErrorLikeTypeTexts(['TypeError']),
  fenro.isErrorLikeTypeTexts(['X'], ['name', 'message']),
  fenro.isPromiseLikeTypeTexts(['Promise<void>'], null),
  fenro.isUnsafeReturn({ sourceTypeTexts: ['any'], targetTypeTexts: ['string'] }),
  fenro.isUnsafeAssignment({ sourceTypeTexts: ['any[]'] }),
  fenro.isUnsafeReturn([['any'], ['number']]),
];

// ---- Encoded source files, span maps, content mappers ----
function sourceFiles(bytes: Uint8Array): void {
  const file: EncodedSourceFile = fenro.decodeSourceFile(bytes);
  const directives: SourceTextRange[] = (file.contentMapping?.diagnosticDirectives ?? []).map((d) => d.originalRange);
  const mapped: boolean = fenro.isContentMappedSourceFile(bytes);
  const map = fenro.spanMapForSourceFile(bytes);
  const count: number = map === null ? 0 : map.segmentCount;
  void [directives, mapped, count, file.text.length];
}
const config = { raw: { contentMappers: [{ package: 'vue-mapper', extensions: ['.vue'] }] } };
const mappers: ContentMapperDefinition[] = fenro.contentMappersFromConfig(config);
const map = FenroSpanMap.fromSegments([
  { virtualStart: 0, virtualEnd: 10, originalStart: 8, originalEnd: 18, kind: 0 },
  [20, 25, 30, 35, 1, 7],
  [10, 20, 0, 0, 2],
]);
const segments: SpanMapSegment[] = map.segments;
const point: MappedPosition = map.virtualToOriginalPosition(5);
const span: MappedRange = map.virtualToOriginalSpan(2, 4, 0xfffff);
const back: MappedPosition[] = map.originalToVirtualPositions(9, null);
const spans: MappedRange[] = map.originalToVirtualSpans(8, 12);
const spanEnds: SourceTextRange = span.range;

// ---- Virtual documents ----
const doc = FenroVirtualDocument.untitled('a.ts', 'typescript', 'let a = 1;\n');
const inMemory = FenroVirtualDocument.inMemory('key', '/p/a.vue', 'vue', '<template/>');
const events: TextDocumentContentChangeEvent[] = doc.applyChanges([
  { range: { start: { line: 0, character: 4 }, end: { line: 0, character: 5 } }, text: 'b' },
  { range: [[0, 0], { line: 0, character: 0 }], rangeLength: 0, text: '// x\n' },
  [null, null, 'whole text'],
]);
doc.replace('let c = 3;\n');
const state: VirtualDocumentState = doc.state();
const docFacts: [string, string, string, number] = [inMemory.uri, doc.text, doc.languageId, doc.version];

// ---- The README's examples (Node's own modules have no typings here: the paths, the file's
// text and the printer are handed in) ----
async function readmeClient(tsgo: string, projectDir: string, file: string, text: string,
                            print: (line: string) => void): Promise<void> {
  const client = await FenroApiClient.spawnAsync({ executable: tsgo, cwd: projectDir, mode: 'msgpack' });
  try {
    const { snapshot, projects } = client.updateSnapshot({ openProject: `${projectDir}/tsconfig.json` });
    const project = projects[0];  // none when the server could not open the tsconfig.json
    if (project === undefined) throw new Error('the server opened no project');
    const position = text.indexOf('apples');  // a UTF-16 offset
    const type = client.getTypeAtPosition(snapshot, project.id, file, position);
    print(type === null ? 'no type there' : client.typeToString(snapshot, project.id, type.id));
  } finally {
    await client.closeAsync();
  }
}

function readmeLint(print: (...values: unknown[]) => void): void {
  const callee: LintNode = { kind: 'Identifier', range: [0, 4], fields: { name: 'load' } };
  const call: LintNode = { kind: 'CallExpression', range: [0, 6], typeTexts: ['Promise<void>'], children: { callee } };
  const statement: LintNode = { kind: 'ExpressionStatement', range: [0, 7], children: { expression: call } };
  for (const d of fenro.runNativeLintRule('no-floating-promises', statement)) {
    print(d.messageId, d.suggestions?.map((s) => s.messageId));
  }
}

// ---- The API server client ----
async function client(tsgo: string, projectDir: string, file: string): Promise<void> {
  const c = await FenroApiClient.spawnAsync({ executable: tsgo, cwd: projectDir, mode: 'msgpack' });
  const { snapshot, projects }: SnapshotState = c.updateSnapshot({ openProject: `${projectDir}/tsconfig.json` });
  const project = projects[0]?.id ?? '';
  const type = c.getTypeAtPosition(snapshot, project, file, 120);
  const printed: string = type ? c.typeToString(snapshot, project, type.id) : '';
  await c.closeAsync();
  void printed;

  const blocking = FenroApiClient.spawn({ executable: 'tsgo', mode: 'jsonrpc', requestTimeoutMs: 30000, shutdownTimeoutMs: 2000 });
  const other = await fenro.spawnFenroApiClientAsync(['tsgo', projectDir, 'msgpack', 30000, 2000, 256, false, false]);
  const init = blocking.initialize();
  const later = await other.initializeAsync();
  const s = await blocking.updateSnapshotAsync({ fileChanges: { changed: [file, { uri: `file://${file}` }] } });
  const t = await blocking.getTypeAtPositionAsync(s.snapshot, project, file, 0);
  const id = t?.id ?? '';
  const answers: unknown[] = [
    init.currentDirectory, later.useCaseSensitiveFileNames,
    blocking.getTypesAtPositions(s.snapshot, project, file, [0, 1]),
    blocking.getSymbolAtPosition(s.snapshot, project, file, 0),
    blocking.getSymbolsAtPositions(s.snapshot, project, file, [0]),
    blocking.getStringType(s.snapshot, project),
    blocking.getTypeOfSymbol(s.snapshot, project, 's'),
    blocking.getDeclaredTypeOfSymbol(s.snapshot, project, 's'),
    blocking.getAliasedSymbol(s.snapshot, project, 's'),
    blocking.getImmediateAliasedSymbol(s.snapshot, project, 's'),
    blocking.getExportsOfModule(s.snapshot, project, 's'),
    blocking.getSymbolOfType(s.snapshot, id),
    blocking.getSymbolOfType(s.snapshot, id, project),
    blocking.getPropertyOfType(s.snapshot, project, id, 'length'),
    blocking.getConstraintOfType(s.snapshot, project, id),
    blocking.getTypeArguments(s.snapshot, project, id, 4),
    blocking.getTypeArgumentsAtSourceRange(s.snapshot, project, id, null, file, 0, 1, 'x'),
    blocking.getTypeAtSourceRange(s.snapshot, project, file, 0, 1, 'x'),
    blocking.isTypeAssignableTo(s.snapshot, project, id, id),
    blocking.typeToString(s.snapshot, project, id, null, 0),
    blocking.parseConfigFile(`${projectDir}/tsconfig.json`).fileNames,
    blocking.getSourceFile(s.snapshot, project, file),
    blocking.getEncodedSourceFile(s.snapshot, project, file)?.fileName,
    blocking.callJson('getCurrentDirectory'),
    blocking.callBinary('getSourceFile', { snapshot: s.snapshot, project, file }),
    await blocking.callJsonAsync('ping', null),
    await blocking.getExportsOfModuleAsync(s.snapshot, project, 's'),
  ];
  // The composed queries that callJson answers itself, with their typed params.
  const typeParams: TypeProjectParams = { snapshot: s.snapshot, project, type: id, texts: ['Foo<string>'] };
  const signatureParams: SignatureOfTypeParams = { snapshot: s.snapshot, project, type: id, kind: 0, file, sourceText: 'f()' };
  const factsParams: CallSignatureFactsParams = { ...signatureParams, argumentTypeTexts: [['string']], explicitTypeArgumentTexts: [] };
  const bases: ApiType[] = blocking.callJson('getBaseTypes', typeParams);
  const members: ApiType[] = await blocking.callJsonAsync('getTypesOfType', [s.snapshot, project, id]);
  const signatures: ApiSignature[] = blocking.callJson('getSignaturesOfType', signatureParams);
  const facts: CallSignatureFacts = await blocking.callJsonAsync('getCallSignatureFacts', factsParams);
  const anything: JsonValue = await blocking.callJsonAsync('echo', { a: [1] });
  void [bases, members, signatures.map((sig) => sig.typeParameterDefaultTexts), facts.expectedArgumentTypeTexts, anything];
  blocking.releaseHandle(s.snapshot);
  await blocking.releaseHandleAsync('17');
  blocking.close();
  await other.closeAsync();
  void answers;
}

// Failures are Errors with a code; the task classes exist by name only.
function failure(e: unknown): string {
  return (e as FenroNativeError).code;
}
const taskClasses: unknown[] = [UnitApiTask, BinaryApiTask, SpawnApiClientTask];

void [versionText, depth, parts, tuple, kinds, likes, sourceFiles, mappers, segments, point, back, spans, spanEnds,
  events, state, docFacts, client, failure, taskClasses, readmeClient, readmeLint];
