// Node's file system as the tools see it when built to WebAssembly: a
// folder's entries in the order the file system keeps them, as readdir(3)
// gives them natively, rather than sorted, so that icnspack packs an
// iconset exactly as the native tool does; and names that are not UTF-8,
// which node's strings can't carry, refused with EILSEQ ("Illegal byte
// sequence") rather than changed or dropped. Node's own standard
// descriptors stay open when the tool closes its.
Module['preRun'] = Module['preRun'] || [];
Module['preRun'].push(function() {
  var files = require('fs');
  var runtime = Module['icnspackRuntime'];
  runtime.keepStandardDescriptors();
  var strict = new TextDecoder('utf-8', {fatal: true});
  // bytes as a string, or EILSEQ where they are not UTF-8.
  function utf8(bytes) {
    try {
      return strict.decode(bytes);
    } catch (e) {
      throw runtime.error('EILSEQ');
    }
  }
  runtime.useNames(utf8, function(path) {
    var names = [];
    var folder;
    try {
      folder = files.opendirSync(path, {encoding: 'buffer'});
      for (var entry; (entry = folder.readSync()) !== null;) {
        names.push(utf8(entry.name));
      }
    } catch (e) {
      if (e.code) throw runtime.error(e.code);
      throw e;
    } finally {
      if (folder) folder.closeSync();
    }
    return names;
  });
});
