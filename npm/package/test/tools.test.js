// The package as a user has it: the commands through node, and the API,
// on the sample iconset shipped with the tests. Where ICNSPACK_EXPECTED
// names a folder, what the native tools made of the same sources is there,
// to be matched byte for byte: Sample.icns (icnspack of the iconset; its
// elements, in the order this system lists the folder), SampleMade.icns
// (icnsmake of the iconset) and Master.icns (icnsmake --shape of its
// largest image).
'use strict';
const assert = require('node:assert');
const childProcess = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const {test} = require('node:test');
const icnspack = require('..');

const sample = path.join(__dirname, 'fixtures', 'Sample.iconset');
const master = path.join(sample, 'icon_512x512@2x.png');
const bin = (tool) => path.join(__dirname, '..', 'bin', tool + '.js');
const expected = process.env.ICNSPACK_EXPECTED;

function command(tool, args, cwd) {
  return childProcess.spawnSync(process.execPath, [bin(tool), ...args],
                                {cwd, encoding: 'utf8'});
}

function folder() {
  return fs.mkdtempSync(path.join(os.tmpdir(), 'icnspack-test-'));
}

// The elements of an ICNS file, each with its header, in their order.
function elements(icns) {
  const found = [];
  for (let at = 8; at + 8 <= icns.length;) {
    const length = icns.readUInt32BE(at + 4);
    found.push(icns.subarray(at, at + length).toString('base64'));
    at += length;
  }
  return found;
}

// Whether packed holds the elements of the native Sample.icns, byte for
// byte, in the order of the files in the folder as this system lists it.
async function isSample(packed) {
  if (!expected) return;
  const native = fs.readFileSync(path.join(expected, 'Sample.icns'));
  assert.strictEqual(packed.length, native.length);
  assert.deepStrictEqual(elements(packed).sort(), elements(native).sort());
  const files = (await icnspack.list(packed)).map((entry) => entry.file);
  // As the system lists it: readdir sorts.
  const listed = [];
  const folder = fs.opendirSync(sample);
  for (let entry; (entry = folder.readSync()) !== null;) {
    listed.push(entry.name);
  }
  folder.closeSync();
  assert.deepStrictEqual(files, listed.filter((name) => files.includes(name)));
}

// The native file name made, or null where there is none to match.
function native(name) {
  return expected ? fs.readFileSync(path.join(expected, name)) : null;
}

// Whether call throws, or rejects with, an IcnspackError that check passes.
async function rejects(call, check) {
  await assert.rejects(call, (error) =>
      error instanceof icnspack.IcnspackError && check(error));
}

