// decodeBlock: the block at an address of the image that a Rom holds, unpacked from the bytes that follow it.
#include "store/rom_block.h"

#include "rom/rom.h"

namespace store {

DecodedBlock decodeBlock(Rom& rom, std::uint32_t blockAddress, std::uint32_t unpackedSize) {
    rom.seek(blockAddress, AddressMode::HiRom);
    const std::uint32_t left = rom.available();
    DecodedBlock block = decodeBytes({left ? rom.data.get() + rom.pos : nullptr, left}, unpackedSize);
    rom.pos += block.compressedLength;
    return block;
}

} // namespace store
