// makesample: writes a sample cartridge image whose 184 graphics are drawn here, packed as compressor packs them.
//
// Usage: makesample OUTPUT [--header] [--full | --dense]
//
// The image is 4 MiB of cartridge data (with --header, 512 zero bytes in front of it). Its pointer table lists
// 184 graphics: 4 bits per pixel tile sheets of simple shapes, 2 bits per pixel glyph sets drawn as segment
// digits, tilemaps of 16-bit entries, and a few odd ones (an empty graphic, a one-byte graphic, a sheet of
// noise). Their blocks come from encodeBlock and lie back to back from the region's start, the rest of the
// region is 0xFF, so extracting the image and packing the files back gives the same image byte for byte.
// Every other byte is deterministic filler. Nothing here comes from any game.
//
// With --full the sheets, glyph sets and maps are nine times larger, graphic 150 repeats graphic 3, and the
// last graphic is noise just long enough that the classic layout overflows the region: the graphics lie in the
// compact layout, as compressor packs them then. With --dense the graphics are harder tile data instead (see
// denseGraphic), in the classic layout.
#include "encoder/encoder.h"
#include "encoder/pool.h"
#include "rom/checksum.h"
#include "rom/image.h"
#include "store/cartridge.h"
#include "store/format.h"
#include "store/store.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Cartridge data of the sample, copier header not counted: 4 MiB, the whole HiROM space.
constexpr std::uint32_t cartridgeSize = 0x400000;

// xorshift32: the same bytes on every machine.
class Noise {
public:
    explicit Noise(std::uint32_t seed) : state_(seed ? seed : 1) {}
    std::uint8_t next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return static_cast<std::uint8_t>(state_ >> 24);
    }

private:
    std::uint32_t state_;
};

// --- Tiles ------------------------------------------------------------------------------------------------

// A picture of whole 8x8 tiles, one colour index per pixel.
struct Picture {
    Picture(int tilesWide, int tilesHigh)
        : width(tilesWide * 8), height(tilesHigh * 8), pixels(static_cast<std::size_t>(width * height)) {}
    std::uint8_t& at(int x, int y) { return pixels[static_cast<std::size_t>(y * width + x)]; }
    std::uint8_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }

    int width;
    int height;
    Bytes pixels;
};

// The console's planar tile format, tiles in reading order: per tile, rows 0-7 of bitplanes 0 and 1
// interleaved (two bytes a row, leftmost pixel in bit 7), then for 4 bits per pixel the same for planes 2 and 3.
Bytes planar(const Picture& picture, int bitsPerPixel) {
    Bytes out;
    for (int ty = 0; ty < picture.height / 8; ++ty) {
        for (int tx = 0; tx < picture.width / 8; ++tx) {
            for (int pair = 0; pair < bitsPerPixel / 2; ++pair) {
                for (int y = 0; y < 8; ++y) {
                    for (int plane = 2 * pair; plane < 2 * pair + 2; ++plane) {
                        std::uint8_t row = 0;
                        for (int x = 0; x < 8; ++x) {
                            const int colour = picture.at(tx * 8 + x, ty * 8 + y);
                            row = static_cast<std::uint8_t>(row | ((colour >> plane) & 1) << (7 - x));
                        }
                        out.push_back(row);
                    }
                }
            }
        }
    }
    return out;
}

// One 16x16 sprite cell at (left, top): a shape picked by `kind`, in colours from `base` (4 bits per pixel).
void drawShape(Picture& picture, int left, int top, int kind, int base) {
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            const int dx = 2 * x - 15;
            const int dy = 2 * y - 15;
            int colour = 0;
            switch (kind % 6) {
            case 0: // disc with a rim
                colour = dx * dx + dy * dy <= 196 ? (dx * dx + dy * dy >= 120 ? 1 : base) : 0;
                break;
            case 1: // framed box
                colour = (x == 1 || x == 14 || y == 1 || y == 14) ? 1 : (x > 1 && x < 14 && y > 1 && y < 14 ? base : 0);
                break;
            case 2: // diamond
                colour = std::abs(dx) + std::abs(dy) <= 14 ? base + (std::abs(dx) + std::abs(dy)) / 5 : 0;
                break;
            case 3: // diagonal stripes
                colour = (x + y) % 4 < 2 ? base : base + 1;
                break;
            case 4: // vertical gradient bar
                colour = x >= 4 && x < 12 ? 1 + y * 14 / 16 : 0;
                break;
            default: // checker of 4x4 squares
                colour = (x / 4 + y / 4) % 2 ? base : 2;
                break;
            }
            picture.at(left + x, top + y) = static_cast<std::uint8_t>(colour & 0x0F);
        }
    }
}

