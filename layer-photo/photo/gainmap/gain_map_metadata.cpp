/*
 * Checks gain-map metadata against fixed bounds, the three channels first and then the two
 * headrooms. It returns the metadata unchanged or the one shared error text.
 */
#include "layer-photo/photo/gainmap/gain_map_metadata.h"

#include <cmath>

namespace quib {
namespace {

constexpr float kMaxLog2Gain = 64.0f;

bool channel_valid(const GainMapMetadata& m, std::size_t c) {
  float min = m.gain_map_min[c];
  float max = m.gain_map_max[c];
  // Example: min 1 with max 0 fails. A gamma of 0 fails as well, since it must be strictly
  // positive.
  return std::isfinite(min) && std::isfinite(max) && -kMaxLog2Gain <= min && min <= max && max <= kMaxLog2Gain &&
         std::isfinite(m.gamma[c]) && m.gamma[c] > 0.0f && std::isfinite(m.base_offset[c]) &&
         m.base_offset[c] >= 0.0f && std::isfinite(m.alternate_offset[c]) && m.alternate_offset[c] >= 0.0f;
}

bool headrooms_valid(const GainMapMetadata& m) {
  return std::isfinite(m.base_hdr_headroom) && m.base_hdr_headroom >= 0.0f &&
         std::isfinite(m.alternate_hdr_headroom) && m.alternate_hdr_headroom <= kMaxLog2Gain &&
         m.alternate_hdr_headroom > m.base_hdr_headroom;
}

}  // namespace

Result<GainMapMetadata> validate_gainmap_metadata(const GainMapMetadata& metadata) {
  for (std::size_t c = 0; c < 3; ++c)
    if (!channel_valid(metadata, c)) return fail(kInvalidGainMapMetadata);
  if (!headrooms_valid(metadata)) return fail(kInvalidGainMapMetadata);
  return metadata;
}

}  // namespace quib
