#pragma once

#include <span>

#include "layer-core/base/result.h"
#include "layer-core/json/package_json.h"
#include "layer-core/package_resources/package_inventory.h"
#include "layer-core/raster/raster_content.h"

namespace quib {

inline constexpr char kVectorItemsType[] = "quib.vector-items/1";
inline constexpr char kVectorRecordsEncoding[] = "quib.vector-records/1";

// A chunk of vector items held as already encoded records: its descriptor data, and its bytes
// as a byte content under the chunk's identity.
struct EncodedVectorChunk {
  PackageJson data;
  ContentRef bytes;
};

// Registers each chunk as a "quib.vector-items/1" resource owned by its byte content; answers
// their reference objects in order, or the first registration's failure.
Result<PackageJson::Array> register_encoded_vector_chunks(PackageInventory& inventory,
                                                          std::span<const EncodedVectorChunk> chunks);

}  // namespace quib
