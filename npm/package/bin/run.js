// Runs one of the tools, built to WebAssembly, as its command: node's
// arguments, its own name in messages, its exit status.
'use strict';
const os = require('os');
const path = require('path');
const v8 = require('v8');

const lib = path.join(__dirname, '..', 'lib');

module.exports = function run(tool) {
  // A tool runs once and briefly. On few cores V8's optimizing compiles of
  // its WebAssembly and its decoder's, made while both run, take more of
  // the cores than the code they make saves.
  const cores = os.availableParallelism ? os.availableParallelism()
                                        : os.cpus().length;
  if (cores <= 2) v8.setFlagsFromString('--liftoff-only');
  // icnsmake always decodes its master.
  if (tool === 'icnsmake') {
    require(path.join(lib, 'channel.js')).prepareDecoder();
  }
  // The runtime names the program after node's second argument: the name
  // the command was given, as a tool's usage line shows it natively.
  process.argv[1] = tool;
  require(path.join(lib, tool + '.js'));
};
