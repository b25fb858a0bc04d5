// The pipes between a tool built to WebAssembly and a decoder program
// running in a worker thread, in one SharedArrayBuffer: requests one way,
// answers the other, the start of the decoder's standard error, and its
// exit status. A side that waits sleeps in Atomics.wait on the other side's
// counter of changes, so neither needs an event loop, which a tool's
// synchronous main thread never returns to.
'use strict';
const path = require('path');
const {Worker} = require('worker_threads');

const kRequestBytes = 1 << 20;
const kAnswerBytes = 4 << 20;
const kErrorBytes = 8192;
// Int32 slots at the start of the buffer.
const kRequestIn = 0, kRequestOut = 1, kAnswerIn = 2, kAnswerOut = 3;
const kErrorIn = 4, kToolClosed = 5, kWorkerEnded = 6, kStatus = 7;
const kToolChanges = 8, kWorkerChanges = 9;
const kHead = 64;

// One direction's ring of bytes. Its counts of bytes put in and taken out
// run on past 2^32 as int32 slots wrap, and their difference, and each
// one's place in the ring, stay right only while the ring's size divides
// 2^32: a power of two, no larger.
class Ring {
  constructor(control, data, inSlot, outSlot) {
    if (data.length > 2 ** 32 || 2 ** 32 % data.length !== 0) {
      throw new Error('a ring whose size does not divide 2^32');
    }
    this.control = control;
    this.data = data;
    this.inSlot = inSlot;
    this.outSlot = outSlot;
  }
  // Bytes waiting to be read.
  held() {
    return (Atomics.load(this.control, this.inSlot) -
            Atomics.load(this.control, this.outSlot)) >>> 0;
  }
  room() { return this.data.length - this.held(); }
  // Copies up to length bytes of source in; how many.
  put(source, length) {
    const count = Math.min(length, this.room());
    let at = Atomics.load(this.control, this.inSlot) >>> 0;
    for (let done = 0; done < count;) {
      const start = at % this.data.length;
      const piece = Math.min(count - done, this.data.length - start);
      this.data.set(source.subarray(done, done + piece), start);
      done += piece;
      at += piece;
    }
    Atomics.store(this.control, this.inSlot, at | 0);
    return count;
  }
  // Copies up to length waiting bytes out into target; how many.
  take(target, length) {
    const count = Math.min(length, this.held());
    let at = Atomics.load(this.control, this.outSlot) >>> 0;
    for (let done = 0; done < count;) {
      const start = at % this.data.length;
      const piece = Math.min(count - done, this.data.length - start);
      target.set(this.data.subarray(start, start + piece), done);
      done += piece;
      at += piece;
    }
    Atomics.store(this.control, this.outSlot, at | 0);
    return count;
  }
}

class Channel {
  // A channel over shared, or over a new buffer.
  constructor(shared) {
    this.shared = shared || new SharedArrayBuffer(
        kHead * 4 + kRequestBytes + kAnswerBytes + kErrorBytes);
    this.control = new Int32Array(this.shared, 0, kHead);
    let at = kHead * 4;
    const bytes = (length) => {
      const view = new Uint8Array(this.shared, at, length);
      at += length;
      return view;
    };
    this.requests = new Ring(this.control, bytes(kRequestBytes), kRequestIn,
                             kRequestOut);
    this.answers = new Ring(this.control, bytes(kAnswerBytes), kAnswerIn,
                            kAnswerOut);
    this.errors = bytes(kErrorBytes);
    if (!shared) Atomics.store(this.control, kStatus, -1);
  }
  // Tells the other side something changed.
  changed(slot) {
    Atomics.add(this.control, slot, 1);
    Atomics.notify(this.control, slot);
  }
  // Sleeps until the counter at slot moves from seen, or milliseconds pass.
  wait(slot, seen, milliseconds) {
    Atomics.wait(this.control, slot, seen, milliseconds);
  }
  changes(slot) { return Atomics.load(this.control, slot); }
  toolClosed() { return Atomics.load(this.control, kToolClosed) !== 0; }
  workerEnded() { return Atomics.load(this.control, kWorkerEnded) !== 0; }
  status() { return Atomics.load(this.control, kStatus); }
  errorLength() { return Atomics.load(this.control, kErrorIn); }
  closeTool() {
    Atomics.store(this.control, kToolClosed, 1);
    this.changed(kWorkerChanges);
  }
  // The worker's end, with its wait status (exit code << 8, or a signal).
  endWorker(status) {
    if (this.workerEnded()) return;
    Atomics.store(this.control, kStatus, status);
    Atomics.store(this.control, kWorkerEnded, 1);
    this.changed(kToolChanges);
  }
  // Keeps what the decoder writes to standard error while there is room.
  addError(source, length) {
    const at = this.errorLength();
    const count = Math.min(length, this.errors.length - at);
    this.errors.set(source.subarray(0, count), at);
    Atomics.store(this.control, kErrorIn, at + count);
    this.changed(kToolChanges);
  }
}

// The length bytes at offset of heap, a view of the runtime's memory of
// any element type, as bytes.
function heapBytes(heap, offset, length) {
  return new Uint8Array(heap.buffer, heap.byteOffset + offset, length);
}

// A thread for a decoder, with its channel, running decoder/host.js (as
// host.js beside this file) until
// it is told which decoder program to load. Its own output goes nowhere:
// the channel carries all a decoder says.
function boot() {
  const channel = new Channel();
  const worker = new Worker(path.join(__dirname, 'host.js'), {
    workerData: {icnspackChannel: channel.shared},
    argv: [], env: {}, stdin: false, stdout: true, stderr: true,
    resourceLimits: {maxOldGenerationSizeMb: 256},
  });
  worker.unref();
  return {channel, worker};
}

// Node takes longer to start a thread than a tool takes to need its first
// decoder, so a tool sure to need one starts the thread as it starts.
let spare = null;

// Starts a thread now for the next decoder.
function prepareDecoder() {
  if (!spare) spare = boot();
}

// Runs the decoder program in file in a thread of its own; its channel and
// worker.
function startDecoder(file) {
  const started = spare || boot();
  spare = null;
  started.worker.postMessage(file);
  return started;
}

module.exports = {
  Channel, heapBytes, kToolChanges, kWorkerChanges, prepareDecoder,
  startDecoder,
};
