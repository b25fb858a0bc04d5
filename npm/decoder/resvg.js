// The SVG decoder's renderer when built to WebAssembly: resvg's own
// WebAssembly build, beside the decoder in resvg/, loaded before the
// decoder's main starts, with the maximum of its memory set to a decoder's
// bound, as natively its address space is. It reads no file and has no
// fonts. A drawing that fills its canvas is drawn at the canvas's size;
// elsewhere it is placed in the canvas as an image of itself, so that resvg
// draws it at any offset and scale, clipped to its box.
Module['preRun'] = Module['preRun'] || [];
Module['preRun'].push(function() {
  var fs = require('fs');
  var path = require('path');
  var folder = path.join(__dirname, 'resvg');
  var resvg = require(path.join(folder, 'index.js'));
  var kMaxPages = 16384;  // 1 GiB of 64 KiB pages.
  var options = {font: {loadSystemFonts: false}};
  var bytes = null;    // The open drawing,
  var drawing = null;  // the same as a data: URI,
  var own = null;      // its own size, [width, height],
  var whole = null;    // and the whole size resvg draws it at as an image.

  // module with its memory, which it declares without a maximum, given
  // maxPages as one: a module's sections are an id, a LEB128 size and
  // their content, and the memory section's content a count of one, flags
  // (1: a maximum follows), the minimum and the maximum in pages.
  function withMaximum(module, maxPages) {
    var at = 8;
    function leb() {
      var value = 0, shift = 0, byte;
      do {
        byte = module[at++];
        value += (byte & 127) * Math.pow(2, shift);
        shift += 7;
      } while (byte & 128);
      return value;
    }
    function encode(value) {
      var bytes = [];
      do {
        var byte = value % 128;
        value = Math.floor(value / 128);
        bytes.push(value > 0 ? byte | 128 : byte);
      } while (value > 0);
      return bytes;
    }
    while (at < module.length) {
      var start = at, id = module[at++], size = leb(), content = at;
      if (id === 5) {
        if (leb() !== 1) break;
        var flags = module[at++], minimum = leb();
        if (flags !== 0 || minimum > maxPages) break;
        var body = [1, 1].concat(encode(minimum), encode(maxPages));
        return Buffer.concat([
          module.subarray(0, start), Buffer.from([5].concat(encode(body.length), body)),
          module.subarray(content + size)]);
      }
      at = content + size;
    }
    throw new Error('resvg\'s module has no memory to bound');
  }

  // resvg's loader looks whether it was given a Request or a Response, and
  // looking either up loads all of node's fetch, which costs a decoder's
  // thread tens of milliseconds. A decoder fetches nothing: its thread has
  // neither.
  ['Request', 'Response'].forEach(function(name) {
    Object.defineProperty(globalThis, name,
                          {value: undefined, configurable: true, writable: true});
  });
  addRunDependency('resvg');
  resvg.initWasm(withMaximum(
                     fs.readFileSync(path.join(folder, 'index_bg.wasm')),
                     kMaxPages))
      .then(function() { removeRunDependency('resvg'); },
            function(e) { abort('resvg: ' + (e && e.message || e)); });

  // Opens the drawing in bytes; its width and height in pixels. Those
  // resvg gives are rounded, where the drawing's own may not be: its own
  // are its root's as resvg reads the drawing, which it writes first.
  Module['resvgOpen'] = function(given) {
    var opened = new resvg.Resvg(given, options);
    try {
      bytes = given;
      drawing = 'data:image/svg+xml;base64,' +
                Buffer.from(given).toString('base64');
      whole = [opened.width, opened.height];
      var root = /^<svg width="([^"]+)" height="([^"]+)"/.exec(
          opened.toString());
      own = root && Number(root[1]) > 0 && Number(root[2]) > 0
                ? [Number(root[1]), Number(root[2])]
                : whole;
      return own;
    } finally {
      opened.free();
    }
  };

  // The open drawing in a width x height canvas, fitted into the box at x,
  // y of boxWidth x boxHeight: premultiplied RGBA.
  Module['resvgRender'] = function(width, height, x, y, boxWidth, boxHeight) {
    // Drawn as an image, resvg draws it into a second canvas and then that
    // through a mask of the box: four times the work of drawing it alone.
    if (x === 0 && y === 0 && boxWidth === width && boxHeight === height) {
      var pixels = draw(new resvg.Resvg(bytes, Object.assign(
          {fitTo: {mode: 'width', value: width}}, options)));
      if (pixels.length === 4 * width * height) return pixels;
    }
    // resvg draws an image of a drawing at its whole size, its own drawn
    // in the corner of it: the image is as much larger than the box, so
    // that its own size fills the box. Clipped to the box, as librsvg's is
    // natively and as a browser clips a root <svg> to its viewport, where
    // resvg would draw its content past its viewBox too.
    var at = 'x="' + x + '" y="' + y + '"';
    var canvas = '<svg xmlns="http://www.w3.org/2000/svg" width="' + width +
                 '" height="' + height + '"><clipPath id="box"><rect ' + at +
                 ' width="' + boxWidth + '" height="' + boxHeight +
                 '"/></clipPath><image clip-path="url(#box)" ' + at +
                 ' width="' + boxWidth * whole[0] / own[0] + '" height="' +
                 boxHeight * whole[1] / own[1] +
                 '" preserveAspectRatio="none" href="' + drawing + '"/></svg>';
    return draw(new resvg.Resvg(canvas, options));
  };

  // What renderer draws, premultiplied RGBA, with the renderer freed.
  function draw(renderer) {
    try {
      var image = renderer.render();
      try {
        return image.pixels;
      } finally {
        image.free();
      }
    } finally {
      renderer.free();
    }
  }
});
