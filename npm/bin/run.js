// Runs one of the tools, built to WebAssembly, as its command: node's
// arguments, its own name in messages, its exit status.
'use strict';
const path = require('path');

module.exports = function run(tool) {
  // The runtime names the program after node's second argument: the name
  // the command was given, as a tool's usage line shows it natively.
  process.argv[1] = tool;
  require(path.join(__dirname, '..', 'lib', tool + '.js'));
};
