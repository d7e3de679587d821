// descompressor: unpacks the cartridge image's graphics into arquivos/ and writes log.txt.
#include "extractor/extractor.h"

#ifdef _WIN32
#include "platform/platform.h"

// The wide-character command line (built with -municode), so that an image path of any characters arrives whole.
int wmain(int argc, wchar_t* argv[]) {
    return platform::runWithWideArguments(argc, argv, runExtractor);
}
#else
int main(int argc, char* argv[]) {
    return runExtractor(argc, argv);
}
#endif
