/// <reference types="node" />
// The tools as functions. Paths are the caller's; ICNS files may also be
// given as Buffers.

/** Thrown where a tool fails: its message, without "Error: ". */
export class IcnspackError extends Error {
  /** The tool's exit status: 255 for any error. */
  status: number;
  /** Everything the tool wrote to standard error. */
  stderr: string;
  /**
   * The system's code where the message ends with its error ("ENOENT",
   * "EILSEQ", "EACCES" and the like), else "ICNSPACK_INVALID": the tool
   * found fault with what it was given.
   */
  code: string;
  /** The path the call was given, or the name messages give a Buffer. */
  path: string;
}

/** How icnsmake draws the icon; its command's options of the same names. */
export interface MakeOptions {
  /** true: --shape, Apple's grid; false: --no-shape, full-bleed meant. */
  shape?: boolean;
  /** With shape: the plate's colour, #RRGGBB, #RRGGBBAA or "none". */
  background?: string;
  /** With shape: "contain" keeps all of a photo on the plate. */
  fit?: 'contain';
  /** With shape: the share of the body's side a glyph takes, in percent. */
  inset?: number;
  /** Also a Windows icon. */
  ico?: boolean;
  /** Also a Linux icon theme's files. */
  theme?: boolean;
  /** The icon's name in the theme (default: the source's, or "input"). */
  name?: string;
}

/**
 * Makes an icon from a master image, an SVG, an iconset folder or an older
 * ICNS file, given as a path or as a Buffer.
 */
export function make(source: string | Buffer, options?: MakeOptions): {
  icns: Buffer;
  /** With options.ico. */
  ico?: Buffer;
  /** With options.theme: "hicolor/16x16/apps/NAME.png" and the like. */
  theme?: Record<string, Buffer>;
  /** icnsmake's advice, without "Warning: ". */
  warnings: string[];
};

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
