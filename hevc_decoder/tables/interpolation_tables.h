// Written by tools/make_hevc_tables.py from the reviewed H.265 tables; do not edit.
#pragma once

#include <array>
#include <cstdint>

namespace quib::hevc {

// fL of the luma sample interpolation: [xFracL][i], tap i at sample xInt + i − 3.
// Row 0 is the full-sample identity.
inline constexpr std::array<std::array<std::int8_t, 8>, 4> kLumaFilterTaps = {{
    {  0,   0,   0,  64,   0,   0,   0,   0},
    { -1,   4, -10,  58,  17,  -5,   1,   0},
    { -1,   4, -11,  40,  40, -11,   4,  -1},
    {  0,   1,  -5,  17,  58, -10,   4,  -1},
}};

// fC of the chroma sample interpolation: [xFracC][i], tap i at sample xInt + i − 1.
inline constexpr std::array<std::array<std::int8_t, 4>, 8> kChromaFilterTaps = {{
    {  0,  64,   0,   0},
    { -2,  58,  10,  -2},
    { -4,  54,  16,  -2},
    { -6,  46,  28,  -4},
    { -4,  36,  36,  -4},
    { -4,  28,  46,  -6},
    { -2,  16,  54,  -4},
    { -2,  10,  58,  -2},
}};

}  // namespace quib::hevc
