#pragma once

#include <array>
#include <cstdint>

namespace quib::hevc {

// A position inside a square block: column x, row y.
struct ScanPosition {
  std::uint8_t x;
  std::uint8_t y;
};

// Up-right diagonal scan order of a blkSize × blkSize block (H.265 6.5.3): each
// anti-diagonal from bottom-left to top-right, starting at (0, 0).
template <int kSize>
constexpr std::array<ScanPosition, kSize * kSize> make_up_right_diagonal_scan() {
  std::array<ScanPosition, kSize * kSize> scan{};
  int i = 0;
  int x = 0;
  int y = 0;
  while (i < kSize * kSize) {
    while (y >= 0) {
      if (x < kSize && y < kSize) {
        scan[i] = {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y)};
        ++i;
      }
      --y;
      ++x;
    }
    y = x;
    x = 0;
  }
  return scan;
}

inline constexpr auto kDiagonalScan4x4 = make_up_right_diagonal_scan<4>();
inline constexpr auto kDiagonalScan8x8 = make_up_right_diagonal_scan<8>();

}  // namespace quib::hevc
