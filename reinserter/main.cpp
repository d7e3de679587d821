// compressor: packs arquivos/ back into the cartridge image's graphics region and pointer table.
#include "reinserter/reinserter.h"

int main(int argc, char* argv[]) {
    return runReinserter(argc, argv);
}
