// io_floor: reads and writes what descompressor or compressor must, and does no coding work: the floor against
// which their whole runs are timed.
//
//   io_floor unpack IMAGE   reads the image whole and writes arquivos/grafico_NNN.bin of each entry's unpacked
//                           size (bytes of the region, not decoded) and log.txt, as descompressor writes them
//   io_floor pack IMAGE     reads the 184 graphic files and the image whole, copies the files' bytes into the
//                           region as far as they go, and replaces the image whole, as compressor does
//   io_floor state STATE    reads the 184 graphic files whole and the save state whole, and reads the state's
//                           picture from it (inflating a compressed one), as conversor -estado does before it looks
//                           for anything
//
// Both use the programs' own file layer, so only the coding work is left out.
#include "platform/platform.h"
#include "rom/image.h"
#include "savestate/savestate.h"
#include "store/cartridge.h"
#include "store/format.h"
#include "workfolder/workfolder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

bool readWhole(const char* path, Bytes& bytes) {
    return platform::readFileWhole(path, "rb", UINT64_MAX, platform::storageIn(bytes)).outcome ==
           platform::WholeRead::Outcome::Read;
}

// The image read whole, and where its cartridge data begins; false when it does not hold the region.
bool readImage(const char* path, Bytes& image, std::size_t& header) {
    if (!readWhole(path, image)) {
        return false;
    }
    header = rom::headerBytesOf(image.size());
    return image.size() >= header + store::regionOffset + store::regionSize;
}

int unpack(const char* path) {
    Bytes image;
    std::size_t header = 0;
    if (!readImage(path, image, header)) {
        return 1;
    }
    const std::uint8_t* cartridge = image.data() + header;
    platform::File log = platform::openFile(workfolder::logName, "w");
    std::size_t at = 0;
    for (int graphic = 0; graphic < store::graphicCount && log; ++graphic) {
        const std::uint8_t* entry = cartridge + store::entryOffset(graphic);
        const std::size_t size = store::unpackedSizeAt(entry);
        at = at + size > store::regionSize ? 0 : at;
        workfolder::makeGraphicsFolder();
        platform::File out = platform::openFile(workfolder::graphicPath(graphic).c_str(), "wb");
        if (!out || !platform::writeAll(out.get(), {cartridge + store::regionOffset + at, size}) ||
            !platform::closeFile(out) ||
            std::fputs(
                workfolder::logLine(graphic, {store::blockAddressAt(entry), static_cast<std::uint32_t>(size)}).c_str(),
                log.get()) == EOF) {
            return 1;
        }
        at += size;
    }
    return log && platform::closeFile(log) ? 0 : 1;
}

int pack(const char* path) {
    std::vector<Bytes> graphics(store::graphicCount);
    for (int graphic = 0; graphic < store::graphicCount; ++graphic) {
        if (!readWhole(workfolder::graphicPath(graphic).c_str(), graphics[static_cast<std::size_t>(graphic)])) {
            return 1;
        }
    }
    Bytes image;
    std::size_t header = 0;
    if (!readImage(path, image, header)) {
        return 1;
    }
    std::uint8_t* region = image.data() + header + store::regionOffset;
    std::size_t used = 0;
    for (const Bytes& graphic : graphics) {
        const std::size_t count = std::min(graphic.size(), store::regionSize - used);
        std::memcpy(region + used, graphic.data(), count);
        used += count;
    }
    return platform::replaceFile(path, image) == platform::Replacement::Done ? 0 : 1;
}

int state(const char* path) {
    std::vector<Bytes> graphics(store::graphicCount);
    for (int graphic = 0; graphic < store::graphicCount; ++graphic) {
        // A missing file is no failure: conversor -estado looks for those that are there.
        (void)readWhole(workfolder::graphicPath(graphic).c_str(), graphics[static_cast<std::size_t>(graphic)]);
    }
    Bytes file;
    if (!readWhole(path, file)) {
        return 1;
    }
    return savestate::read(file).problem == savestate::Problem::Sound ? 0 : 1;
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc == 3 && std::strcmp(argv[1], "unpack") == 0) {
        return unpack(argv[2]);
    }
    if (argc == 3 && std::strcmp(argv[1], "pack") == 0) {
        return pack(argv[2]);
    }
    if (argc == 3 && std::strcmp(argv[1], "state") == 0) {
        return state(argv[2]);
    }
    std::fputs("usage: io_floor unpack|pack IMAGE, io_floor state STATE\n", stderr);
    return 2;
}
