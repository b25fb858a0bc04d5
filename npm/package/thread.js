// The worker thread in which the API (index.js) runs a tool: the call in
// workerData is the tool's name, its arguments and the folder it runs in
// (npm/tool/call.js takes them), a port for the answer, and done, an
// Int32Array over shared memory. What the tool writes to its standard
// output and error is kept; as the thread ends, however it ends, its exit
// status and those are posted, then done is set to 1, for a caller that
// waits in Atomics.wait.
'use strict';
const {workerData} = require('worker_threads');

const {tool, args, folder, port, done} = workerData;
const kept = {1: [], 2: []};
globalThis.icnspackCall = {
  tool, args, folder,
  write: (fd, bytes) => kept[fd].push(bytes),
};
process.on('exit', (status) => {
  port.postMessage({
    status,
    stdout: Buffer.concat(kept[1]),
    stderr: Buffer.concat(kept[2]),
  });
  Atomics.store(done, 0, 1);
  Atomics.notify(done, 0);
});
require('./tool.js')(tool);
