// Types of the native module's exports.

/**
 * A JSON value as the module reads arguments and writes results. Objects are read by their own
 * enumerable string keys; results list their keys in ascending order, and unsigned integers above
 * 2^63-1 arrive as strings of their decimal digits.
 */
export type JsonValue = null | boolean | number | string | JsonValue[] | { [key: string]: JsonValue };

/**
 * The errors the module throws or rejects with. `code` is "GenericFailure" for every failure of
 * the system (the message is its display text); arguments refused before anything runs carry
 * Node-API's codes: "StringExpected" and "NumberExpected" for an argument of another kind, and
 * "InvalidArg" for a number out of range or an argument that cannot be converted into a JSON
 * value (undefined, a symbol, a function, a bigint, NaN, an infinity, nesting deeper than 128
 * levels, a cyclic object).
 */
export interface FenroNativeError extends Error {
  code: 'GenericFailure' | 'InvalidArg' | 'StringExpected' | 'NumberExpected' | (string & {});
}

/** The module's version text, "1.15.0". Arguments are ignored. */
export function version(...ignored: unknown[]): string;

// ---- Lint engine ----
// The engine never sees source code: the host sends one syntax node with a bounded subtree, the
// checker's type texts and host facts, and gets the rule's findings back. Offsets are the host's
// own; they are compared and copied, never interpreted.

/** An offset range: start of the first character, end just past the range. */
export interface TextRange {
  start: number;
  end: number;
}

/**
 * One syntax node as the host sends it, as an object or as an array of these fields in this order
 * (at most eight, the first two required). Unknown keys are ignored. Depths are counted from the
 * visited node (depth 0); how deep the host serialises and where it puts type texts, property
 * names and text is each rule's `bridge`.
 */
export interface LintNodeObject {
  /** The node kind, e.g. "CallExpression", "MemberExpression", "Identifier". Required. */
  kind: string;
  /** Required; also accepted as `[start, end]` (unsigned 32-bit whole numbers, no order check). */
  range: TextRange | [number, number];
  /** The node's source text; null or absent when not sent. */
  text?: string | null;
  /** The checker's type texts of the node. */
  typeTexts?: string[];
  /** The property names of the node's type. */
  propertyNames?: string[];
  /**
   * Plain attributes ("name", "operator", "computed", "value", ...) and host facts: keys that
   * begin with "__". The rule options travel as "__ruleOptions": an array whose first element,
   * when it is an object, is the options object. Facts the engine derives itself, from
   * "__ancestorFacts", "__callFacts", "__symbolFacts" and "__returnTypeFacts", never replace a
   * key the host sent.
   */
  fields?: { [key: string]: JsonValue };
  /** Named children ("callee", "object", "property", "expression", ...). */
  children?: { [key: string]: LintNode };
  /** Named lists of children ("arguments", "expressions", ...), in source order. */
  childLists?: { [key: string]: LintNode[] };
}
export type LintNode =
  | LintNodeObject
  | [
      kind: string,
      range: TextRange | [number, number],
      text?: string | null,
      typeTexts?: string[],
      propertyNames?: string[],
      fields?: { [key: string]: JsonValue },
      children?: { [key: string]: LintNode },
      childLists?: { [key: string]: LintNode[] },
    ];

/** One text edit: an empty range inserts, an empty replacement deletes. */
export interface LintFix {
  range: TextRange;
  replacementText: string;
}

/** An optional change offered with a finding; its fixes apply together. */
export interface LintSuggestion {
  fixes: LintFix[];
  message: string;
  messageId: string;
}

/** One finding. `suggestions` is present only when there are some. */
export interface LintDiagnostic {
  message: string;
  messageId: string;
  range: TextRange;
  ruleName: string;
  suggestions?: LintSuggestion[];
}

/** A band of depths below the visited node (depth 0), both ends included. */
export interface NodeMetadataDepth {
  maxDepth: number;
  minDepth: number;
}

