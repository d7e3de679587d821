// Made-up graphics of the kinds the encoder meets, and plainer inputs, for its tests, benchmark and fuzz seeds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace samples {

using Bytes = std::vector<std::uint8_t>;

// Draws are taken as rng() % n, so that a seed gives the same bytes with every standard library.
std::uint32_t draw(std::mt19937& rng, std::uint32_t n);

// 4 bits per pixel tiles: a quarter blank, the others one or two shapes, some tiles repeated.
Bytes tileLike(std::size_t size, std::uint32_t seed);
// 4 bits per pixel tiles of scattered pixels: each pixel, one in `oneIn`, of a colour from 1 to 15.
Bytes sparsePixels(std::size_t size, std::uint32_t seed, std::uint32_t oneIn = 24);
// 2 bits per pixel glyphs: strokes of colour 1 in a 6x7 box, with a colour 3 shadow one pixel right and down.
Bytes fontLike(std::size_t size, std::uint32_t seed);
// A map of 16-bit entries (tile number in bits 9-0, palette in bits 12-10), low byte first: a blank tile all
// over, with rectangles of consecutively numbered tiles placed on it.
Bytes tilemap(std::size_t size, std::uint32_t seed);
// Independent bytes drawn from the first `values` byte values (256: any byte).
Bytes randomBytes(std::size_t size, std::uint32_t seed, std::uint32_t values = 256);
// A random pattern of `period` bytes from the first `values` byte values, repeated, with one byte in 512
// changed: a period just under the longest match makes many candidates reach it.
Bytes nearlyPeriodic(std::size_t size, std::uint32_t seed, std::uint32_t period, std::uint32_t values);
// One byte value throughout.
Bytes longRun(std::size_t size, std::uint8_t value = 0);

} // namespace samples
