// Threads for icnsmake built to WebAssembly, each in a worker of node's
// that the tool starts loading before it needs it: a thread is started at
// once, its worker loaded or not. The runtime would otherwise post a
// thread's start only when its worker's "loaded" reaches the main thread's
// event loop, which a tool's synchronous main never returns to: it would
// wait forever to join the thread. A worker takes its messages in order
// and loads synchronously, so the start it is sent behind its load finds
// it loaded.
mergeInto(LibraryManager.library, {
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
});
