// Every use the project makes of emscripten's runtime internals, in one
// file, linked as a library into every program built to WebAssembly; the
// project's other scripts reach them only through Module.icnspackRuntime.
// Written for emscripten 3.1.6 (the build refuses another; see the
// WebAssembly part of CMakeLists.txt), whose FS, SYSCALLS and PThread it
// uses as that release has them.
mergeInto(LibraryManager.library, {
  // poll(2) that sleeps, as the native call does, until a descriptor is
  // ready or its time is up, where a descriptor's ops can sleep until it
  // may be (a decoder's): the runtime's own looks once and returns, which
  // would make a tool that waits spin.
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

  // fstat(2) of the descriptor itself. The runtime's own looks up the path
  // the descriptor was opened at again, which node's standard descriptors
  // have none of: the tool's standard output, where icnsmake -o - writes,
  // would not be found. A descriptor with ops of its own is its path's, as
  // the runtime has it, or where it has none (the project's own pipes, and
  // standard descriptors) what its node says, with nothing in it.
  __syscall_fstat64__deps: ['$FS', '$SYSCALLS', '$ERRNO_CODES'],
  __syscall_fstat64__proxy: 'sync',
  __syscall_fstat64: function(fd, buf) {
    try {
      var stream = SYSCALLS.getStreamFromFD(fd);
      return SYSCALLS.doStat(function() {
        if (!stream.stream_ops) return fs.fstatSync(stream.nfd);
        if (stream.path && !stream.standard) return FS.stat(stream.path);
        var never = new Date(0);
        return {dev: 0, ino: 0, mode: stream.node.mode, nlink: 1, uid: 0,
                gid: 0, rdev: 0, size: 0, blocks: 0, atime: never,
                mtime: never, ctime: never};
      }, stream.path, buf);
    } catch (e) {
      if (e && e.code && ERRNO_CODES[e.code]) return -ERRNO_CODES[e.code];
      if (typeof FS == 'undefined' || !(e instanceof FS.ErrnoError)) throw e;
      return -e.errno;
    }
  },

  // What the project's scripts ask of the runtime.
  $icnspackRuntime__deps: ['$FS', '$SYSCALLS', '$ERRNO_CODES'],
  $icnspackRuntime__postset: 'Module["icnspackRuntime"] = icnspackRuntime;',
  $icnspackRuntime: {
    // The file system's error for the errno named name ("EAGAIN").
    error: function(name) { return new FS.ErrnoError(ERRNO_CODES[name]); },
    // The errno number named name.
    errno: function(name) { return ERRNO_CODES[name]; },
    // A new descriptor, of a node of mode, opened with flags, whose reads,
    // writes and polls are ops's; fields are kept on its stream, which ops
    // are given. Its number.
    open: function(mode, flags, ops, fields) {
      return FS.createStream(Object.assign(
          {node: {mode: mode}, stream_ops: ops, flags: flags}, fields)).fd;
    },
    // The stream of descriptor fd, or null.
    stream: function(fd) { return FS.getStream(fd); },
    // Has descriptors 0, 1 and 2 read and write through ops, one each,
    // from before main, as pipes where they had no node of their own.
    useStandardStreams: function(ops) {
      addOnPreMain(function() {
        ops.forEach(function(op, fd) {
          var stream = FS.streams[fd];
          stream.stream_ops = op;
          if (!stream.node) stream.node = {mode: 0o10600};
        });
      });
    },
    // Has closing descriptors 0, 1 and 2, as a tool does at its end and the
    // runtime as it quits, leave node's own open. Node's later threads
    // would otherwise be given those numbers for their event loops, which
    // libuv refuses by aborting the process.
    // And dup(2) of one, which the runtime makes by opening the path the
    // descriptor was opened at again, gives another descriptor of the
    // same: node's have no path, so theirs names them.
    keepStandardDescriptors: function() {
      var close = FS.close;
      FS.close = function(stream) {
        if (stream.nfd <= 2 && !stream.stream_ops) {
          FS.closeStream(stream.fd);
          return;
        }
        close(stream);
      };
      var kNamed = '\0standard descriptor ';
      addOnPreMain(function() {
        for (var fd = 0; fd <= 2; fd++) {
          FS.streams[fd].path = kNamed + fd;
          FS.streams[fd].standard = true;
        }
      });
      var open = FS.open;
      FS.open = function(path, flags, mode, fd) {
        if (typeof path !== 'string' || path.indexOf(kNamed) !== 0) {
          return open.apply(this, arguments);
        }
        var standard = FS.streams[Number(path.slice(kNamed.length))];
        if (!standard) throw new FS.ErrnoError(ERRNO_CODES.EBADF);
        return FS.createStream(Object.assign({}, standard), fd || 0);
      };
    },
    // Has the working folder be what folder gives, and every path the
    // runtime's file system hands node be toNode's of it: those the calls
    // of a folder and a name resolve against folder, or against the folder
    // of a descriptor, and those of the other calls as they are.
    usePaths: function(toNode, folder) {
      FS.cwd = folder;
      ['lookupPath', 'mknod', 'mkdir', 'rmdir', 'readdir', 'unlink',
       'readlink', 'stat', 'lstat', 'chmod', 'chown', 'truncate', 'utime',
       'open'].forEach(function(name) {
        var call = FS[name];
        FS[name] = function(path) {
          var given = Array.prototype.slice.call(arguments);
          given[0] = toNode(path);
          return call.apply(this, given);
        };
      });
      var rename = FS.rename;
      FS.rename = function(from, to) {
        return rename(toNode(from), toNode(to));
      };
    },
    // Has setting a file's mode do nothing: where the system keeps no mode
    // (Windows, whose folders refuse one), there is none to set.
    ignoreModes: function() {
      FS.chmod = FS.fchmod = FS.lchmod = function() {};
    },
    // Has the runtime take every path given to a call through decode, and
    // list a folder through list, which gives its entries' names.
    useNames: function(decode, list) {
      SYSCALLS.getStr = function(pointer) {
        var end = pointer;
        while (HEAPU8[end]) ++end;
        return decode(HEAPU8.subarray(pointer, end));
      };
      FS.readdir = function(path) { return ['.', '..'].concat(list(path)); };
    },
  },

#if USE_PTHREADS
  // A thread is started at once, its worker loaded or not. The runtime
  // would otherwise post a thread's start only when its worker's "loaded"
  // reaches the main thread's event loop, which a tool's synchronous main
  // never returns to: it would wait forever to join the thread. A worker
  // takes its messages in order and loads synchronously, so the start it
  // is sent behind its load finds it loaded.
  $startThreadsAtOnce__deps: ['$PThread'],
  $startThreadsAtOnce__postset:
      'var icnspackNewWorker = PThread.getNewWorker;' +
      'PThread.getNewWorker = function() {' +
      '  var worker = icnspackNewWorker();' +
      '  if (worker) worker.loaded = true;' +
      '  return worker;' +
      '};',
  $startThreadsAtOnce: function() {},
  __pthread_create_js__deps:
      LibraryManager.library.__pthread_create_js__deps.concat(
          ['$startThreadsAtOnce']),

  // Starts count threads' workers loading, kept for the threads to come. A
  // worker that can't be made now is tried again as its thread starts,
  // which fails as natively if it can't be made then either.
  icnspack_start_thread_workers__deps: ['$PThread'],
  icnspack_start_thread_workers: function(count) {
    try {
      for (var i = 0; i < count; i++) {
        PThread.unusedWorkers.push(PThread.getNewWorker());
      }
    } catch (e) {
    }
  },
#endif
});
