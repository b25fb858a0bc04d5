// The tools as functions. Each runs its tool in a worker thread of this
// process (thread.js), never in a process of its own, so that it works the
// same inside Electron's main process and a packaged app; in a folder of
// its own, removed afterwards. Each returns a Promise of what the tool made,
// as Buffers, or rejects with an IcnspackError that carries the tool's own
// message and exit status; its *Sync twin returns or throws the same,
// waiting for the thread in Atomics.wait.
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const {MessageChannel, Worker, receiveMessageOnPort} =
    require('worker_threads');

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

const kThread = path.join(__dirname, 'thread.js');

// Starts tool with args in a thread, in folder; the thread, and the port
// and shared word on which it answers.
function startTool(tool, args, folder) {
  const done = new Int32Array(new SharedArrayBuffer(4));
  const {port1, port2} = new MessageChannel();
  const worker = new Worker(kThread, {
    workerData: {tool, args, folder, port: port2, done},
    transferList: [port2],
    stdout: true, stderr: true,
  });
  // What ended a thread that fails is in its answer, as in a command's
  // messages and status.
  worker.on('error', () => {});
  return {worker, port: port1, done};
}

// The answer a tool's thread posted: its status, and its standard output
// and error as text.
function answered(message) {
  // A Buffer crosses to another thread as the bytes of a Uint8Array.
  const text = (bytes) =>
      Buffer.from(bytes.buffer, bytes.byteOffset, bytes.length).toString();
  return {
    status: message.status,
    stdout: text(message.stdout),
    stderr: text(message.stderr),
  };
}

// The error of a thread that ended with no answer, which it gives as it
// ends however it ends: node stopped it.
function lost(tool) {
  return new Error(tool + '\'s thread ended with no answer');
}

// What the file system and the tools are to an operation, in one of two
// forms: each call gives its value (sync), or a Promise of it (async).
const sync = {
  mkdtemp: (prefix) => fs.mkdtempSync(prefix),
  remove: (folder) => fs.rmSync(folder, {recursive: true, force: true}),
  mkdir: (folder) => fs.mkdirSync(folder, {recursive: true}),
  write: (file, bytes) => fs.writeFileSync(file, bytes),
  read: (file) => fs.readFileSync(file),
  list: (folder) => fs.readdirSync(folder, {withFileTypes: true}),
  run(tool, args, folder) {
    const {worker, port, done} = startTool(tool, args, folder);
    try {
      Atomics.wait(done, 0, 0);
      const message = receiveMessageOnPort(port);
      if (!message) throw lost(tool);
      return answered(message.message);
    } finally {
      port.close();
      worker.terminate();
    }
  },
};
const async = {
  mkdtemp: (prefix) => fs.promises.mkdtemp(prefix),
  remove: (folder) => fs.promises.rm(folder, {recursive: true, force: true}),
  mkdir: (folder) => fs.promises.mkdir(folder, {recursive: true}),
  write: (file, bytes) => fs.promises.writeFile(file, bytes),
  read: (file) => fs.promises.readFile(file),
  list: (folder) => fs.promises.readdir(folder, {withFileTypes: true}),
  run(tool, args, folder) {
    const {worker, port} = startTool(tool, args, folder);
    return new Promise((resolve, reject) => {
      port.once('message', (message) => resolve(answered(message)));
      worker.once('exit', () => {
        // The answer is posted before the thread ends, so it is there now
        // if it ever will be.
        setImmediate(() => reject(lost(tool)));
      });
    }).finally(() => port.close());
  },
};

// Runs operation, a generator that yields what io's calls give, with each
// value in hand (sync).
function runSync(operation, ...args) {
  const steps = operation(sync, ...args);
  for (let step = steps.next();; step = steps.next(step.value)) {
    if (step.done) return step.value;
  }
}

