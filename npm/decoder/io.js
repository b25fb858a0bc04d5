// A decoder program built to WebAssembly, as a tool runs it in a worker
// thread (tool/decoders.js): its standard input and output are the
// channel's requests and answers, its standard error and the runtime's
// messages go to the channel's kept start of them, and its end, however it
// comes, to the channel's status, which the tool reads as a wait status.
(function() {
  var threads = require('worker_threads');
  if (!threads.workerData || !threads.workerData.icnspackChannel) return;
  var channels = require(require('path').join(__dirname, 'channel.js'));
  var channel = new channels.Channel(threads.workerData.icnspackChannel);
  var kSigAbrt = 6;

  function text(line) {
    var encoded = Buffer.from(line + '\n');
    channel.addError(encoded, encoded.length);
  }
  var input = {
    read: function(stream, heap, offset, length) {
      for (;;) {
        var seen = channel.changes(channels.kWorkerChanges);
        var closed = channel.toolClosed();
        var got = channel.requests.take(
            channels.heapBytes(heap, offset, length), length);
        if (got > 0) {
          channel.changed(channels.kToolChanges);
          return got;
        }
        if (closed) return 0;
        channel.wait(channels.kWorkerChanges, seen, Infinity);
      }
    },
  };
  var output = {
    write: function(stream, heap, offset, length) {
      var source = channels.heapBytes(heap, offset, length);
      for (var done = 0; done < length;) {
        var seen = channel.changes(channels.kWorkerChanges);
        if (channel.toolClosed()) {
          throw Module['icnspackRuntime'].error('EPIPE');
        }
        var put = channel.answers.put(source.subarray(done), length - done);
        done += put;
        if (put > 0) {
          channel.changed(channels.kToolChanges);
        } else {
          channel.wait(channels.kWorkerChanges, seen, Infinity);
        }
      }
      return length;
    },
  };
  var errors = {
    write: function(stream, heap, offset, length) {
      channel.addError(channels.heapBytes(heap, offset, length), length);
      return length;
    },
  };

  Module['print'] = Module['printErr'] = text;
  Module['onExit'] = function(status) { channel.endWorker((status & 255) << 8); };
  Module['onAbort'] = function(what) {
    text('Aborted(' + what + ')');
    channel.endWorker(kSigAbrt);
  };
  process.on('exit', function(code) { channel.endWorker((code & 255) << 8); });
  Module['preRun'] = Module['preRun'] || [];
  Module['preRun'].push(function() {
    Module['icnspackRuntime'].useStandardStreams([input, output, errors]);
  });
})();
