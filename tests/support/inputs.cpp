// The input generators: tiles, glyphs, tilemaps and random bytes drawn from a seed.
#include "inputs.h"

#include <algorithm>
#include <array>

namespace samples {

std::uint32_t draw(std::mt19937& rng, std::uint32_t n) {
    return static_cast<std::uint32_t>(rng() % n);
}

namespace {

// An 8x8 picture of colour indices, row by row.
using Pixels = std::array<std::uint8_t, 64>;

// One or two simple shapes (filled box, frame, disc, diagonal) in colours below `colours`, on colour 0.
Pixels shapeTile(std::mt19937& rng, std::uint32_t colours) {
    Pixels pixels{};
    const std::uint32_t shapes = 1 + draw(rng, 2);
    for (std::uint32_t k = 0; k < shapes; ++k) {
        const auto colour = static_cast<std::uint8_t>(1 + draw(rng, colours - 1));
        const int x0 = static_cast<int>(draw(rng, 6));
        const int y0 = static_cast<int>(draw(rng, 6));
        const int x1 = x0 + 2 + static_cast<int>(draw(rng, static_cast<std::uint32_t>(7 - x0)));
        const int y1 = y0 + 2 + static_cast<int>(draw(rng, static_cast<std::uint32_t>(7 - y0)));
        const std::uint32_t kind = draw(rng, 4);
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x) {
                const bool inside = x >= x0 && x < x1 && y >= y0 && y < y1;
                const bool edge = inside && (x == x0 || x == x1 - 1 || y == y0 || y == y1 - 1);
                const int dx = 2 * x - (x0 + x1 - 1);
                const int dy = 2 * y - (y0 + y1 - 1);
                const int rx = x1 - x0;
                const bool disc = inside && dx * dx + dy * dy <= rx * rx;
                const bool diagonal = inside && x - x0 == y - y0;
                if ((kind == 0 && inside) || (kind == 1 && edge) || (kind == 2 && disc) || (kind == 3 && diagonal)) {
                    pixels[static_cast<std::size_t>(y * 8 + x)] = colour;
                }
            }
        }
    }
    return pixels;
}

// Appends an 8x8 tile in planar form: for each pair of bit planes, 8 rows of (plane 2k, plane 2k + 1).
void appendPlanar(Bytes& out, const Pixels& pixels, int planes) {
    for (int pair = 0; pair < planes / 2; ++pair) {
        for (int y = 0; y < 8; ++y) {
            for (int plane = 2 * pair; plane < 2 * pair + 2; ++plane) {
                std::uint8_t row = 0;
                for (int x = 0; x < 8; ++x) {
                    row = static_cast<std::uint8_t>(row << 1 |
                                                    ((pixels[static_cast<std::size_t>(y * 8 + x)] >> plane) & 1));
                }
                out.push_back(row);
            }
        }
    }
}

} // namespace

Bytes tileLike(std::size_t size, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<Pixels> drawn;
    Bytes out;
    while (out.size() < size) {
        Pixels pixels{};
        const std::uint32_t pick = draw(rng, 8);
        if (pick >= 2) {
            if (pick == 2 && !drawn.empty()) {
                pixels = drawn[draw(rng, static_cast<std::uint32_t>(drawn.size()))];
            } else {
                pixels = shapeTile(rng, 16);
                drawn.push_back(pixels);
            }
        }
        appendPlanar(out, pixels, 4);
    }
    out.resize(size);
    return out;
}

Bytes sparsePixels(std::size_t size, std::uint32_t seed, std::uint32_t oneIn) {
    std::mt19937 rng(seed);
    Bytes out;
    while (out.size() < size) {
        Pixels pixels{};
        for (auto& pixel : pixels) {
            if (draw(rng, oneIn) == 0) {
                pixel = static_cast<std::uint8_t>(1 + draw(rng, 15));
            }
        }
        appendPlanar(out, pixels, 4);
    }
    out.resize(size);
    return out;
}

Bytes fontLike(std::size_t size, std::uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes out;
    while (out.size() < size) {
        Pixels pixels{};
        const std::uint32_t strokes = 2 + draw(rng, 3);
        for (std::uint32_t k = 0; k < strokes; ++k) {
            const bool across = draw(rng, 2) == 0;
            const int at = static_cast<int>(draw(rng, across ? 7 : 6));
            const int from = static_cast<int>(draw(rng, 4));
            const int to = from + 2 + static_cast<int>(draw(rng, 3));
            for (int i = from; i < to && i < 7; ++i) {
                const int x = across ? i : at;
                const int y = across ? at : i;
                pixels[static_cast<std::size_t>(y * 8 + x)] = 1;
            }
        }
        for (int y = 6; y >= 0; --y) {
            for (int x = 6; x >= 0; --x) {
                auto& shadow = pixels[static_cast<std::size_t>((y + 1) * 8 + x + 1)];
                if (pixels[static_cast<std::size_t>(y * 8 + x)] == 1 && shadow == 0) {
                    shadow = 3;
                }
            }
        }
        appendPlanar(out, pixels, 2);
    }
    out.resize(size);
    return out;
}

Bytes tilemap(std::size_t size, std::uint32_t seed) {
    std::mt19937 rng(seed);
    constexpr std::size_t width = 32;
    const std::size_t entries = (size + 1) / 2;
    std::vector<std::uint16_t> map(entries, 0x0000);
    std::uint32_t nextTile = 1;
    for (std::size_t placed = 0; placed < entries / 64; ++placed) {
        const std::size_t w = 2 + draw(rng, 12);
        const std::size_t h = 2 + draw(rng, 8);
        const std::size_t x0 = draw(rng, static_cast<std::uint32_t>(width - w + 1));
        const std::size_t y0 = draw(rng, static_cast<std::uint32_t>(std::max<std::size_t>(1, entries / width)));
        const auto palette = static_cast<std::uint16_t>(draw(rng, 8) << 10);
        for (std::size_t y = y0; y < y0 + h; ++y) {
            for (std::size_t x = x0; x < x0 + w; ++x) {
                if (y * width + x < entries) {
                    map[y * width + x] = static_cast<std::uint16_t>(palette | (nextTile & 0x3FF));
                }
                ++nextTile;
            }
        }
    }
    Bytes out;
    for (const std::uint16_t entry : map) {
        out.push_back(static_cast<std::uint8_t>(entry));
        out.push_back(static_cast<std::uint8_t>(entry >> 8));
    }
    out.resize(size);
    return out;
}

Bytes randomBytes(std::size_t size, std::uint32_t seed, std::uint32_t values) {
    std::mt19937 rng(seed);
    Bytes out(size);
    for (auto& byte : out) {
        byte = static_cast<std::uint8_t>(draw(rng, values));
    }
    return out;
}

Bytes nearlyPeriodic(std::size_t size, std::uint32_t seed, std::uint32_t period, std::uint32_t values) {
    std::mt19937 rng(seed);
    const Bytes pattern = randomBytes(period, seed, values);
    Bytes out(size);
    for (std::size_t i = 0; i < size; ++i) {
        out[i] = pattern[i % period];
    }
    for (std::size_t k = 0; k < size / 512; ++k) {
        out[draw(rng, static_cast<std::uint32_t>(size))] ^= 0x01;
    }
    return out;
}

Bytes longRun(std::size_t size, std::uint8_t value) {
    return Bytes(size, value);
}

} // namespace samples
