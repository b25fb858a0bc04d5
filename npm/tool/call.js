// A tool built to WebAssembly as the package's API calls it, in a worker
// thread (the package's thread.js), which puts the call in
// globalThis.icnspackCall before it loads the tool: its arguments, its
// name for messages, the folder it runs in (tool/files.js), and write(fd,
// bytes), which takes what the tool writes to its standard output and
// error. Its standard input is empty. Run as a command, there is no call.
(function() {
  var call = globalThis.icnspackCall;
  if (!call) return;
  Module['icnspackCall'] = call;
  Module['arguments'] = call.args;
  Module['thisProgram'] = call.tool;
  // The runtime's own messages, which it would give console.
  Module['print'] = function(line) { call.write(1, Buffer.from(line + '\n')); };
  Module['printErr'] = function(line) {
    call.write(2, Buffer.from(line + '\n'));
  };
  function writer(fd) {
    return {
      write: function(stream, heap, offset, length) {
        call.write(fd, Buffer.from(new Uint8Array(
                           heap.buffer, heap.byteOffset + offset, length)));
        return length;
      },
      close: function() {},
    };
  }
  var input = {
    read: function() { return 0; },
    close: function() {},
  };
  Module['preRun'] = Module['preRun'] || [];
  Module['preRun'].push(function() {
    Module['icnspackRuntime'].useStandardStreams(
        [input, writer(1), writer(2)]);
  });
})();
