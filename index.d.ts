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
