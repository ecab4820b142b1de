#pragma once

#include <cstdint>
#include <memory>

#include "layer-core/base/result.h"
#include "layer-core/json/package_json.h"
#include "layer-core/package_resources/package_inventory.h"
#include "layer-core/raster/raster_content.h"
#include "layer-core/selection/selection_coverage.h"

namespace quib {

inline constexpr char kSelectionCoverageType[] = "quib.selection-coverage/1";
inline constexpr char kSelectionCoverageEncoding[] = "quib.lz4-coverage/1";

// The "data" of chunk `chunk` of the coverage: {"bounds": [x0, y0, x1, y1], "chunk": index,
// "depth": "u4" or "u8", "extent": [width, height]}.
PackageJson selection_coverage_data(const SelectionCoverage& coverage, std::uint64_t chunk);

// Registers one coverage chunk (its byte content under its identity) as a
// "quib.selection-coverage/1" resource with the given data; answers its reference object.
Result<PackageJson> selection_coverage_resource(PackageInventory& inventory, const ContentRef& chunk,
                                                PackageJson data);

// The coverage value of a selection record, {"bounds", "chunks", "depth", "extent"}, with one
// chunk resource registered per chunk. A package inventory checks the coverage before its
// chunks are first made; a worker-transfer inventory registers each coverage once, with
// empty placeholders for chunks not made yet.
Result<PackageJson> encode_selection_coverage(PackageInventory& inventory,
                                              const std::shared_ptr<const SelectionCoverage>& coverage);

}  // namespace quib
