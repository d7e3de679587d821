// Every kind of lanes that the match finder compares with, and their names, for the tests and the fuzz target.
#pragma once

#include "encoder/lanes.h"

#include <ostream>

namespace testing_support {

// Each is tested where the processor offers it (encoder::offered).
inline constexpr encoder::Lanes everyLanes[] = {encoder::Lanes::word, encoder::Lanes::sse2, encoder::Lanes::avx2,
                                                encoder::Lanes::avx512};

inline const char* nameOf(encoder::Lanes lanes) {
    switch (lanes) {
    case encoder::Lanes::word:
        return "word";
    case encoder::Lanes::sse2:
        return "sse2";
    case encoder::Lanes::avx2:
        return "avx2";
    case encoder::Lanes::avx512:
        return "avx512";
    }
    return "?";
}

} // namespace testing_support

namespace encoder {

// For GoogleTest's names of parameterised cases.
inline void PrintTo(Lanes lanes, std::ostream* os) {
    *os << testing_support::nameOf(lanes);
}

} // namespace encoder
