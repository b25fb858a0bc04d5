/*
 * Runs the unpacker; a failed preparation or bad arguments end in kFailure.
 */
#include "safe_output.h"
#include "unpack_driver.h"

int main(int argc, char** argv) {
  if (!PrepareProcess()) return kFailure;
  UnpackOptions options;
  if (!ParseUnpackArguments(argc, argv, &options)) return kFailure;
  return RunUnpack(options);
}