// Runs operation with each Promise it yields settled first (async).
async function runAsync(operation, ...args) {
  const steps = operation(async, ...args);
  let step = steps.next();
  while (!step.done) {
    let value;
    try {
      value = await step.value;
    } catch (error) {
      step = steps.throw(error);
      continue;
    }
    step = steps.next(value);
  }
  return step.value;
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

// The lines of text that begin with prefix, without it.
function linesAfter(text, prefix) {
  return text.split('\n').filter((l) => l.startsWith(prefix))
      .map((l) => l.slice(prefix.length));
}

// A path as the tools take it: the caller's, made absolute; on Windows
// with slashes, as the tools split names at slashes alone.
function toolPath(given) {
  const absolute = path.resolve(given);
  return process.platform === 'win32' ? absolute.replace(/\\/g, '/') : absolute;
}

// A name the caller gives for a file of its own: one name, no folder.
function plainName(name, what) {
  if (typeof name !== 'string' || name === '' || name === '.' ||
      name === '..' || /[\/\\\0]/.test(name)) {
    throw new TypeError(what + ' must be a file name without a folder, not ' +
                        JSON.stringify(name));
  }
  return name;
}

// Calls work with io and a fresh folder, which is removed afterwards.
function* inFolder(io, work) {
  const folder = yield io.mkdtemp(path.join(os.tmpdir(), 'icnspack-'));
  try {
    return yield* work(folder);
  } finally {
    yield io.remove(folder);
  }
}

// The ICNS file given as a path, or as a Buffer written into folder as
// "input.icns", the name messages give it; and that name.
function* icnsInput(io, icns, folder) {
  // A Buffer is a Uint8Array.
  if (!(icns instanceof Uint8Array)) {
    return {arg: toolPath(icns), shown: icns};
  }
  yield io.write(path.join(folder, 'input.icns'), icns);
  return {arg: 'input.icns', shown: 'input.icns'};
}

// The files under folder, by their paths from it with "/" between names.
function* filesUnder(io, folder, prefix = '') {
  const files = {};
  for (const entry of yield io.list(folder)) {
    const name = prefix + entry.name;
    const full = path.join(folder, entry.name);
    if (entry.isDirectory()) {
      Object.assign(files, yield* filesUnder(io, full, name + '/'));
    } else {
      files[name] = yield io.read(full);
    }
  }
  return files;
}

function* pack(io, iconset) {
  return yield* inFolder(io, function*(folder) {
    let arg = null, shown = iconset;
    if (typeof iconset === 'string') {
      arg = toolPath(iconset);
    } else if (iconset && typeof iconset === 'object') {
      shown = arg = 'input.iconset';
      yield io.mkdir(path.join(folder, arg));
      for (const [name, bytes] of Object.entries(iconset)) {
        yield io.write(path.join(folder, arg, plainName(name, 'A file\'s name')),
                       bytes);
      }
    } else {
      throw new TypeError('pack takes an iconset folder, or an object of ' +
                          'its files\' Buffers by name');
    }
    const result = yield io.run('icnspack', [arg], folder);
    if (result.status !== 0) throw failure(result, shown);
    const made = (yield io.list(folder))
                     .find((entry) => entry.name.endsWith('.icns'));
    return yield io.read(path.join(folder, made.name));
  });
}

// The files of icnsunpack's iconset from icns, with extra arguments.
function* unpacked(io, icns, extra) {
  return yield* inFolder(io, function*(folder) {
    const input = yield* icnsInput(io, icns, folder);
    const result =
        yield io.run('icnsunpack', [...extra, '-d', 'out', '--', input.arg],
                     folder);
    if (result.status !== 0) throw failure(result, input.shown);
    const [iconset] = yield io.list(path.join(folder, 'out'));
    return yield* filesUnder(io, path.join(folder, 'out', iconset.name));
  });
}

function* unpack(io, icns) {
  return yield* unpacked(io, icns, []);
}

function* exportPngs(io, icns) {
  return yield* unpacked(io, icns, ['-p']);
}

// The entries of icnsunpack -l's table: its header says where each column
// starts, the numbers aligned right, the rest left.
function entriesOf(listing) {
  const lines = listing.split('\n');
  const header = lines[1] || '';
  const at = (name) => header.indexOf(name);
  const typeAt = at('type'), dataAt = at('data'), fileAt = at('file');
  const lengthEnd = at('length') + 'length'.length;
  const entries = [];
  for (const line of lines.slice(2)) {
    if (line === '') continue;
    const data = line.slice(dataAt, fileAt).trimEnd();
    const file = line.slice(fileAt);
    const sized = /^(.*) (\d+)x(\d+)$/.exec(data);
    const cells = line.slice(typeAt, lengthEnd).trimEnd();
    const length = /\d+$/.exec(cells)[0];
    entries.push({
      offset: Number(line.slice(0, typeAt)),
      type: cells.slice(0, cells.length - length.length).trimEnd()
                .padEnd(4, ' '),
      length: Number(length),
      kind: sized ? sized[1] : data,
      size: sized ? {width: Number(sized[2]), height: Number(sized[3])}
                  : null,
      file: file.startsWith('(') ? null : file,
    });
  }
  return entries;
}

function* list(io, icns) {
  return yield* inFolder(io, function*(folder) {
    const input = yield* icnsInput(io, icns, folder);
    const result = yield io.run('icnsunpack', ['-l', '--', input.arg], folder);
    if (result.status !== 0) throw failure(result, input.shown);
    return entriesOf(result.stdout);
  });
}

function* test(io, icns) {
  return yield* inFolder(io, function*(folder) {
    const input = yield* icnsInput(io, icns, folder);
    const result = yield io.run('icnsunpack', ['-t', '--', input.arg], folder);
    if (result.status !== 0 && result.status !== 1) {
      throw failure(result, input.shown);
    }
    return {
      sound: result.status === 0,
      problems: linesAfter(result.stderr, 'Error: '),
      warnings: linesAfter(result.stderr, 'Warning: '),
    };
  });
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
  // The name of the icon in the theme and the package; a Buffer's file
  // has it too.
  if (options.name !== undefined && (options.theme || options.iconPackage)) {
    args.push('--name', String(options.name));
  }
  return args;
}

function* make(io, source, options = {}) {
  return yield* inFolder(io, function*(folder) {
    let input, shown;
    if (source instanceof Uint8Array) {
      shown = input = options.name !== undefined
                          ? plainName(String(options.name), 'options.name')
                          : 'input';
      yield io.write(path.join(folder, input), source);
    } else {
      input = toolPath(source);
      shown = source;
    }
    const outs = ['-o', 'out.icns'];
    if (options.ico) outs.push('-o', 'out.ico');
    if (options.theme) outs.push('-o', 'theme/hicolor');
    if (options.iconPackage) outs.push('-o', 'out.icon');
    const result = yield io.run(
        'icnsmake', [...outs, ...makeArguments(options), '--', input], folder);
    if (result.status !== 0) throw failure(result, shown);
    const made = {icns: yield io.read(path.join(folder, 'out.icns'))};
    if (options.ico) made.ico = yield io.read(path.join(folder, 'out.ico'));
    if (options.theme) {
      made.theme = yield* filesUnder(io, path.join(folder, 'theme'));
    }
    if (options.iconPackage) {
      made.iconPackage = yield* filesUnder(io, path.join(folder, 'out.icon'));
    }
    made.warnings = linesAfter(result.stderr, 'Warning: ');
    return made;
  });
}

const operations = {make, pack, unpack, exportPngs, list, test};
for (const [name, operation] of Object.entries(operations)) {
  module.exports[name] = (...args) => runAsync(operation, ...args);
  module.exports[name + 'Sync'] = (...args) => runSync(operation, ...args);
}
module.exports.IcnspackError = IcnspackError;
