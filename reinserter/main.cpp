// compressor: packs arquivos/ back into the cartridge image's graphics region and pointer table.
#include "reinserter/reinserter.h"

#include "platform/platform.h"
#include "workfolder/workfolder.h"

#ifdef _WIN32
// The wide-character command line (built with -municode), so that an image path of any characters arrives whole.
int wmain(int argc, wchar_t* argv[]) {
    return platform::endProgram(platform::runWithWideArguments(argc, argv, runReinserter), workfolder::enterToClose);
}
#else
int main(int argc, char* argv[]) {
    return platform::endProgram(runReinserter(argc, argv), workfolder::enterToClose);
}
#endif
