#pragma once

#include <array>
#include <cstdint>

namespace quib::hevc {

// Intra prediction modes with a name of their own (H.265 Table 8-1).
inline constexpr unsigned kIntraPlanar = 0;
inline constexpr unsigned kIntraDcMode = 1;
inline constexpr unsigned kIntraHorizontal = 10;
inline constexpr unsigned kIntraFirstVerticalFamily = 18;  // modes 18..34 predict from the top row
inline constexpr unsigned kIntraVertical = 26;
inline constexpr unsigned kIntraMaxMode = 34;

// Table 8-5 – intraPredAngle, for predModeIntra 2..34 (index mode − 2).
inline constexpr std::array<std::int8_t, 33> kIntraPredAngle = {
    32, 26, 21, 17, 13, 9, 5, 2, 0, -2, -5, -9, -13, -17, -21, -26, -32,
    -26, -21, -17, -13, -9, -5, -2, 0, 2, 5, 9, 13, 17, 21, 26, 32};

// Table 8-6 – invAngle, for predModeIntra 11..25 (index mode − 11).
inline constexpr std::array<std::int16_t, 15> kInvAngle = {
    -4096, -1638, -910, -630, -482, -390, -315, -256, -315, -390, -482, -630, -910, -1638, -4096};

// intraHorVerDistThres[nTbS] of the filtering of neighbouring samples, by log2 size 3..5.
inline constexpr std::array<std::int8_t, 3> kIntraHorVerDistThres = {7, 1, 0};

}  // namespace quib::hevc
