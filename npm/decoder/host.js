// What a decoder's thread runs first, as it may start before the tool
// knows which decoder it needs: it waits for the decoder program's file,
// which only the tool names, and runs it (decoder/io.js).
'use strict';
require('worker_threads').parentPort.once('message', (file) => require(file));
