#pragma once

#include <cstdint>
#include <limits>

namespace quib {

// The limits a drawing is admitted under.
struct PublishLimits {
  // The manifest text of the package dry run.
  std::uint64_t max_manifest_bytes = 0;
  // The drawing's resident memory estimate.
  std::uint64_t max_resident_bytes = 0;
  // The working-memory estimate of selections and paint targets.
  std::uint64_t max_working_bytes = 0;
  std::uint64_t max_live_occurrences = 0;
  // The largest width and height of the root composition, placed sources and selections.
  std::uint32_t max_side = 0;
};

// What photo placement and the save planner admit under: a 64 MiB manifest, no memory
// bounds, 4096 live occurrences, sides up to 131072.
inline constexpr PublishLimits kPlacementLimits{67108864, std::numeric_limits<std::uint64_t>::max(),
                                                std::numeric_limits<std::uint64_t>::max(), 4096, 131072};

}  // namespace quib
