// Node's file system as the tools see it when built to WebAssembly: a
// folder's entries in the order the file system keeps them, as readdir(3)
// gives them natively, rather than sorted, so that icnspack packs an
// iconset exactly as the native tool does; names that are not UTF-8,
// which node's strings can't carry, refused with EILSEQ ("Illegal byte
// sequence") rather than changed or dropped, a folder's such entry named
// in a warning first, as the tool's message names only the folder; on
// Windows, paths with drive letters, which the tools' C++ takes for POSIX
// paths, and no modes; and the working folder the API's call gives
// (tool/call.js), as a worker thread has none of its own. Node's own
// standard descriptors stay open when the tool closes its.
(function() {
  var nodePath = require('path');
  var windows = process.platform === 'win32';
  // A drive letter's part of a path, where it follows a separator or
  // starts the path.
  var kDrive = /(^|[\\/])([A-Za-z]:)(?=[\\/]|$)/g;

  // A path of node's as the runtime's C++ sees it: on Windows
  // "C:\Users\a" as "/C:/Users/a", a folder under the root, so that a name
  // joined to it is under it; elsewhere as it is.
  function runtimeForm(path) {
    if (!windows) return path;
    path = path.replace(/\\/g, '/');
    return /^[A-Za-z]:/.test(path) ? '/' + path : path;
  }

  // The path the runtime gives as node takes it: on Windows, from its last
  // drive letter on, as no name holds a colon there and so a path joined
  // to a folder in the runtime's form, or to a relative path that starts
  // with a drive, begins anew at it; a relative one resolved against the
  // call's folder, where there is one.
  function toNode(path) {
    if (windows) {
      var drive = -1;
      for (var found; (found = kDrive.exec(path)) !== null;) {
        drive = found.index + found[1].length;
      }
      if (drive >= 0) path = path.slice(drive);
      if (/^[A-Za-z]:$/.test(path)) path += '/';
    }
    var folder = Module['icnspackCall'] && Module['icnspackCall'].folder;
    if (folder && !nodePath.isAbsolute(path)) path = nodePath.join(folder, path);
    return path;
  }

  Module['icnspackNodePath'] = toNode;
  Module['icnspackOwnFolder'] = function() {
    return runtimeForm(__dirname) + '/';
  };
  Module['icnspackTemporaryFolder'] = function() {
    return runtimeForm(require('os').tmpdir()).replace(/\/?$/, '/');
  };

  Module['preRun'] = Module['preRun'] || [];
  Module['preRun'].push(function() {
    var files = require('fs');
    var runtime = Module['icnspackRuntime'];
    var strict = new TextDecoder('utf-8', {fatal: true});
    var shown = require('../names.js').shown;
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
          try {
            names.push(utf8(entry.name));
          } catch (e) {
            err(
                'Warning: ' +
                shown(Buffer.concat([Buffer.from(path + '/'), entry.name])) +
                ': the name is not UTF-8, which node can\'t pass on');
            throw e;
          }
        }
      } catch (e) {
        if (e.code) throw runtime.error(e.code);
        throw e;
      } finally {
        if (folder) folder.closeSync();
      }
      return names;
    });
    runtime.usePaths(toNode, function() {
      var call = Module['icnspackCall'];
      return runtimeForm(call && call.folder || process.cwd());
    });
    if (windows) runtime.ignoreModes();
    // Last, so that the names of the standard descriptors reach no path.
    runtime.keepStandardDescriptors();
  });
})();
