#pragma once

#include <cstdint>

namespace quib::hevc {

// PartMode as this decoder numbers it (not the order of H.265's part_mode table).
enum PartMode : std::uint8_t {
  kPart2Nx2N = 0,
  kPartNxN = 1,
  kPart2NxN = 2,
  kPartNx2N = 3,
  kPart2NxnU = 4,
  kPart2NxnD = 5,
  kPartnLx2N = 6,
  kPartnRx2N = 7,
};

}  // namespace quib::hevc