/**
 * What the host puts into the node it sends for a rule: the subtree down to `maxDepth`, type
 * texts, property names and source text on the depths of their bands (absent: none), and
 * "__symbolFacts" when `symbolFacts` is true (absent: false).
 */
export interface BridgeRequirements {
  maxDepth: number;
  propertyNames?: NodeMetadataDepth;
  symbolFacts?: true;
  text?: NodeMetadataDepth;
  typeTexts?: NodeMetadataDepth;
}

/** The description of one rule. */
export interface RuleMeta {
  bridge: BridgeRequirements;
  docsDescription: string;
  hasSuggestions: boolean;
  /** The node kinds the rule wants to see. */
  listeners: string[];
  /** Message id to text, as templates: a diagnostic's own message has placeholders such as "{{key}}" filled. */
  messages: { [messageId: string]: string };
  /** The rule name in kebab-case, e.g. "no-floating-promises". */
  name: string;
  requiresTypeTexts: boolean;
}

/**
 * Runs the rule `ruleName` on one node and returns what it reported, in report order ([] when
 * nothing). The node is read first: a node that does not read throws its reading error ("missing
 * field `range`", code "GenericFailure"); then an unknown rule throws "unknown native lint rule: "
 * and the name as given. The rule's listeners are not consulted. Further arguments are ignored.
 */
export function runNativeLintRule(ruleName: string, node: LintNode): LintDiagnostic[];

/** Every rule of the engine, in its fixed order. Arguments are ignored. */
export function nativeLintRuleMetas(...ignored: unknown[]): RuleMeta[];

// ---- Type texts ----
// Type texts are the type strings the TypeScript checker prints. They are trimmed of Unicode
// White_Space and compared with fixed texts byte for byte and case-sensitively. A text that is not
// a string, or a list that is not an array of strings, throws (code "StringExpected" or
// "ArrayExpected").

/** The category of a type text, as `classifyTypeText` names it. */
export type TypeTextKind =
  | 'any'
  | 'bigint'
  | 'boolean'
  | 'nullish'
  | 'number'
  | 'regexp'
  | 'string'
  | 'unknown'
  | 'other';

/** The input of `isUnsafeReturn` and `isUnsafeAssignment`; also accepted as `[sources, targets?]`. */
export interface UnsafeTypeFlowInput {
  /** Type texts of the value that flows. Required. */
  sourceTypeTexts: string[];
  /** Type texts of the place it flows to; absent means none. */
  targetTypeTexts?: string[];
}

/**
 * True when a value of the source types carries `any` unchecked into a target that is not any,
 * unknown or never (with no targets: when a source contains any). Throws with code
 * "GenericFailure", e.g. "missing field `sourceTypeTexts`", when the input does not read.
 */
export function isUnsafeReturn(input: UnsafeTypeFlowInput | [string[], string[]?]): boolean;
/** The same test as `isUnsafeReturn`, under its own function object. */
export function isUnsafeAssignment(input: UnsafeTypeFlowInput | [string[], string[]?]): boolean;
/** The top-level union and intersection parts: `splitTypeText("A | B<C & D>")` is `["A", "B<C & D>"]`. */
export function splitTypeText(typeText: string): string[];
/** The category of a type text; absent, empty or blank texts are "other". */
export function classifyTypeText(typeText?: string | null): TypeTextKind;
/** True when some text classifies as "any". */
export function isAnyLikeTypeTexts(typeTexts: string[]): boolean;
/** True when some text is an array or tuple type as a whole (`T[]`, `Array<T>`, `ReadonlyArray<T>`, `[A, B]`). */
export function isArrayLikeTypeTexts(typeTexts: string[]): boolean;
/** True when some text ends with "Error", or the property names hold both "name" and "message". */
export function isErrorLikeTypeTexts(typeTexts: string[], propertyNames?: string[] | null): boolean;
/** True when some text classifies as "number". */
export function isNumberLikeTypeTexts(typeTexts: string[]): boolean;
/** True when some text classifies as "string". */
export function isStringLikeTypeTexts(typeTexts: string[]): boolean;
/**
 * The top-level parts between `delimiter`, which must be exactly one character (any Unicode
 * character); otherwise throws "delimiter must contain exactly one character" (code "GenericFailure").
 */
