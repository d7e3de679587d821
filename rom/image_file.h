// The image file as both programs take it: its reading whole, and the checks that make it an image of the graphics
// (the size of a cartridge image, with or without a copier header, and the table and the region inside it).
#pragma once

#include "platform/files.h"
#include "rom/image.h"
#include "store/cartridge.h"
#include "store/format.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <span>

namespace rom {

// The largest image file that is read: its size must fit the 32 bits that positions in it have.
inline constexpr std::uint64_t largestImage = UINT32_MAX;

// Whether an image file of `fileSize` bytes can hold the graphics: it has a cartridge image's size, and its data
// reaches past the table's last entry.
constexpr bool holdsGraphics(std::uint64_t fileSize) {
    return isImageSize(fileSize) && store::holdsTable(fileSize);
}

// Whether cartridge data of `cartridgeSize` bytes (copier header not counted) holds the whole region, so that
// writing it does not grow the file.
constexpr bool holdsRegion(std::uint64_t cartridgeSize) {
    return cartridgeSize >= std::uint64_t{store::regionOffset} + store::regionSize;
}

// What became of reading an image file whole.
struct ImageRead {
    enum class Outcome {
        Read,       // every byte
        Unreadable, // no regular file, larger than largestImage, or fewer bytes arrived than it holds
        BadSize,    // (checked reads) the size of no image of the graphics (see holdsGraphics); not read
    };
    Outcome outcome = Outcome::Unreadable;
    std::uint64_t size = 0; // the file's size, once it was taken
};
// Room for the image's `size` bytes.
using ImageStorage = std::function<std::span<std::uint8_t>(std::uint32_t size)>;
// Reads the open image file whole, from its start, into what `storage` gives for its size. A checked read first
// refuses a file that cannot hold the graphics, unread.
ImageRead readImage(std::FILE* file, bool checked, const ImageStorage& storage);

} // namespace rom
