// Where the store lies in a cartridge image: the table and the region at their ROM offsets, and the region laid
// into the cartridge data.
#pragma once

#include "rom/image.h"
#include "store/format.h"
#include "store/store.h"

#include <cstdint>
#include <span>

namespace store {

// ROM offsets (copier header not counted) of entry 0 and of the region.
inline constexpr std::uint32_t tableOffset = rom::hiRomToOffset(tableAddress);
inline constexpr std::uint32_t regionOffset = rom::hiRomToOffset(regionAddress);

constexpr std::uint32_t entryOffset(int graphic) {
    return tableOffset + entrySize * static_cast<std::uint32_t>(graphic);
}

// Whether an image file of `fileSize` bytes (its copier header, if any, included) reaches past the table's last
// entry: a smaller one is no image of these graphics.
constexpr bool holdsTable(std::uint64_t fileSize) {
    const std::uint64_t header = rom::headerBytesOf(fileSize);
    return fileSize >= header + tableOffset + entrySize * std::uint64_t{graphicCount};
}
static_assert(!holdsTable(0) && !holdsTable(0x8000) && !holdsTable(0x8200) && holdsTable(0x10000) &&
              holdsTable(0x10200));

// Writes the block addresses into the table entries and the region's bytes (the blocks back to back, then the
// fill byte to the region's end) into `cartridge`, the cartridge data of an image (copier header not included).
// Every other byte, the unpacked sizes of the entries included, stays as it was. False, with nothing written,
// when the cartridge does not hold the whole region or not every graphic fits.
bool layRegion(std::span<std::uint8_t> cartridge, const RegionLayout& layout);

} // namespace store
