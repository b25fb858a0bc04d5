/// <reference types="node" />
// The tools as functions, each run in a worker thread: a Promise, and a
// *Sync twin. Paths are the caller's; files may also be given as bytes.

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
  /** Also macOS 26's layered icon package, NAME.icon's files. */
  iconPackage?: boolean;
  /**
   * The icon's name: in the theme and the package (default: the
   * source's, or "input"), and, for a Buffer, in messages.
   */
  name?: string;
}

/** What make() made. */
export interface Made {
  icns: Buffer;
  /** With options.ico. */
  ico?: Buffer;
  /** With options.theme: "hicolor/16x16/apps/NAME.png" and the like. */
  theme?: Record<string, Buffer>;
  /** With options.iconPackage: "icon.json" and "Assets/NAME.svg" or .png. */
  iconPackage?: Record<string, Buffer>;
  /** icnsmake's advice, without "Warning: ". */
  warnings: string[];
}

/** One element of an ICNS file, as icnsunpack -l lists it. */
export interface Entry {
  /** Where the element starts in the file. */
  offset: number;
  /** Its four-character type, "ic10"; escaped as in messages where odd. */
  type: string;
  /** Its data's length in bytes, less its header's eight. */
  length: number;
  /** What it holds: "PNG", "JPEG 2000", "ARGB", "8-bit mask" and so on. */
  kind: string;
  /** Its image's size in pixels, where its data says. */
  size: {width: number; height: number} | null;
  /** The file unpacking gives it, or null where it is left out. */
  file: string | null;
}

/** What test() found. */
export interface Tested {
  sound: boolean;
  /** Each problem, without "Error: ". */
  problems: string[];
  /** Each piece of advice, without "Warning: ". */
  warnings: string[];
}

/** An ICNS file, as its path or its bytes (named "input.icns"). */
export type Icns = string | Uint8Array;

/** An iconset, as its folder's path or its files' bytes by name. */
export type Iconset = string | Record<string, Uint8Array>;

/**
 * Makes an icon from a master image, an SVG, an iconset folder or an older
 * ICNS file, given as a path or as its bytes.
 */
export function make(source: string | Uint8Array, options?: MakeOptions):
    Promise<Made>;
export function makeSync(source: string | Uint8Array, options?: MakeOptions):
    Made;

/** Packs an iconset, each recognised file byte for byte. */
export function pack(iconset: Iconset): Promise<Buffer>;
export function packSync(iconset: Iconset): Buffer;

/** Unpacks an ICNS file into its iconset's files, by name. */
export function unpack(icns: Icns): Promise<Record<string, Buffer>>;
export function unpackSync(icns: Icns): Record<string, Buffer>;

/** icnsunpack -p: every image of an ICNS file as a PNG file, by name. */
export function exportPngs(icns: Icns): Promise<Record<string, Buffer>>;
export function exportPngsSync(icns: Icns): Record<string, Buffer>;

/** icnsunpack -l: the file's elements. */
export function list(icns: Icns): Promise<Entry[]>;
export function listSync(icns: Icns): Entry[];

/** icnsunpack -t: whether the file is sound, its problems and advice. */
export function test(icns: Icns): Promise<Tested>;
export function testSync(icns: Icns): Tested;