test('icnspack packs the iconset and icnsunpack gives it back byte for byte',
     async () => {
       const work = folder();
       const packed = command('icnspack', [sample], work);
       assert.strictEqual(packed.status, 0, packed.stderr);
       const icns = path.join(work, 'Sample.icns');
       await isSample(fs.readFileSync(icns));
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

test('the API gives Buffers and entries, from paths or bytes, in Promises ' +
     'and in their Sync twins', async () => {
  const icns = await icnspack.pack(sample);
  assert.ok(Buffer.isBuffer(icns));
  assert.deepStrictEqual(icnspack.packSync(sample), icns);
  await isSample(icns);
  const files = await icnspack.unpack(icns);
  assert.deepStrictEqual(Object.keys(files).sort(),
                         fs.readdirSync(sample).sort());
  for (const [name, bytes] of Object.entries(files)) {
    assert.deepStrictEqual(bytes, fs.readFileSync(path.join(sample, name)));
  }
  // The files back, by name, pack as the folder did.
  assert.deepStrictEqual(await icnspack.pack(files), icns);
  assert.deepStrictEqual(Object.keys(icnspack.exportPngsSync(icns)).sort(),
                         Object.keys(files).sort());

  const entries = await icnspack.list(icns);
  assert.strictEqual(entries.length, Object.keys(files).length);
  const big = entries.find((entry) => entry.type === 'ic10');
  assert.deepStrictEqual(big, {
    offset: big.offset, type: 'ic10',
    length: fs.statSync(path.join(sample, 'icon_512x512@2x.png')).size,
    kind: 'PNG', size: {width: 1024, height: 1024},
    file: 'icon_512x512@2x.png',
  });
  assert.deepStrictEqual(icnspack.listSync(icns), entries);
  assert.deepStrictEqual(await icnspack.test(icns),
                         {sound: true, problems: [], warnings: []});
  assert.deepStrictEqual(icnspack.testSync(Buffer.from('x')), {
    sound: false,
    problems: ['input.icns: offset 0: header cut short, 1 of 8 bytes'],
    warnings: [],
  });
});

test('errors carry the message, the status, a code and the path', async () => {
  const missing = path.join(folder(), 'Missing.iconset');
  const isMissing = (error) => error.status === 255 &&
      error.code === 'ENOENT' && error.path === missing &&
      error.message === 'No such file or directory';
  await rejects(icnspack.pack(missing), isMissing);
  assert.throws(() => icnspack.packSync(missing),
                (error) => error instanceof icnspack.IcnspackError &&
                    isMissing(error));
  await rejects(icnspack.list(Buffer.from('x')),
                (error) => error.code === 'ICNSPACK_INVALID' &&
                    error.path === 'input.icns');
  // A Buffer master is named as the caller names it, in messages and in
  // the theme.
  await rejects(icnspack.make(Buffer.from('not an image'), {name: 'logo'}),
                (error) => error.status === 255 &&
                    error.code === 'ICNSPACK_INVALID' && error.path === 'logo' &&
                    error.message.startsWith('logo: '));
  assert.throws(() => icnspack.packSync({'../up': Buffer.from('x')}),
                TypeError);
});

test('icnsmake makes every output from one master; make() gives them back',
     async () => {
       const work = folder();
       const made = command('icnsmake', ['--shape', master], work);
       assert.strictEqual(made.status, 0, made.stderr);
       const icns = fs.readFileSync(path.join(work, 'icon_512x512@2x.icns'));
       assert.strictEqual(icnspack.testSync(icns).sound, true);
       if (expected) assert.deepStrictEqual(icns, native('Master.icns'));
       // Standard output has what a file would.
       const piped = childProcess.spawnSync(
           process.execPath, [bin('icnsmake'), '--shape', '-o', '-', master],
           {cwd: work});
       assert.strictEqual(piped.status, 0, String(piped.stderr));
       assert.deepStrictEqual(piped.stdout, icns);
       const fromIconset = await icnspack.make(sample);
       if (expected) {
         assert.deepStrictEqual(fromIconset.icns, native('SampleMade.icns'));
       }

       const all = await icnspack.make(fs.readFileSync(master),
                                       {shape: true, ico: true, theme: true,
                                        iconPackage: true, name: 'app'});
       assert.deepStrictEqual(all.icns, icns);
       assert.deepStrictEqual(all.ico.subarray(0, 4),
                              Buffer.from([0, 0, 1, 0]));
       assert.ok('hicolor/256x256/apps/app.png' in all.theme);
       assert.deepStrictEqual(Object.keys(all.iconPackage).sort(),
                              ['Assets/app.png', 'icon.json']);
       if (expected) {
         assert.deepStrictEqual(all.iconPackage['icon.json'],
                                native('Master.icon/icon.json'));
       }
       assert.deepStrictEqual(all.warnings, []);
       const plain = icnspack.makeSync(master);
       assert.notDeepStrictEqual(plain.icns, icns);
       assert.deepStrictEqual((await icnspack.make(master)).icns, plain.icns);
     });

test('a call keeps the event loop turning, and starts no process',
     async () => {
       // Were a call to start a process of node's (in Electron, the app
       // itself), it would go through child_process.
       const calls = [];
       for (const name of ['spawn', 'spawnSync', 'fork', 'exec', 'execFile',
                           'execSync', 'execFileSync']) {
         const original = childProcess[name];
         childProcess[name] = function(...args) {
           calls.push(name);
           return original.apply(this, args);
         };
       }
       let longest = 0;
       let last = process.hrtime.bigint();
       const timer = setInterval(() => {
         const now = process.hrtime.bigint();
         longest = Math.max(longest, Number(now - last) / 1e6);
         last = now;
       }, 5);
       const made = await icnspack.make(master, {shape: true, ico: true,
                                                 theme: true, name: 'app'});
       const files = await icnspack.unpack(made.icns);
       clearInterval(timer);
       assert.ok(Object.keys(files).length > 0);
       assert.deepStrictEqual(calls, []);
       // A 5 ms timer is late by the longest time the loop stood still;
       // the tool's own work is all in its thread. Reported, and bounded
       // far above what a busy machine adds, far below a tool's run.
       console.log(`# the event loop stood still ${longest.toFixed(1)} ms ` +
                   'at most');
       assert.ok(longest < 150, `${longest} ms`);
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
