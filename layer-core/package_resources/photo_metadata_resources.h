#pragma once

#include <optional>

#include "layer-core/artwork/artwork.h"
#include "layer-core/artwork/photo_metadata.h"
#include "layer-core/base/result.h"
#include "layer-core/json/package_json.h"
#include "layer-core/package_resources/package_inventory.h"

namespace quib {

// Registers each present block, in the order Exif, XMP, IPTC, as a "quib.photo-metadata/1"
// resource of its raw bytes under the block's identity, with data {"kind": "exif"},
// {"kind": "xmp"} or {"kind": "iptc"}. The blocks make no record. Gives the manifest's
// "metadata" object (a reference under each present block's kind), or nothing when no
// block is present.
Result<std::optional<PackageJson>> register_photo_metadata(const PhotoMetadata& metadata,
                                                           PackageInventory& inventory);

// Checks the artwork's metadata blocks, then registers them as above.
Result<std::optional<PackageJson>> write_photo_metadata_record(const Artwork& artwork,
                                                               PackageInventory& inventory);

}  // namespace quib
