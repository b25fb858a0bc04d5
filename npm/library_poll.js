// poll(2) for the tools built to WebAssembly that sleeps, as the native
// call does, until a descriptor is ready or its time is up, where a
// descriptor's ops can sleep until it may be (a decoder's): the runtime's
// own looks once and returns, which would make a tool that waits spin.
mergeInto(LibraryManager.library, {
  __syscall_poll__deps: ['$FS'],
  __syscall_poll: function(fds, nfds, timeout) {
    var kPollInOut = 5, kPollErrHup = 24, kPollNval = 32;
    var until = timeout < 0 ? Infinity : Date.now() + timeout;
    for (;;) {
      var ready = 0, sleeper = null;
      for (var i = 0; i < nfds; i++) {
        var at = fds + 8 * i;  // struct pollfd: int fd; short events, revents
        var stream = FS.getStream(HEAP32[at >> 2]);
        var ops = stream && stream.stream_ops;
        var mask = !stream ? kPollNval : ops && ops.poll ? ops.poll(stream)
                                                         : kPollInOut;
        // The first to be looked at: its ops noted what they had seen
        // before any descriptor was, so no change since is slept through.
        if (ops && ops.sleep && !sleeper) sleeper = stream;
        mask &= HEAP16[(at + 4) >> 1] | kPollErrHup;
        if (mask) ready++;
        HEAP16[(at + 6) >> 1] = mask;
      }
      var left = until - Date.now();
      if (ready || !sleeper || left <= 0) return ready;
      sleeper.stream_ops.sleep(sleeper, Math.min(left, 1000));
    }
  },
});