export function splitTopLevelTypeText(typeText: string, delimiter: string): string[];
/** True when some text classifies as "bigint". */
export function isBigIntLikeTypeTexts(typeTexts: string[]): boolean;
/** True when some text classifies as "unknown" (which "never" does too). */
export function isUnknownLikeTypeTexts(typeTexts: string[]): boolean;
/** True when some text has a Promise, PromiseLike or Thenable part, or a property name is "then". */
export function isPromiseLikeTypeTexts(typeTexts: string[], propertyNames?: string[] | null): boolean;
/** True when some text is `string[]`, `readonly string[]`, `Array<string>...` or `ReadonlyArray<string>...`. */
export function isStringArrayLikeTypeTexts(typeTexts: string[]): boolean;

// ---- The API server client ----
// Handles (snapshot, project, type, symbol, node) are opaque strings, passed back exactly as
// received. Positions are UTF-16 offsets. Every method has an "Async" twin taking the same
// arguments and returning a promise of the same result; a bad argument is thrown by both forms,
// a failure of the operation is thrown by the blocking form and rejects the twin's promise, in
// both cases as an Error with code "GenericFailure" and the same message.

/** The options of `FenroApiClient.spawn`, `spawnAsync` and `spawnFenroApiClientAsync`. */
export interface SpawnOptions {
  /**
   * The server executable, as on a command line: a bare name such as "tsgo" is looked up on
   * this process's PATH; a path with "/" is used exactly as given, a relative one taken from
   * `cwd`.
   */
  executable: string;
  /** Working directory of the server; default: this process's. */
  cwd?: string | null;
  /** "msgpack" (default) or "jsonrpc"; anything else fails with "unknown fenro api mode". */
  mode?: 'jsonrpc' | 'msgpack' | null;
  /** How long one request may wait for its answer, in milliseconds; default 30000. */
  requestTimeoutMs?: number | null;
  /** Deadline of the shutdown steps of close, in milliseconds; default 2000. */
  shutdownTimeoutMs?: number | null;
  /** Bound of the outbound request queue (at least 1); default 256. */
  outboundCapacity?: number | null;
  allowUnstableUpstreamCalls?: boolean | null;
  /** Passes "--runExternalCode" to the server. */
  runExternalCode?: boolean | null;
}
/** The same options as an array, all eight in order (null for absent ones). */
export type SpawnOptionsArray = [
  string, string | null, string | null, number | null, number | null, number | null, boolean | null, boolean | null,
];

export interface InitializeResult {
  currentDirectory: string;
  useCaseSensitiveFileNames: boolean;
}

/** A file named by its path or by a URI. */
export type DocumentIdentifier = string | { uri: string };

/** What a snapshot update takes into account; every key is optional. */
export interface UpdateSnapshotParams {
  openProject?: string | null;
  fileChanges?:
    | { invalidateAll: boolean }
    | { changed?: DocumentIdentifier[]; created?: DocumentIdentifier[]; deleted?: DocumentIdentifier[] }
    | null;
  overlayChanges?: {
    upsert?: { document: DocumentIdentifier; text: string; version?: number | null; languageId?: string | null }[];
    delete?: DocumentIdentifier[];
  } | null;
}

export interface ProjectState {
  compilerOptions: JsonValue;
  configFileName: string;
  id: string;
  rootFiles: string[];
}
/** The answer of `updateSnapshot`; the snapshot stays registered until released or closed. */
export interface SnapshotState {
  changes?: {
    changedProjects?: { [project: string]: { changedFiles?: string[]; deletedFiles?: string[] } };
    removedProjects?: string[];
  };
  projects: ProjectState[];
  snapshot: string;
}

