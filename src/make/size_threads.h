// The threads icnsmake makes its sizes on: natively, and built to
// WebAssembly, where each is a worker of node's.
#ifndef ICNSPACK_SIZE_THREADS_H_
#define ICNSPACK_SIZE_THREADS_H_

// How many threads make the sizes, the caller's included: a core each.
unsigned SizeThreads();

// Readies the threads the sizes will be made on, where a thread takes long
// to start, so that they start as the master is decoded.
void PrepareSizeThreads();

#endif  // ICNSPACK_SIZE_THREADS_H_
