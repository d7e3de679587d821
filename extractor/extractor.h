// The extraction run of descompressor: every graphic of the image's table into arquivos/, with log.txt.
#pragma once

// Runs the whole extraction for a command line and gives the process exit code: 0 when all graphics were
// written, 1 on any failure, after its message on standard output.
int runExtractor(int argc, const char* const argv[]);
