// Written by tools/make_hevc_tables.py from the reviewed H.265 tables; do not edit.
#pragma once

#include <array>
#include <cstdint>

namespace quib::hevc {

// Table 8-12 – β′ of the deblocking decisions by Q = 0..51.
inline constexpr std::array<std::uint8_t, 52> kBetaPrime = {
     0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,
     6,  7,  8,  9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 20, 22, 24,
    26, 28, 30, 32, 34, 36, 38, 40, 42, 44, 46, 48, 50, 52, 54, 56,
    58, 60, 62, 64,
};

// Table 8-12 – tC′ of the deblocking filters by Q = 0..53.
inline constexpr std::array<std::uint8_t, 54> kTcPrime = {
     0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,
     0,  0,  1,  1,  1,  1,  1,  1,  1,  1,  1,  2,  2,  2,  2,  3,
     3,  3,  3,  4,  4,  4,  5,  5,  6,  6,  7,  8,  9, 10, 11, 13,
    14, 16, 18, 20, 22, 24,
};

}  // namespace quib::hevc
