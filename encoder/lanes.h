// Lanes: the widths of the groups in which the match finder's scans compare window positions, and which of them
// this build and processor offer.
#pragma once

#include <cstdint>

namespace encoder {

// 8 lanes in a 64-bit word on any processor, or 16, 32 or 64 in the x86-64 processor's SSE2, AVX2 or AVX-512
// registers. Every width gives the same answers; the widest is the fastest.
enum class Lanes : std::uint8_t { word, sse2, avx2, avx512 };

// Whether this build and processor can compare with `lanes`.
bool offered(Lanes lanes);
// The widest lanes offered, chosen once.
Lanes widestLanes();

} // namespace encoder
