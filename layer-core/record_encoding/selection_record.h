#pragma once

#include "layer-core/base/result.h"
#include "layer-core/json/package_json.h"
#include "layer-core/package_resources/package_inventory.h"
#include "layer-core/selection/selection.h"

namespace quib {

inline constexpr char kInvalidSelectionDescriptor[] = "Invalid selection descriptor";

// The light check a worker transfer makes instead of the full selection check: an invertible
// transform; contours of at least 3 finite points; or a coverage whose extent, bounds and
// sample store agree. The coverage samples themselves are not looked at.
Status validate_selection_descriptor(const Selection& selection);

// The light check for a worker-transfer inventory, the full selection check otherwise.
Status check_selection_shape(const PackageInventory& inventory, const Selection& selection);

// The "data" of a selection record: "shape" ({"contours": [...]} or {"pixels": coverage
// value}, its chunks registered as resources), "affine" unless bit for bit the identity,
// "inverted" only when set.
Result<PackageJson> encode_selection_record(PackageInventory& inventory, const Selection& selection);

}  // namespace quib
