// The run of conversor: graphic files to indexed PNG sheets and back, and the preview page of all graphics.
#pragma once

// Runs conversor for a command line and gives the process exit code: 0 when every file named (or found) was
// converted, 1 otherwise, each failure said on standard output. A graphic file that a PNG would replace is
// replaced whole or left as it was.
int runConverter(int argc, const char* const argv[]);