/** One type as the server describes it. */
export interface ApiType {
  checkType?: string;
  elementFlags: number[];
  extendsType?: string;
  fixedLength?: number;
  flags: number;
  id: string;
  indexType?: string;
  localTypeParameters: string[];
  objectFlags?: number;
  objectType?: string;
  outerTypeParameters: string[];
  readonly?: boolean;
  substConstraint?: string;
  symbol?: string;
  target?: string;
  texts: string[];
  typeParameters: string[];
  baseType?: string;
  value?: JsonValue;
}

/** One symbol as the server describes it. */
export interface ApiSymbol {
  checkFlags: number;
  declarations: string[];
  flags: number;
  id: string;
  name: string;
  valueDeclaration?: string;
}

/** One signature, completed with what the server leaves out ("getSignaturesOfType" of `callJson`). */
export interface ApiSignature {
  declaration?: string;
  flags: number;
  id: string;
  parameterSymbols?: ApiSymbol[];
  /** One list of type texts per parameter. */
  parameterTypeTexts?: string[][];
  parameters: string[];
  target?: string;
  thisParameter?: string;
  thisParameterSymbol?: ApiSymbol;
  thisParameterTypeTexts?: string[];
  /** The text after "=" of each type parameter of the declaration, "" for none. */
  typeParameterDefaultTexts?: string[];
  typeParameters: string[];
}

/** The params of "getBaseTypes" and "getTypesOfType" (an object, or an array in this order). */
export interface TypeProjectParams {
  snapshot: string;
  project: string;
  type: string;
  /** The type's own texts, for the base types' fallback. */
  texts?: string[];
}

/** `TypeProjectParams` as an array. */
export type TypeProjectParamsArray = [snapshot: string, project: string, type: string, texts?: string[] | null];

/** The params of "getSignaturesOfType"; `sourceText` is read for `file` when both are given. */
export interface SignatureOfTypeParams {
  snapshot: string;
  project: string;
  type: string;
  /** 0 call signatures, 1 construct signatures. */
  kind: number;
  file?: string | null;
  sourceText?: string | null;
}

/** The params of "getCallSignatureFacts". */
export interface CallSignatureFactsParams extends SignatureOfTypeParams {
  /** For each argument of the call, its candidate type texts. */
  argumentTypeTexts?: string[][];
  explicitTypeArgumentTexts?: string[];
}

/** The answer of "getCallSignatureFacts"; {} when the type has no signature of the kind. */
export interface CallSignatureFacts {
  expectedArgumentTypeTexts?: string[][];
  /** false when every explicit type argument equals the default at its position; else absent. */
  explicitTypeArgumentsRequired?: false;
  signature?: ApiSignature;
}

/** The server's parse of a project configuration file. */
export interface ConfigFileResult {
  fileNames: string[];
  options: JsonValue;
  raw?: JsonValue;
}

