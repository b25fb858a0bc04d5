// What a project does without icnsmake, in Node: every size of an iconset
// resized from one master with the npm package sharp's lanczos3 and saved
// as a PNG file. Usage: node sharp_make.js MASTER OUT_FOLDER
const fs = require("fs");
const path = require("path");
const sharp = require("sharp");

const [master, out] = process.argv.slice(2);
const sizes = [["icon_16x16.png", 16], ["icon_16x16@2x.png", 32],
               ["icon_32x32.png", 32], ["icon_32x32@2x.png", 64],
               ["icon_128x128.png", 128], ["icon_128x128@2x.png", 256],
               ["icon_256x256.png", 256], ["icon_256x256@2x.png", 512],
               ["icon_512x512.png", 512], ["icon_512x512@2x.png", 1024]];
fs.mkdirSync(out, { recursive: true });
Promise.all(sizes.map(([name, pixels]) =>
  sharp(master)
    .resize(pixels, pixels, { kernel: "lanczos3" })
    .png()
    .toFile(path.join(out, name))));
