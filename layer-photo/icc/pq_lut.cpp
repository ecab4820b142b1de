/*
 * Builds a 65536-entry table that maps each 16-bit PQ code to linear light, using the PQ decoding
 * formula for each code.
 */
#include "layer-photo/icc/pq_lut.h"

#include <algorithm>
#include <cmath>

namespace quib {

std::vector<double> pq_lut() {
  constexpr double kInverseM2 = 0.012683313515655966;
  constexpr double kInverseM1 = 6.277394636015326;
  constexpr double kC1 = 0.8359375;
  constexpr double kC2 = 18.8515625;
  constexpr double kC3 = 18.6875;
  constexpr double kPeakLuminance = 10000.0;
  constexpr double kReferenceWhite = 203.0;
  constexpr int kCodes = 65536;
  std::vector<double> table(kCodes);
  for (int i = 0; i < kCodes; ++i) {
    const double p = std::pow(i / 65535.0, kInverseM2);
    // Clamping at zero keeps a negative base out of the fractional power; code 0 gives p = 0 and
    // luminance 0.
    const double luminance = std::pow(std::max(p - kC1, 0.0) / (kC2 - kC3 * p), kInverseM1);
    table[i] = luminance * kPeakLuminance / kReferenceWhite;
  }
  return table;
}

}  // namespace quib
