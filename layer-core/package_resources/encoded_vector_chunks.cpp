/*
 * Turns vector-item chunks that are already encoded into registered resources and collects their
 * reference objects in chunk order.
 */
#include "layer-core/package_resources/encoded_vector_chunks.h"

#include "layer-core/package_resources/immutable_resource.h"
#include "layer-core/package_resources/resource_registration.h"

namespace quib {

Result<PackageJson::Array> register_encoded_vector_chunks(PackageInventory& inventory,
                                                          std::span<const EncodedVectorChunk> chunks) {
  PackageJson::Array references;
  references.reserve(chunks.size());
  for (const EncodedVectorChunk& chunk : chunks) {
    // Each chunk's byte content becomes the resource owner, with the chunk's identity and data and
    // the fixed vector-items type and encoding; TRY returns at the first failed registration.
    references.push_back(TRY(register_immutable_resource(
        inventory, ImmutableResource{bytes_owner(chunk.bytes.content), chunk.bytes.identity,
                                     chunk.data, kVectorItemsType, kVectorRecordsEncoding})));
  }
  return references;
}

}  // namespace quib
