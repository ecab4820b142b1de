/*
 * Identifies a working space from eight chromaticity values by checking a fixed table of four
 * candidates in order and returning the first whose every value is within the tolerance.
 */
#include "layer-photo/photo/exr/exr_primaries.h"

#include <cmath>

namespace quib {
namespace {

struct Candidate {
  WorkingSpace space;
  std::array<float, 8> chromaticities;
};

// Absolute tolerance per value. It is far finer than the gaps between candidates: for example sRGB
// and Display P3 red x differ by 0.04.
constexpr float kTolerance = 1e-5f;

constexpr Candidate kCandidates[] = {
    {WorkingSpace::Srgb, {0.64f, 0.33f, 0.30f, 0.60f, 0.15f, 0.06f, 0.3127f, 0.3290f}},
    {WorkingSpace::DisplayP3, {0.68f, 0.32f, 0.265f, 0.69f, 0.15f, 0.06f, 0.3127f, 0.3290f}},
    {WorkingSpace::AdobeRgb, {0.64f, 0.33f, 0.21f, 0.71f, 0.15f, 0.06f, 0.3127f, 0.3290f}},
    {WorkingSpace::ProPhoto, {0.7347f, 0.2653f, 0.1596f, 0.8404f, 0.0366f, 0.0001f, 0.3457f, 0.3585f}},
};

bool matches(const std::array<float, 8>& found, const std::array<float, 8>& wanted) {
  for (std::size_t i = 0; i < found.size(); ++i) {
    float difference = found[i] - wanted[i];
    // Written as a negated <= so that a NaN difference, which fails every comparison, rejects the
    // candidate.
    if (!(std::fabs(difference) <= kTolerance)) return false;
  }
  return true;
}

}  // namespace

std::optional<WorkingSpace> exr_match_primaries(const std::array<float, 8>& chromaticities) {
  for (const Candidate& candidate : kCandidates)
    if (matches(chromaticities, candidate.chromaticities)) return candidate.space;
  return std::nullopt;
}

}  // namespace quib
