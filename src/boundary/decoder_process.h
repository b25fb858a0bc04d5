// What a decoder program is on each build, behind one face: natively a
// child process (decoder_process.cc), built to WebAssembly a worker thread
// of node's (decoder_process_wasm.cc). The rest of the tools' side of a
// decoder is decoder_client's, the same on both.
#ifndef ICNSPACK_DECODER_PROCESS_H_
#define ICNSPACK_DECODER_PROCESS_H_

#include <sys/types.h>

#include <string>

#include "handles.h"

// A decoder started: its socket for requests and answers and its standard
// error, both nonblocking; its process, or 0 where it is a worker, whose
// wait status WorkerStatus gives.
struct DecoderEnds {
  UniqueFd socket;
  UniqueFd errors;
  pid_t pid = 0;
};

// The file name of the program that reads JPEG, WebP, GIF and TIFF:
// natively "icnsmake-vips", with libvips; built to WebAssembly
// "icnsmake-raster", with their own libraries.
extern const char kRasterDecoderName[];

// Starts the decoder program at path, named name, with an environment of
// only what its libraries need, into *ends; false with why in *error.
bool StartDecoderProcess(const std::string& path, const std::string& name,
                         DecoderEnds* ends, std::string* error);

// Writes what it can of size bytes at data to a decoder's socket, never
// raising SIGPIPE; the count written, or -1 with errno set.
ssize_t SendSome(int fd, const char* data, size_t size);

// The wait status of the worker behind fd, one of its descriptors, once it
// has ended; -1 before, and for a decoder that is no worker.
int WorkerStatus(int fd);

#endif  // ICNSPACK_DECODER_PROCESS_H_
