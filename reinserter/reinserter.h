// The reinsertion run of compressor: pack arquivos/ back into the image's graphics region and pointer table.
#pragma once

// Runs the whole reinsertion for a command line and gives the process exit code: 0 when the image was
// written, 1 on any failure, after its message on standard output. The image is read while the graphics are
// packed and written only once every graphic is packed, fits and gives its file back, so a failure leaves it as
// it was.
int runReinserter(int argc, const char* const argv[]);

// The threads that the run encodes on: one for each processor that the process may run on, up to the most that
// still gain (EncoderPool::mostUsefulThreads).
unsigned packingThreads();
