#pragma once

#include "layer-core/artwork/artwork.h"
#include "layer-core/base/cancel_flag.h"
#include "layer-core/base/result.h"
#include "layer-core/json/package_json.h"
#include "layer-core/package_resources/package_inventory.h"
#include "layer-core/record_encoding/record_change.h"

namespace quib {

inline constexpr char kMissingRootComposition[] = "Missing root composition";
inline constexpr char kCannotEncodeRemovedRecord[] = "Cannot encode removed record";

// The authored record of one object as it now stands, its resources registered in the
// inventory; the artwork is only read.
Result<PackageJson> encode_record_change(const Artwork& artwork, const RecordChange& change,
                                         PackageInventory& inventory, const CancelFlag& cancel);

}  // namespace quib
