// A tool's side of its decoder programs when both are built to
// WebAssembly: a decoder runs in a worker thread, whose memory's maximum
// was fixed when it was built, and the tool speaks to it through two
// descriptors over a decoder channel, as it does natively through a socket
// and a pipe: one for requests and answers, one for the start of the
// decoder's standard error. Closing the first ends the worker.
Module['icnspackDecoders'] = (function() {
  var kPollIn = 1, kPollOut = 4, kPollHup = 16;
  var channels = null;  // channel.js, once a decoder is started.

  function again() { return Module['icnspackRuntime'].error('EAGAIN'); }

  // Ops shared by both descriptors: poll remembers the channel's count of
  // changes before it looks, so that sleep wakes on any change since.
  function pollWith(ready) {
    return function(stream) {
      stream.seen = stream.channel.changes(channels.kToolChanges);
      return ready(stream.channel) |
             (stream.channel.workerEnded() ? kPollHup : 0);
    };
  }
  function sleep(stream, milliseconds) {
    stream.channel.wait(channels.kToolChanges, stream.seen, milliseconds);
  }

  var socketOps = {
    poll: pollWith(function(channel) {
      var ended = channel.workerEnded();
      return (channel.answers.held() > 0 || ended ? kPollIn : 0) |
             (channel.requests.room() > 0 || ended ? kPollOut : 0);
    }),
    sleep: sleep,
    read: function(stream, heap, offset, length) {
      var channel = stream.channel;
      // Looked at first: what a worker wrote before it ended is all there.
      var ended = channel.workerEnded();
      var got = channel.answers.take(
          channels.heapBytes(heap, offset, length), length);
      if (got > 0) {
        channel.changed(channels.kWorkerChanges);
        return got;
      }
      if (ended) return 0;
      throw again();
    },
    write: function(stream, heap, offset, length) {
      var channel = stream.channel;
      if (channel.workerEnded()) {
        throw Module['icnspackRuntime'].error('EPIPE');
      }
      var put = channel.requests.put(
          channels.heapBytes(heap, offset, length), length);
      if (put === 0) throw again();
      channel.changed(channels.kWorkerChanges);
      return put;
    },
    close: function(stream) {
      stream.channel.closeTool();
      stream.worker.terminate();
    },
  };

  var errorOps = {
    poll: pollWith(function(channel) {
      return channel.errorLength() > channel.errorRead ||
             channel.workerEnded() ? kPollIn : 0;
    }),
    sleep: sleep,
    read: function(stream, heap, offset, length) {
      var channel = stream.channel;
      var ended = channel.workerEnded();
      var count = Math.min(length, channel.errorLength() - channel.errorRead);
      if (count > 0) {
        channels.heapBytes(heap, offset, count).set(
            channel.errors.subarray(channel.errorRead,
                                    channel.errorRead + count));
        channel.errorRead += count;
        return count;
      }
      if (ended) return 0;
      throw again();
    },
    close: function() {},
  };

  return {
    // Starts the decoder program in file; its socket and error descriptors.
    start: function(file) {
      var path = require('path');
      if (!channels) channels = require(path.join(__dirname, 'channel.js'));
      var started = channels.startDecoder(Module['icnspackNodePath'](file));
      var channel = started.channel, worker = started.worker;
      channel.errorRead = 0;
      // Nodes for the runtime's fstat and fcntl: a socket, and a pipe.
      var runtime = Module['icnspackRuntime'];
      return [
        runtime.open(0o140600, 2, socketOps,
                     {channel: channel, worker: worker}),
        runtime.open(0o10600, 0, errorOps, {channel: channel}),
      ];
    },
    // The wait status of the decoder behind either descriptor, or -1 while
    // it runs.
    status: function(fd) {
      var stream = Module['icnspackRuntime'].stream(fd);
      return stream && stream.channel ? stream.channel.status() : -1;
    },
  };
})();
