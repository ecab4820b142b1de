#pragma once

#include "layer-core/base/result.h"
#include "layer-core/document/photo_metadata.h"
#include "layer-core/package/package_inventory.h"

namespace quib {

// Registers each present block, in the order Exif, XMP, IPTC, as a "quib.photo-metadata/1"
// resource of its raw bytes under the block's identity, with data {"kind": "exif"},
// {"kind": "xmp"} or {"kind": "iptc"}. The blocks make no record.
Status register_photo_metadata(const PhotoMetadata& metadata, PackageInventory& inventory);

}  // namespace quib
