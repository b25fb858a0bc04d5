// Runs one of the tools built to WebAssembly in this thread: loading its
// script runs it, to its end. For a command, in node's main thread
// (bin/run.js); for the API, in a worker thread (thread.js).
'use strict';
const path = require('path');

const lib = path.join(__dirname, 'lib');

module.exports = function start(tool) {
  // icnsmake always decodes its master, and node takes longer to start a
  // thread than the tool takes to need its decoder.
  if (tool === 'icnsmake') {
    require(path.join(lib, 'channel.js')).prepareDecoder();
  }
  require(path.join(lib, tool + '.js'));
};
