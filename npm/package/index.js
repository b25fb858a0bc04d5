// The tools as functions: each runs its command in a process of its own
// (a tool ends its process when it is done), in a folder of its own, and
// gives back what it made as Buffers, or throws an IcnspackError that
// carries the tool's own message and exit status.
'use strict';
const childProcess = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');

class IcnspackError extends Error {
  constructor(message, status, stderr, code, path) {
    super(message);
    this.name = 'IcnspackError';
    this.status = status;
    this.stderr = stderr;
    this.code = code;
    this.path = path;
  }
}

// The system's errors a tool's message may end with, by their codes.
const kSystemErrors = {
  'No such file or directory': 'ENOENT',
  'Illegal byte sequence': 'EILSEQ',
  'Permission denied': 'EACCES',
  'Not a directory': 'ENOTDIR',
  'Is a directory': 'EISDIR',
  'No space left on device': 'ENOSPC',
  'File exists': 'EEXIST',
};

// Runs tool with args in cwd; its status, standard output and error.
function runTool(tool, args, cwd) {
  const result = childProcess.spawnSync(
      process.execPath, [path.join(__dirname, 'bin', tool + '.js'), ...args],
      {cwd, encoding: 'buffer', maxBuffer: 1 << 30});
  if (result.error) throw result.error;
  return {
    status: result.status,
    stdout: result.stdout.toString('utf8'),
    stderr: result.stderr.toString('utf8'),
  };
}

// The error for a run on where that failed: its first error line, less
// "Error: ", and the system's code that line ends with, or
// "ICNSPACK_INVALID" where the tool found fault with what it was given.
function failure(result, where) {
  const line = result.stderr.split('\n').find((l) => l.startsWith('Error: '));
  const message = line ? line.slice('Error: '.length) : result.stderr.trim();
  const reason = message.slice(message.lastIndexOf(': ') + 1).trim();
  return new IcnspackError(message, result.status, result.stderr,
                           kSystemErrors[reason] || 'ICNSPACK_INVALID', where);
}

// Calls work with a fresh folder, removed afterwards.
function inFolder(work) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'icnspack-'));
  try {
    return work(folder);
  } finally {
    fs.rmSync(folder, {recursive: true, force: true});
  }
}

// The ICNS file given as a path, or as a Buffer written into folder as
// "input.icns", the name messages give it.
function icnsPath(icns, folder) {
  if (!Buffer.isBuffer(icns)) return path.resolve(icns);
  fs.writeFileSync(path.join(folder, named(icns)), icns);
  return named(icns);
}

// The path an ICNS file was given as, or the name messages give a Buffer.
function named(icns) {
  return Buffer.isBuffer(icns) ? 'input.icns' : icns;
}

function pack(iconset) {
  const source = path.resolve(iconset);
  return inFolder((folder) => {
    const result = runTool('icnspack', [source], folder);
    if (result.status !== 0) throw failure(result, iconset);
    const made = fs.readdirSync(folder).find((n) => n.endsWith('.icns'));
    return fs.readFileSync(path.join(folder, made));
  });
}

function unpack(icns) {
  return inFolder((folder) => {
    const input = icnsPath(icns, folder);
    const out = path.join(folder, 'out');
    fs.mkdirSync(out);
    const result = runTool('icnsunpack', ['-d', out, '--', input], folder);
    if (result.status !== 0) throw failure(result, named(icns));
    const iconset = path.join(out, fs.readdirSync(out)[0]);
    const files = {};
    for (const name of fs.readdirSync(iconset)) {
      files[name] = fs.readFileSync(path.join(iconset, name));
    }
    return files;
  });
}

function list(icns) {
  return inFolder((folder) => {
    const result = runTool('icnsunpack', ['-l', '--', icnsPath(icns, folder)],
                           folder);
    if (result.status !== 0) throw failure(result, named(icns));
    return result.stdout;
  });
}

function test(icns) {
  return inFolder((folder) => {
    const result = runTool('icnsunpack', ['-t', '--', icnsPath(icns, folder)],
                           folder);
    if (result.status !== 0 && result.status !== 1) {
      throw failure(result, named(icns));
    }
    const lines = result.stderr.split('\n');
    const after = (prefix) => lines.filter((l) => l.startsWith(prefix))
                                  .map((l) => l.slice(prefix.length));
    return {
      sound: result.status === 0,
      problems: after('Error: '),
      warnings: after('Warning: '),
    };
  });
}

// The files under folder, by their paths from it with "/" between names.
function filesUnder(folder, prefix = '') {
  const files = {};
  for (const entry of fs.readdirSync(folder, {withFileTypes: true})) {
    const name = prefix + entry.name;
    const full = path.join(folder, entry.name);
    if (entry.isDirectory()) {
      Object.assign(files, filesUnder(full, name + '/'));
    } else {
      files[name] = fs.readFileSync(full);
    }
  }
  return files;
}

// icnsmake's options, as its arguments.
function makeArguments(options) {
  const args = [];
  if (options.shape === true) args.push('--shape');
  if (options.shape === false) args.push('--no-shape');
  if (options.background !== undefined) {
    args.push('--background', String(options.background));
  }
  if (options.fit !== undefined) args.push('--fit', String(options.fit));
  if (options.inset !== undefined) args.push('--inset', String(options.inset));
  if (options.name !== undefined) args.push('--name', String(options.name));
  return args;
}

function make(source, options = {}) {
  return inFolder((folder) => {
    let input = source;
    if (Buffer.isBuffer(source)) {
      fs.writeFileSync(path.join(folder, 'input'), source);
      input = 'input';
    } else {
      input = path.resolve(source);
    }
    const outs = ['-o', 'out.icns'];
    if (options.ico) outs.push('-o', 'out.ico');
    if (options.theme) outs.push('-o', path.join('theme', 'hicolor'));
    const result = runTool(
        'icnsmake', [...outs, ...makeArguments(options), '--', input], folder);
    if (result.status !== 0) {
      throw failure(result, Buffer.isBuffer(source) ? 'input' : source);
    }
    const made = {icns: fs.readFileSync(path.join(folder, 'out.icns'))};
    if (options.ico) made.ico = fs.readFileSync(path.join(folder, 'out.ico'));
    if (options.theme) made.theme = filesUnder(path.join(folder, 'theme'));
    made.warnings = result.stderr.split('\n')
                        .filter((l) => l.startsWith('Warning: '))
                        .map((l) => l.slice('Warning: '.length));
    return made;
  });
}

module.exports = {make, pack, unpack, list, test, IcnspackError};
