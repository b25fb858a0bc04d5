// Work in progress: a decoder's standard streams as bytes, for running it
// under node with the protocol on its stdin and stdout (the runtime's own
// would take them as UTF-8 text). The worker device will replace this.
Module['preRun'] = [function() {
  var fs = require('fs');
  var input = fs.readFileSync(0), at = 0, out = [];
  FS.init(function() { return at < input.length ? input[at++] : null; },
          function(b) { if (b !== null) out.push(b & 255); }, null);
  Module['onExit'] = function() { fs.writeSync(1, Buffer.from(out)); };
}];
