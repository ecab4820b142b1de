#pragma once

#include <array>

#include "layer-core/base/result.h"

namespace quib {

inline constexpr char kInvalidGainMapMetadata[] = "Invalid gain-map metadata";

// How a gain map raises its base image. Per-channel fields are red, green and blue of the
// space the gain map is applied in; gains are log2 values.
struct GainMapMetadata {
  std::array<float, 3> gain_map_min{};
  std::array<float, 3> gain_map_max{};
  std::array<float, 3> gamma{};
  // Added to the base (SDR) value before the gain.
  std::array<float, 3> base_offset{};
  // Subtracted from the raised (HDR) value.
  std::array<float, 3> alternate_offset{};
  float base_hdr_headroom = 0.0f;
  float alternate_hdr_headroom = 0.0f;
  // Apply the gain map in the base image's colour space (else in the gain map's own).
  bool use_base_color_space = true;

  bool operator==(const GainMapMetadata&) const = default;
};

// Every value finite; −64 ≤ min ≤ max ≤ 64; gamma above 0; offsets and the base headroom
// not below 0; the alternate headroom at most 64 and above the base headroom.
Result<GainMapMetadata> validate_gainmap_metadata(const GainMapMetadata& metadata);

}  // namespace quib
