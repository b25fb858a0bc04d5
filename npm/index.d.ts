// The tools as functions. Paths are the caller's; ICNS files may also be
// given as Buffers.

/** Thrown where a tool fails: its message, without "Error: ". */
export class IcnspackError extends Error {
  /** The tool's exit status: 255 for any error. */
  status: number;
  /** Everything the tool wrote to standard error. */
  stderr: string;
}

/** Packs an iconset folder, each recognised file byte for byte. */
export function pack(iconset: string): Buffer;

/** Unpacks an ICNS file into its iconset's files, by name. */
export function unpack(icns: string | Buffer): Record<string, Buffer>;

/** icnsunpack -l: the file's elements, a line each. */
export function list(icns: string | Buffer): string;

/** icnsunpack -t: whether the file is sound, its problems and advice. */
export function test(icns: string | Buffer): {
  sound: boolean;
  problems: string[];
  warnings: string[];
};
