// Types of the native module's exports.

/**
 * A JSON value as the module reads arguments and writes results. Objects are read by their own
 * enumerable string keys; results list their keys in ascending order, and unsigned integers above
 * 2^63-1 arrive as strings of their decimal digits.
 */
export type JsonValue = null | boolean | number | string | JsonValue[] | { [key: string]: JsonValue };

/**
 * The errors the module throws or rejects with. `code` is "GenericFailure" for every failure of
 * the system (the message is its display text) and "InvalidArg" for an argument that cannot be
 * converted into a JSON value (undefined, a symbol, a function, a bigint, NaN, an infinity,
 * nesting deeper than 128 levels, a cyclic object).
 */
export interface FenroNativeError extends Error {
  code: 'GenericFailure' | 'InvalidArg' | (string & {});
}

/** The module's version text, "1.15.0". Arguments are ignored. */
export function version(...ignored: unknown[]): string;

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

/** The API server client. Instances are made only by its static factories. */
export declare class FenroApiClient {
  private constructor();
}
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
/** Positions between a generated text and its original. */
export declare class FenroSpanMap {
  private constructor();
}
/** A text document that takes incremental edits. */
export declare class FenroVirtualDocument {
  private constructor();
}
