// Node's file system as the tools see it when built to WebAssembly: a
// folder's entries in the order the file system keeps them, as readdir(3)
// gives them natively, rather than sorted, so that icnspack packs an
// iconset exactly as the native tool does.
Module['preRun'] = Module['preRun'] || [];
Module['preRun'].push(function() {
  var files = require('fs');
  FS.readdir = function(path) {
    var names = ['.', '..'];
    var folder;
    try {
      folder = files.opendirSync(path);
      for (var entry; (entry = folder.readSync()) !== null;) {
        names.push(entry.name);
      }
    } catch (e) {
      if (e.code) throw new FS.ErrnoError(ERRNO_CODES[e.code]);
      throw e;
    } finally {
      if (folder) folder.closeSync();
    }
    return names;
  };
});
