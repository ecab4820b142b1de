#include "layer-core/artwork/output.h"

namespace quib {
namespace {

// False for NaN, so a NaN setting fails its range.
bool within(float value, float low, float high) { return value >= low && value <= high; }

}  // namespace

Status check_sdr_rendition(const SdrRendition& rendition) {
  const bool valid = within(rendition.exposure, -12, 12) && within(rendition.contrast, 0.5f, 2) &&
                     within(rendition.headroom, 0, 16) && within(rendition.highlight_color, 0, 1) &&
                     within(rendition.balance, -1, 1);
  if (!valid) return fail("Invalid SDR rendition settings");
  return {};
}

}  // namespace quib
