// descompressor: unpacks the cartridge image's graphics into arquivos/ and writes log.txt.
#include "extractor/extractor.h"

int main(int argc, char* argv[]) {
    return runExtractor(argc, argv);
}
