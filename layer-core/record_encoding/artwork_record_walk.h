#pragma once

#include <vector>

#include "layer-core/artwork/artwork.h"
#include "layer-core/base/cancel_flag.h"
#include "layer-core/base/result.h"
#include "layer-core/json/package_json.h"
#include "layer-core/package_resources/package_inventory.h"

namespace quib {

// The records of a whole artwork and the inventory they filled.
struct ArtworkRecords {
  // The object records in visit order, then the image records in identity order.
  std::vector<PackageJson> records;
  PackageInventory inventory;
};

// Assembles the artwork's graph, encodes one record per live object (tables in the order
// compositions, stacks, paint sources, coverage sources, image objects, vector objects,
// effects, selections, guides, occurrences, outputs; slots in handle order), registers the
// photo metadata as resources and appends the image records.
Result<ArtworkRecords> encode_artwork_records(const Artwork& artwork, const CancelFlag& cancel,
                                              PackageInventory inventory);

}  // namespace quib
