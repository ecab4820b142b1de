#pragma once

#include <cstdint>

#include "layer-core/json/package_json.h"
#include "layer-core/selection/selection_coverage.h"

namespace quib {

inline constexpr char kSelectionCoverageType[] = "quib.selection-coverage/1";
inline constexpr char kSelectionCoverageEncoding[] = "quib.lz4-coverage/1";

// The "data" of chunk `chunk` of the coverage: {"bounds": [x0, y0, x1, y1], "chunk": index,
// "depth": "u4" or "u8", "extent": [width, height]}.
PackageJson selection_coverage_data(const SelectionCoverage& coverage, std::uint64_t chunk);

}  // namespace quib
