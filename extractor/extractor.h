// The extraction run of descompressor: every graphic of the image's table into arquivos/, with log.txt.
#pragma once

// Runs the whole extraction for a command line and gives the process exit code: 0 when all graphics were
// written, 1 on any failure, after its message on standard output.
int runExtractor(int argc, const char* const argv[]);

// Name of the file of a graphic inside the folder arquivos, joined with this platform's separator.
// `out` must hold at least graphicFileNameSize characters.
inline constexpr int graphicFileNameSize = 32;
void graphicFileName(char* out, int graphic);

// Creates the folder arquivos in the current directory. Failure is not reported: an existing folder is
// fine, and any other failure shows when a graphic file cannot be opened.
void makeGraphicsFolder();
