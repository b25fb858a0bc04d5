// Runs one of the tools, built to WebAssembly, as its command: node's
// arguments, its own name in messages, its exit status.
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const v8 = require('v8');

const {shown} = require('../names.js');

// The first argument that was not UTF-8, which node has already changed
// (each bad byte to U+FFFD), as the native tools would name it: its own
// bytes where the system shows them, else as node has it; or null.
function notUtf8Argument() {
  const args = process.argv.slice(2);
  const at = args.findIndex((arg) => arg.includes('\ufffd'));
  if (at < 0) return null;
  try {
    const all = fs.readFileSync('/proc/self/cmdline');
    const raw = [];
    for (let start = 0; start < all.length;) {
      const end = all.indexOf(0, start);
      raw.push(all.subarray(start, end < 0 ? all.length : end));
      start = end < 0 ? all.length : end + 1;
    }
    return shown(raw[raw.length - args.length + at]);
  } catch (e) {
    return args[at];
  }
}

module.exports = function run(tool) {
  // Node can't pass such a name on unchanged, so the tool would look for
  // another file, and not find it.
  const bad = notUtf8Argument();
  if (bad !== null) {
    process.stderr.write('Error: ' + bad + ': the name is not UTF-8, ' +
                         'which node can\'t pass on (Illegal byte sequence)\n');
    process.exitCode = 255;
    return;
  }
  // A tool runs once and briefly. On few cores V8's optimizing compiles of
  // its WebAssembly and its decoder's, made while both run, take more of
  // the cores than the code they make saves.
  const cores = os.availableParallelism ? os.availableParallelism()
                                        : os.cpus().length;
  if (cores <= 2) v8.setFlagsFromString('--liftoff-only');
  // The runtime names the program after node's second argument: the name
  // the command was given, as a tool's usage line shows it natively. On
  // Windows, a path's backslashes are slashes to the tools, whose names
  // split at slashes alone; no name holds a backslash there.
  process.argv[1] = tool;
  if (process.platform === 'win32') {
    for (let i = 2; i < process.argv.length; i++) {
      process.argv[i] = process.argv[i].replace(/\\/g, '/');
    }
  }
  require(path.join(__dirname, '..', 'tool.js'))(tool);
};
