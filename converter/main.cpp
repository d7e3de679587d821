// conversor: graphic files to indexed PNG sheets and back.
#include "converter/converter.h"

#include "platform/platform.h"
#include "workfolder/workfolder.h"

#ifdef _WIN32
// The wide-character command line (built with -municode), so that a file name of any characters arrives whole.
int wmain(int argc, wchar_t* argv[]) {
    return platform::endProgram(platform::runWithWideArguments(argc, argv, runConverter), workfolder::enterToClose);
}
#else
int main(int argc, char* argv[]) {
    return platform::endProgram(runConverter(argc, argv), workfolder::enterToClose);
}
#endif
