// Types of the native module's exports.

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
