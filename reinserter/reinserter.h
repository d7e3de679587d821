// The reinsertion run of compressor: pack arquivos/ back into the image's graphics region and pointer table.
#pragma once

// Runs the whole reinsertion for a command line and gives the process exit code: 0 when the image was
// written, 1 on any failure, after its message on standard output. The image is opened only once every
// graphic is packed and fits, so a failure before then leaves it as it was.
int runReinserter(int argc, const char* const argv[]);
