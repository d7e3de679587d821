// decodeBlock: a block unpacked from the image that a Rom holds.
#pragma once

#include "store/store.h"

#include <cstdint>

class Rom;

namespace store {

// Unpacks the block at HiROM `blockAddress` of the image loaded in `rom` into `unpackedSize` bytes. Reads only
// bytes of the cartridge data and leaves the position one past the last byte read (where the block address
// put it when none was), so `compressedLength` bytes after it; changes nothing else in `rom`.
DecodedBlock decodeBlock(Rom& rom, std::uint32_t blockAddress, std::uint32_t unpackedSize);

} // namespace store
