#pragma once

#include <array>
#include <cstdint>

namespace quib::hevc {

// levelScale[ ] of the scaling process for transform coefficients (H.265 8.6.3), by qP % 6.
inline constexpr std::array<std::int32_t, 6> kLevelScale = {40, 45, 51, 57, 64, 72};

// Table 8-10 – QpC as a function of qPi for ChromaArrayType equal to 1,
// the printed part qPi = 30..43; below it QpC = qPi, above it qPi − 6.
inline constexpr std::array<std::int32_t, 14> kQpCFromQpi30To43 = {29, 30, 31, 32, 33, 33, 34,
                                                                   34, 35, 35, 36, 36, 37, 37};

inline constexpr std::int32_t chroma_qp_from_qpi(std::int32_t qpi) {
  if (qpi < 30) return qpi;
  if (qpi > 43) return qpi - 6;
  return kQpCFromQpi30To43[qpi - 30];
}

}  // namespace quib::hevc
