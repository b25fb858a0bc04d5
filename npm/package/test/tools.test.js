// The package as a user has it: the commands through node, and the API,
// on the sample iconset shipped with the tests.
'use strict';
const assert = require('node:assert');
const childProcess = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const {test} = require('node:test');
const icnspack = require('..');

const sample = path.join(__dirname, 'fixtures', 'Sample.iconset');
const bin = (tool) => path.join(__dirname, '..', 'bin', tool + '.js');

function command(tool, args, cwd) {
  return childProcess.spawnSync(process.execPath, [bin(tool), ...args],
                                {cwd, encoding: 'utf8'});
}

function folder() {
  return fs.mkdtempSync(path.join(os.tmpdir(), 'icnspack-test-'));
}

test('icnspack packs the iconset and icnsunpack gives it back byte for byte',
     () => {
       const work = folder();
       const packed = command('icnspack', [sample], work);
       assert.strictEqual(packed.status, 0, packed.stderr);
       const icns = path.join(work, 'Sample.icns');
       assert.strictEqual(fs.readFileSync(icns).subarray(0, 4).toString(),
                          'icns');
       const unpacked = command('icnsunpack', ['-d', 'out', icns], work);
       assert.strictEqual(unpacked.status, 0, unpacked.stderr);
       for (const name of fs.readdirSync(sample)) {
         assert.deepStrictEqual(
             fs.readFileSync(path.join(work, 'out', 'Sample.iconset', name)),
             fs.readFileSync(path.join(sample, name)), name);
       }
     });

test('messages and exit status are the tools\' own', () => {
  const work = folder();
  const none = command('icnspack', [], work);
  assert.strictEqual(none.status, 255);
  assert.strictEqual(none.stderr,
                     'Error: No path given to iconset directory.\n' +
                         'Usage: icnspack [iconset]\n');
  fs.writeFileSync(path.join(work, 'bad.icns'), 'x');
  const bad = command('icnsunpack', ['-t', 'bad.icns'], work);
  assert.strictEqual(bad.status, 1);
  assert.strictEqual(bad.stderr,
                     'Error: bad.icns: offset 0: header cut short, 1 of 8 ' +
                         'bytes\n');
  const version = command('icnsunpack', ['--version'], work);
  assert.match(version.stdout, /^icnsunpack \d+\.\d+\.\d+\n$/);
});

test('the API gives Buffers and throws the tool\'s message', () => {
  const icns = icnspack.pack(sample);
  assert.ok(Buffer.isBuffer(icns));
  const files = icnspack.unpack(icns);
  assert.deepStrictEqual(Object.keys(files).sort(),
                         fs.readdirSync(sample).sort());
  assert.match(icnspack.list(icns), /^input\.icns: \d+ bytes, \d+ elements\n/);
  const checked = icnspack.test(icns);
  assert.strictEqual(checked.sound, true);
  assert.deepStrictEqual(checked.problems, []);
  const missing = path.join(folder(), 'Missing.iconset');
  assert.throws(() => icnspack.pack(missing),
                (error) => error instanceof icnspack.IcnspackError &&
                    error.status === 255 && error.code === 'ENOENT' &&
                    error.path === missing &&
                    error.message === 'No such file or directory');
  assert.throws(() => icnspack.list(Buffer.from('x')),
                (error) => error.code === 'ICNSPACK_INVALID' &&
                    error.path === 'input.icns');
  assert.deepStrictEqual(icnspack.test(Buffer.from('x')), {
    sound: false,
    problems: ['input.icns: offset 0: header cut short, 1 of 8 bytes'],
    warnings: [],
  });
});

test('icnsmake makes every output from one master; make() gives them back',
     () => {
       const work = folder();
       const master = path.join(sample, 'icon_512x512@2x.png');
       const made = command('icnsmake', ['--shape', master], work);
       assert.strictEqual(made.status, 0, made.stderr);
       const icns = fs.readFileSync(path.join(work, 'icon_512x512@2x.icns'));
       assert.strictEqual(icnspack.test(icns).sound, true);

       const all = icnspack.make(fs.readFileSync(master),
                                 {shape: true, ico: true, theme: true,
                                  name: 'app'});
       assert.deepStrictEqual(all.icns, icns);
       assert.deepStrictEqual(all.ico.subarray(0, 4), Buffer.from([0, 0, 1, 0]));
       assert.ok('hicolor/256x256/apps/app.png' in all.theme);
       assert.deepStrictEqual(all.warnings, []);
       assert.notDeepStrictEqual(icnspack.make(master).icns, icns);
       assert.throws(() => icnspack.make(Buffer.from('not an image')),
                     (error) => error instanceof icnspack.IcnspackError &&
                         error.status === 255 &&
                         error.message.startsWith('input: '));
     });

test('a command\'s exit status is the tool\'s in every run', () => {
  // A failing icnsmake has started a decoder's thread and closed its
  // standard descriptors: node must neither reuse nor lose them.
  const work = folder();
  fs.mkdirSync(path.join(work, 'Bad.iconset'));
  fs.writeFileSync(path.join(work, 'Bad.iconset', 'icon_16x16.png'), 'text');
  const statuses = {};
  for (let i = 0; i < 100; i++) {
    const run = command('icnsmake', ['Bad.iconset'], work);
    statuses[run.status] = (statuses[run.status] || 0) + 1;
  }
  assert.deepStrictEqual(statuses, {255: 100});
});

test('a name that is not UTF-8 is named as the native tools do', {
  skip: process.platform !== 'linux' && 'names are bytes on Linux alone',
}, () => {
  // Node's arguments are strings, so the name's bytes go through a shell.
  const run = childProcess.spawnSync(
      '/bin/sh', ['-c', '"$0" "$1" "$(printf \'a\\377b.png\')"',
                  process.execPath, bin('icnsmake')],
      {cwd: folder(), encoding: 'utf8'});
  assert.strictEqual(run.status, 255);
  assert.strictEqual(run.stderr,
                     'Error: a\\xffb.png: the name is not UTF-8, which node ' +
                         'can\'t pass on (Illegal byte sequence)\n');
});