/** Blocking methods, each also available with "Async" appended (see `FenroApiClientAsync`). */
export interface FenroApiClientMethods {
  /** Any server method whose answer is bytes (a Buffer); params default to null. */
  callBinary(method: string, params?: JsonValue): Uint8Array | null;
  /**
   * Any server method, answered by the server; params default to null. Four names are answered
   * by the client itself: "getBaseTypes" and "getTypesOfType" (`TypeProjectParams`),
   * "getSignaturesOfType" (`SignatureOfTypeParams`, answering `ApiSignature[]`) and
   * "getCallSignatureFacts" (`CallSignatureFactsParams`, answering `CallSignatureFacts`).
   */
  callJson(method: 'getBaseTypes' | 'getTypesOfType', params: TypeProjectParams | TypeProjectParamsArray): ApiType[];
  callJson(method: 'getSignaturesOfType', params: SignatureOfTypeParams): ApiSignature[];
  callJson(method: 'getCallSignatureFacts', params: CallSignatureFactsParams): CallSignatureFacts;
  callJson(method: string, params?: JsonValue): JsonValue;
  /** Releases the registered snapshots, then stops the server. */
  close(): void;
  getAliasedSymbol(snapshot: string, project: string, symbol: string): ApiSymbol | null;
  /** The constraint of a type parameter, or of another type; null when it has none. */
  getConstraintOfType(snapshot: string, project: string, type: string): ApiType | null;
  getDeclaredTypeOfSymbol(snapshot: string, project: string, symbol: string): ApiType | null;
  /** The file decoded; null when the server does not know it. */
  getEncodedSourceFile(snapshot: string, project: string, file: string): EncodedSourceFile | null;
  /** Never null: [] when the server has none. */
  getExportsOfModule(snapshot: string, project: string, symbol: string): ApiSymbol[];
  getImmediateAliasedSymbol(snapshot: string, project: string, symbol: string): ApiSymbol | null;
  getPropertyOfType(snapshot: string, project: string, type: string, name: string): ApiSymbol | null;
  /** The server's encoded source file as bytes (a Buffer); null when the server does not know the file. */
  getSourceFile(snapshot: string, project: string, file: string): Uint8Array | null;
  getStringType(snapshot: string, project: string): ApiType;
  getSymbolAtPosition(snapshot: string, project: string, file: string, position: number): ApiSymbol | null;
  getSymbolOfType(snapshot: string, type: string, project?: string | null): ApiSymbol | null;
  getSymbolsAtPositions(snapshot: string, project: string, file: string, positions: number[]): (ApiSymbol | null)[];
  /**
   * The type arguments of a reference; [] without asking the server unless `objectFlags` has
   * bit 4 (reference) or 32 (mapped).
   */
  getTypeArguments(snapshot: string, project: string, type: string, objectFlags?: number | null): ApiType[];
  /**
   * The type arguments of `type`, reconciled with those written in `sourceText` between `start`
   * and `end` (UTF-16 offsets); [] without asking unless `objectFlags` has bit 4 or 32.
   */
  getTypeArgumentsAtSourceRange(
    snapshot: string, project: string, type: string, objectFlags: number | null | undefined,
    file: string, start: number, end: number, sourceText: string,
  ): ApiType[];
  getTypeAtPosition(snapshot: string, project: string, file: string, position: number): ApiType | null;
  /**
   * The type of the node at [start, end) of `sourceText` (UTF-16 offsets): asked at `start`, then
   * at a position read from the node's text by its ESTree kind ("MemberExpression",
   * "Identifier", "MethodDefinition", "TSAsExpression", ...).
   */
  getTypeAtSourceRange(
    snapshot: string, project: string, file: string, start: number, end: number, sourceText: string,
    nodeKind?: string | null,
  ): ApiType | null;
  getTypeOfSymbol(snapshot: string, project: string, symbol: string): ApiType | null;
  getTypesAtPositions(snapshot: string, project: string, file: string, positions: number[]): (ApiType | null)[];
  /** The server's answer to the handshake, asked once per client. */
  initialize(): InitializeResult;
  isTypeAssignableTo(snapshot: string, project: string, source: string, target: string): boolean;
  parseConfigFile(file: string): ConfigFileResult;
  /** Releases a registered snapshot, or sends a plain "release" for any other handle. */
  releaseHandle(handle: string): void;
  /** `location` is a node handle; flags are the checker's TypeFormatFlags. */
  typeToString(snapshot: string, project: string, type: string, location?: string | null, flags?: number | null): string;
  /** A new snapshot, kept in the client's registry until released or closed. */
  updateSnapshot(params?: UpdateSnapshotParams | null): SnapshotState;
}

/**
 * The "Async" twins: the same arguments, a promise of the same result (`callJsonAsync` is written
 * out, since a mapped type sees only the last of its overloads).
 */
