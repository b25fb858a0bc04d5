// Decoder programs built to WebAssembly, as a tool built so runs them: each
// in a worker thread of node's, spoken to through descriptors as natively.
#ifndef ICNSPACK_DECODER_WORKER_H_
#define ICNSPACK_DECODER_WORKER_H_

#include <string>

// Starts the decoder whose script is path: *socket for requests and
// answers, *errors for the start of its standard error, both nonblocking;
// closing *socket ends it. False with why in *error.
bool StartDecoderWorker(const std::string& path, int* socket, int* errors,
                        std::string* error);

// The wait status of the decoder behind fd, one of its descriptors, once it
// has ended; -1 before.
int DecoderWorkerStatus(int fd);

#endif  // ICNSPACK_DECODER_WORKER_H_
