#pragma once

#include <array>
#include <cstdint>

namespace quib::hevc {

// scanIdx of residual coding: up-right diagonal, horizontal or vertical.
enum ScanIdx : std::uint8_t { kScanDiagonal = 0, kScanHorizontal = 1, kScanVertical = 2 };

// A position inside a square block: column x, row y.
struct ScanPosition {
  std::uint8_t x;
  std::uint8_t y;
};

// ScanOrder of a blkSize × blkSize block (H.265 6.5.3 to 6.5.5). The up-right diagonal
// scan runs along each anti-diagonal from bottom-left to top-right, starting at (0, 0).
template <int kSize>
constexpr std::array<ScanPosition, kSize * kSize> make_scan_order(ScanIdx scan_idx) {
  std::array<ScanPosition, kSize * kSize> scan{};
  if (scan_idx != kScanDiagonal) {
    for (int n = 0; n < kSize * kSize; ++n) {
      int along = n % kSize;
      int across = n / kSize;
      bool horizontal = scan_idx == kScanHorizontal;
      scan[n] = {static_cast<std::uint8_t>(horizontal ? along : across),
                 static_cast<std::uint8_t>(horizontal ? across : along)};
    }
    return scan;
  }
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

// The scan position of every block position, indexed by y × blkSize + x.
template <int kSize>
constexpr std::array<std::uint8_t, kSize * kSize> make_scan_index(const std::array<ScanPosition, kSize * kSize>& scan) {
  std::array<std::uint8_t, kSize * kSize> index{};
  for (int n = 0; n < kSize * kSize; ++n) index[scan[n].y * kSize + scan[n].x] = static_cast<std::uint8_t>(n);
  return index;
}

inline constexpr std::array<std::array<ScanPosition, 4>, 3> kScanOrder2x2 = {
    make_scan_order<2>(kScanDiagonal), make_scan_order<2>(kScanHorizontal), make_scan_order<2>(kScanVertical)};
inline constexpr std::array<std::array<ScanPosition, 16>, 3> kScanOrder4x4 = {
    make_scan_order<4>(kScanDiagonal), make_scan_order<4>(kScanHorizontal), make_scan_order<4>(kScanVertical)};
inline constexpr auto kDiagonalScan4x4 = kScanOrder4x4[kScanDiagonal];
inline constexpr auto kDiagonalScan8x8 = make_scan_order<8>(kScanDiagonal);

}  // namespace quib::hevc
