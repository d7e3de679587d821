// Fuzz target: arbitrary bytes read as a PNG file, as conversor -bin reads one, and the sheet mapped back to a
// graphic file of as many tiles as the picture can hold. Pictures larger than a few megabytes of pixels are read
// to their chunks only, as conversor, which knows the size it needs, reads them.
#include "check.h"
#include "converter/sheets.h"
#include "png/png.h"
#include "tiles/tiles.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

constexpr std::uint64_t mostPixelBytes = std::uint64_t{1} << 24;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const std::span<const std::uint8_t> file(bytes, size);
    png::Picture picture;
    if (png::readChunks(file, picture) != png::Status::Ok) {
        return 0;
    }
    const png::Header header = picture.header;
    CHECK(header.width >= 1 && header.height >= 1);
    if (png::rowBytes(header, header.width) * header.height > mostPixelBytes) {
        return 0;
    }
    if (png::decodePixels(picture) == png::Status::Ok) {
        CHECK(picture.rows.size() == png::rowBytes(header, header.width) * header.height);
        // Every pixel has a colour, the last one included.
        (void)png::colourAt(picture, header.width - 1, header.height - 1);
    }
    // The mapping back, for a graphic file of the tiles that a sheet of this height holds, at 2 bits a pixel.
    if (header.width == tiles::sheetWidth && header.height % tiles::tileSide == 0) {
        const std::vector<std::uint8_t> old(header.height / tiles::tileSide * tiles::tilesPerRow * tiles::tileBytes(2),
                                            0x5A);
        const sheets::FromPng back = sheets::graphicOf(file, old, 2);
        CHECK(back.outcome != sheets::FromPng::Outcome::Done || back.bytes.size() == old.size());
        // One tile fewer and a few bytes after the last: the same sheet's size, its last cell padding.
        const std::vector<std::uint8_t> shorter(old.size() - tiles::tileBytes(2) + 3, 0xA5);
        const sheets::FromPng padded = sheets::graphicOf(file, shorter, 2);
        CHECK(padded.outcome != sheets::FromPng::Outcome::Done ||
              (padded.bytes.size() == shorter.size() &&
               std::equal(shorter.end() - 3, shorter.end(), padded.bytes.end() - 3)));
    }
    return 0;
}