export type FenroApiClientAsync = {
  [K in Exclude<keyof FenroApiClientMethods, 'callJson'> as `${K}Async`]: (
    ...args: Parameters<FenroApiClientMethods[K]>
  ) => Promise<ReturnType<FenroApiClientMethods[K]>>;
} & FenroApiClientCallJsonAsync;

export interface FenroApiClientCallJsonAsync {
  callJsonAsync(method: 'getBaseTypes' | 'getTypesOfType', params: TypeProjectParams | TypeProjectParamsArray): Promise<ApiType[]>;
  callJsonAsync(method: 'getSignaturesOfType', params: SignatureOfTypeParams): Promise<ApiSignature[]>;
  callJsonAsync(method: 'getCallSignatureFacts', params: CallSignatureFactsParams): Promise<CallSignatureFacts>;
  callJsonAsync(method: string, params?: JsonValue): Promise<JsonValue>;
}

export interface FenroApiClient extends FenroApiClientMethods, FenroApiClientAsync {}

/** The API server client. Instances are made only by its static factories. */
export declare class FenroApiClient {
  private constructor();
  /** Starts the server (no request is sent yet). */
  static spawn(options: SpawnOptions | SpawnOptionsArray): FenroApiClient;
  /** As `spawn`; options that do not read are thrown, a failure to start rejects. */
  static spawnAsync(options: SpawnOptions | SpawnOptionsArray): Promise<FenroApiClient>;
}

/** The same as `FenroApiClient.spawnAsync`. */
export function spawnFenroApiClientAsync(options: SpawnOptions | SpawnOptionsArray): Promise<FenroApiClient>;

/** Present by name only; never instantiated. */
export declare class UnitApiTask {
  private constructor();
}
/** Present by name only; never instantiated. */
export declare class BinaryApiTask {
  private constructor();
}
/** Present by name only; never instantiated. */
export declare class SpawnApiClientTask {
  private constructor();
}
// ---- Encoded source files, span maps and content mappers ----

/** 0 Linear, 1 Opaque, 2 OpaqueAlt (mapped like Opaque). */
export type SpanMapKind = 0 | 1 | 2;
/** 0 Exact, 1 WholeSegment, 2 Composite, 3 Unmapped. */
export type SpanMapFidelity = 0 | 1 | 2 | 3;

/** A segment of a span map: a virtual range paired with an original range. */
export interface SpanMapSegment {
  features: number;
  kind: SpanMapKind;
  originalEnd: number;
  originalStart: number;
  virtualEnd: number;
  virtualStart: number;
}
/**
 * A segment as `fromSegments` reads it: an object (`features` defaults to 0xFFFFF, all twenty
 * feature bits) or `[virtualStart, virtualEnd, originalStart, originalEnd, kind, features?]`,
 * holding ends, not lengths. An end before its start is refused.
 */
export type SpanMapSegmentInput =
  | (Omit<SpanMapSegment, 'features'> & { features?: number })
  | [number, number, number, number, SpanMapKind]
  | [number, number, number, number, SpanMapKind, number];

/**
 * An offset range of the source files and span maps, written `{ pos, end }` (the lint engine's
 * `TextRange` is `{ start, end }`).
 */
export interface SourceTextRange {
  end: number;
  pos: number;
}
export interface MappedPosition {
  fidelity: SpanMapFidelity;
  position: number;
}
export interface MappedRange {
  fidelity: SpanMapFidelity;
  range: SourceTextRange;
}

export interface DiagnosticDirective {
  originalRange: SourceTextRange;
  /** 0 or 1, carried through. */
  policy: number;
  unusedCode: number;
  virtualRange: SourceTextRange;
}
export interface ContentMapping {
  canonicalSourceFileName?: string;
  contentMapper: string;
  diagnosticDirectives: DiagnosticDirective[];
  spanMap: SpanMapSegment[];
  supplementalSourceFileNames: string[];
  virtualFileName: string;
}
/** A decoded encoded source file (protocol versions 7 and 8). */
export interface EncodedSourceFile {
  contentMapping?: ContentMapping;
  fileName: string;
  languageVariant: number;
  originalText: string;
  path: string;
  protocolVersion: number;
  scriptKind: number;
  text: string;
}
/** A content-mapper entry of a project configuration. */
export interface ContentMapperDefinition {
  extensions: string[];
  options?: JsonValue;
  package: string;
}

