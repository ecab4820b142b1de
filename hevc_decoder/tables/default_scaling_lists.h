#pragma once

#include <array>
#include <cstdint>

namespace quib::hevc {

// Table 7-6 – default values of ScalingList[ 1..3 ][ matrixId ][ i ]
// with i = 0..63: matrixId 0..2 (intra), listed by i, the position in the 8×8 up-right
// diagonal scan.
inline constexpr std::array<std::uint8_t, 64> kDefaultScalingListIntra = {
    16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 17, 16, 17, 16, 17, 18,  //
    17, 18, 18, 17, 18, 21, 19, 20, 21, 20, 19, 21, 24, 22, 22, 24,  //
    24, 22, 22, 24, 25, 25, 27, 30, 27, 25, 25, 29, 31, 35, 35, 31,  //
    29, 36, 41, 44, 41, 36, 47, 54, 54, 47, 65, 70, 65, 88, 88, 115,
};

// Table 7-6, matrixId 3..5 (inter), listed by i as above.
inline constexpr std::array<std::uint8_t, 64> kDefaultScalingListInter = {
    16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 17, 17, 17, 17, 17, 18,  //
    18, 18, 18, 18, 18, 20, 20, 20, 20, 20, 20, 20, 24, 24, 24, 24,  //
    24, 24, 24, 24, 25, 25, 25, 25, 25, 25, 25, 28, 28, 28, 28, 28,  //
    28, 33, 33, 33, 33, 33, 41, 41, 41, 41, 54, 54, 54, 71, 71, 91,
};

// Table 7-5 – default values of ScalingList[ 0 ][ matrixId ][ i ]:
// every 4×4 factor is 16, as is every default DC factor.
inline constexpr std::uint8_t kDefaultScalingFactor4x4 = 16;
inline constexpr std::uint8_t kDefaultScalingDc = 16;

}  // namespace quib::hevc