// A sheet 16 tiles wide of 16x16 sprites, 4 bits per pixel.
Bytes tileSheet(int graphic, int tileRows) {
    Picture picture(16, tileRows);
    int cell = 0;
    for (int top = 0; top + 16 <= picture.height; top += 16) {
        for (int left = 0; left < picture.width; left += 16, ++cell) {
            drawShape(picture, left, top, graphic + cell, 3 + (graphic + cell * 5) % 11);
        }
    }
    return planar(picture, 4);
}

// Which of the seven segments (a to g, bit 0 to bit 6) light up for each hexadecimal digit.
constexpr std::array<std::uint8_t, 16> segmentsOfDigit = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07,
                                                          0x7F, 0x6F, 0x77, 0x7C, 0x39, 0x5E, 0x79, 0x71};

// A glyph set, 2 bits per pixel, one 8x8 tile per glyph: segment figures in colour 1 with a colour 2 shadow
// one pixel to the right and below, colour 3 for an underline on every fourth glyph.
Bytes glyphSet(int graphic, int glyphs) {
    Picture picture(16, (glyphs + 15) / 16);
    for (int g = 0; g < glyphs; ++g) {
        const int left = g % 16 * 8;
        const int top = g / 16 * 8;
        const int segments = segmentsOfDigit[static_cast<std::size_t>(g % 16)] ^ (g / 16 + graphic) % 3 * 0x40;
        auto lit = [&](int x, int y) {
            const bool a = y == 0 && x >= 1 && x <= 4, d = y == 6 && x >= 1 && x <= 4, g7 = y == 3 && x >= 1 && x <= 4;
            const bool f = x == 0 && y >= 1 && y <= 2, b = x == 5 && y >= 1 && y <= 2;
            const bool e = x == 0 && y >= 4 && y <= 5, c = x == 5 && y >= 4 && y <= 5;
            return (a && segments & 0x01) || (b && segments & 0x02) || (c && segments & 0x04) ||
                   (d && segments & 0x08) || (e && segments & 0x10) || (f && segments & 0x20) ||
                   (g7 && segments & 0x40);
        };
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x) {
                int colour = 0;
                if (x < 7 && y < 7 && lit(x, y)) {
                    colour = 1;
                } else if (x > 0 && y > 0 && x - 1 < 7 && y - 1 < 7 && lit(x - 1, y - 1)) {
                    colour = 2;
                } else if (y == 7 && g % 4 == 3) {
                    colour = 3;
                }
                picture.at(left + x, top + y) = static_cast<std::uint8_t>(colour);
            }
        }
    }
    return planar(picture, 2);
}

// A 32-column tilemap of 16-bit little-endian entries (tile number in bits 0-9, palette in 10-12, priority in
// 13, horizontal and vertical flip in 14 and 15): a floor of one tile, framed windows of numbered tiles.
Bytes tileMap(int graphic, int rows) {
    Bytes out;
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < 32; ++x) {
            const int wx = (x + graphic) % 12;
            const int wy = (y + graphic / 3) % 9;
            std::uint16_t entry = 0;
            if (wx < 10 && wy < 7) {
                const bool edge = wx == 0 || wx == 9 || wy == 0 || wy == 6;
                const int tile = edge ? 1 : 16 + wy * 8 + wx;
                const bool flipH = edge && wx == 9;
                const bool flipV = edge && wy == 6;
                entry = static_cast<std::uint16_t>(tile | (graphic % 8) << 10 | 1 << 13 | flipH << 14 | flipV << 15);
            } else {
                entry = static_cast<std::uint16_t>((2 + (x + y) % 2) | 1 << 10);
            }
            out.push_back(static_cast<std::uint8_t>(entry));
            out.push_back(static_cast<std::uint8_t>(entry >> 8));
        }
    }
    return out;
}

Bytes noise(int graphic, std::size_t length) {
    Noise source(0x9E3779B9u * static_cast<std::uint32_t>(graphic + 1));
    Bytes out(length);
    for (std::uint8_t& byte : out) {
        byte = source.next();
    }
    return out;
}

// Harder tile data, in turn: dithered noise of 4 colours in 2 bits per pixel, sparse pixels on a blank sheet,
// and a pattern with a period just under the longest match, each of `length` bytes.
Bytes denseGraphic(int graphic, std::size_t length) {
    Noise source(0x2545F491u * static_cast<std::uint32_t>(graphic + 1));
    Bytes out(length);
    switch (graphic % 3) {
    case 0: // each pixel one of 4 colours: two bit planes of noise
        for (std::uint8_t& byte : out) {
            byte = source.next();
        }
        break;
    case 1: // one byte in 16 set
        for (std::uint8_t& byte : out) {
            const std::uint8_t draw = source.next();
            byte = draw < 16 ? source.next() : 0;
        }
        break;
    default: { // 62 bytes repeated, now and then one changed
        Bytes pattern(62);
        for (std::uint8_t& byte : pattern) {
            byte = source.next() & 0x33;
        }
        for (std::size_t k = 0; k < length; ++k) {
            out[k] = pattern[k % pattern.size()] ^ (source.next() < 4 ? 1 : 0);
        }
        break;
    }
    }
    return out;
}