/**
 * Decodes an encoded source file. A refusal throws "protocol error: " and the decoder's text,
 * e.g. "encoded source file is 10 bytes, shorter than the 44 byte header". A zero-length or
 * detached array is a payload of 0 bytes.
 */
export function decodeSourceFile(bytes: Uint8Array): EncodedSourceFile;
/** The file's span map, or null when the file has no content mapping; decode failures throw. */
export function spanMapForSourceFile(bytes: Uint8Array): FenroSpanMap | null;
/** The "contentMappers" entries of a configuration (or of its "raw" value); bad entries are dropped. */
export function contentMappersFromConfig(config: JsonValue): ContentMapperDefinition[];
/** True when the bytes decode and carry a content mapping; never throws on content. */
export function isContentMappedSourceFile(bytes: Uint8Array): boolean;

/**
 * Positions between a generated (virtual) text and its original. Masks select segments whose
 * features share a bit with them: original-to-virtual queries default to 0xFFFFF; without a mask
 * virtual-to-original queries test no features, and with one only their fidelity can change.
 */
export declare class FenroSpanMap {
  private constructor();
  static fromSegments(segments: SpanMapSegmentInput[]): FenroSpanMap;
  originalToVirtualPositions(position: number, mask?: number | null): MappedPosition[];
  originalToVirtualSpans(start: number, end: number, mask?: number | null): MappedRange[];
  /** The segments sorted by virtualStart (stable). */
  readonly segments: SpanMapSegment[];
  readonly segmentCount: number;
  virtualToOriginalPosition(position: number, mask?: number | null): MappedPosition;
  /** An end before start is raised to start. */
  virtualToOriginalSpan(start: number, end: number, mask?: number | null): MappedRange;
}

// ---- Virtual documents ----

/** A line (lines end at "\n") and a column counted in UTF-16 code units; also `[line, character]`. */
export interface Position {
  character: number;
  line: number;
}
export interface Range {
  end: Position;
  start: Position;
}
/** An edit: without a range the text replaces the whole document. Also `[range, rangeLength, text]`. */
export interface VirtualChange {
  range?: Range | [Position | [number, number], Position | [number, number]] | null;
  /** Carried into the result, never used. */
  rangeLength?: number | null;
  text: string;
}
/** An applied edit as applyChanges returns it. */
export interface TextDocumentContentChangeEvent {
  range?: Range;
  rangeLength?: number;
  text: string;
}
export interface VirtualDocumentState {
  languageId: string;
  text: string;
  uri: string;
  version: number;
}

/** A text document that takes incremental edits. */
export declare class FenroVirtualDocument {
  private constructor();
  /**
   * Applies the edits in order, each to the text the ones before it left, and raises the version
   * once. When one edit fails ("protocol error: virtual edit is out of bounds", "... splits a
   * code point", "... has an inverted range") nothing changes: not the text, not the version.
   */
  applyChanges(changes: (VirtualChange | [VirtualChange['range'], number | null, string])[]): TextDocumentContentChangeEvent[];
  /** uri "fenro://" + key + path (with a leading "/"); the key must be a valid URI authority. */
  static inMemory(key: string, path: string, languageId: string, text: string): FenroVirtualDocument;
  readonly languageId: string;
  /** Replaces the whole text and raises the version. */
  replace(text: string): void;
  state(): VirtualDocumentState;
  readonly text: string;
  /** uri "untitled:" + path (with a leading "/"); a path that breaks URI syntax is refused. */
  static untitled(path: string, languageId: string, text: string): FenroVirtualDocument;
  readonly uri: string;
  /** 1 at creation; stays at 2147483647 once there. */
  readonly version: number;
}
