// PNG files laid out by hand, for the tests: chunks with their CRCs, and pictures of any colour type, depth and
// interlacing made from each pixel's grey, deflated a row at a time so that a picture of hundreds of megabytes of
// pixels never stands whole in memory.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace png_files {

using Bytes = std::vector<std::uint8_t>;

struct Chunk {
    std::string type;
    Bytes data;
};

// The PNG signature and the chunks, each with its length and CRC.
Bytes fileOf(const std::vector<Chunk>& chunks);

// IHDR of a picture; `interlace` is the method byte (1 for Adam7), any value.
Chunk headerChunk(std::uint32_t width, std::uint32_t height, std::uint8_t depth, std::uint8_t colourType,
                  std::uint8_t interlace = 0);

// IDAT of pixel data (each row its filter byte and samples) deflated whole.
Chunk pixelChunk(const Bytes& raw);

// A picture whose pixel (x, y) is the opaque grey greyAt(x, y), written in colour type `colourType` (0 grey, 2 RGB,
// 4 grey and alpha, 6 RGBA) at `depth` bits a sample (8 or 16), with Adam7 or not: IHDR, one IDAT, IEND.
Bytes greyPicture(std::uint32_t width, std::uint32_t height, std::uint8_t colourType, std::uint8_t depth,
                  bool interlaced, const std::function<std::uint8_t(std::uint32_t, std::uint32_t)>& greyAt);

} // namespace png_files