// The graphic of each number: mostly the three kinds in turn, a few odd ones between them. `scale` makes the
// sheets, glyph sets and maps that many times larger.
Bytes drawGraphic(int graphic, int scale = 1) {
    switch (graphic) {
    case 57:
        return {}; // an empty graphic: its block is empty too
    case 58:
        return {0x5A};
    case 120:
        return noise(graphic, 1500);
    case 183:
        return tileSheet(graphic, 16 * scale); // the largest: 256 tiles, times the scale
    default:
        break;
    }
    switch (graphic % 3) {
    case 0:
        return tileSheet(graphic, (2 + graphic % 7 * 2) * scale);
    case 1:
        return glyphSet(graphic, (16 + graphic * 5 % 6 * 16) * scale);
    default:
        return tileMap(graphic, (8 + graphic * 11 % 21) * scale);
    }
}

int usage() {
    std::fputs("usage: makesample OUTPUT [--header] [--full | --dense]\n", stderr);
    return 1;
}

} // namespace

int main(int argc, char* argv[]) {
    const char* output = nullptr;
    bool header = false;
    bool full = false;
    bool dense = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--header") == 0) {
            header = true;
        } else if (std::strcmp(argv[i], "--full") == 0) {
            full = true;
        } else if (std::strcmp(argv[i], "--dense") == 0) {
            dense = true;
        } else if (argv[i][0] == '-' || output) {
            return usage();
        } else {
            output = argv[i];
        }
    }
    if (!output || (full && dense)) {
        return usage();
    }

    Bytes image(cartridgeSize);
    Noise filler(0x51A3);
    for (std::uint8_t& byte : image) {
        byte = filler.next();
    }
    std::vector<Bytes> graphics;
    for (int graphic = 0; graphic < store::graphicCount; ++graphic) {
        graphics.push_back(dense ? denseGraphic(graphic, 6144) : drawGraphic(graphic, full ? 9 : 1));
    }
    if (full) {
        graphics[150] = graphics[3];
        std::uint64_t classic = 0;
        for (std::size_t graphic = 0; graphic + 1 < graphics.size(); ++graphic) {
            classic += encodeBlock(graphics[graphic]).size();
        }
        // Noise packs to a little more than its length: start a little short of the overflow and grow.
        std::size_t length = classic < store::regionSize ? (store::regionSize - classic) * 8 / 9 : 0;
        while (classic + encodeBlock(noise(store::graphicCount - 1, length)).size() <= store::regionSize) {
            ++length;
        }
        graphics.back() = noise(store::graphicCount - 1, length);
    }
    for (int graphic = 0; graphic < store::graphicCount; ++graphic) {
        const Bytes& bytes = graphics[static_cast<std::size_t>(graphic)];
        if (bytes.size() > store::maxUnpackedSize) {
            std::fprintf(stderr, "makesample: graphic %d is too large for its entry\n", graphic);
            return 1;
        }
        // The entry's unpacked size; its block address comes with the packing.
        store::putUnpackedSize(image.data() + store::entryOffset(graphic), static_cast<std::uint32_t>(bytes.size()));
    }
    const std::vector<store::Graphic> views(graphics.begin(), graphics.end());
    const store::Twins twins = store::twinsOf(views);
    const store::RegionLayout layout =
        store::layOut(encoder::encodeAll(store::withoutTwins(views, twins),
                                         full ? encoder::Parse::smallest : encoder::Parse::greedy, 1),
                      twins, full ? store::Sharing::Identical : store::Sharing::None);
    if (!store::layRegion(image, layout)) {
        std::fprintf(stderr, "makesample: graphic %d does not fit\n", layout.overflow);
        return 1;
    }

    // A true header checksum, as a cartridge has.
    rom::putChecksum(image);
    if (header) {
        image.insert(image.begin(), rom::copierHeaderSize, 0x00);
    }
    std::FILE* file = std::fopen(output, "wb");
    if (!file) {
        std::fprintf(stderr, "makesample: cannot create %s\n", output);
        return 1;
    }
    const bool written = std::fwrite(image.data(), 1, image.size(), file) == image.size();
    if (std::fclose(file) != 0 || !written) {
        std::fprintf(stderr, "makesample: cannot write %s\n", output);
        return 1;
    }
    return 0;
}
