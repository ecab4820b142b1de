#pragma once

#include <array>
#include <cstdint>

#include "layer-core/artwork/vector_items.h"
#include "layer-core/package_resources/vector_record_writer.h"

namespace quib {

// The chunk's items as "quib.vector-records/1" bytes. The first encoding of a chunk records
// its length in the chunk; later ones leave it.
ByteBuffer encode_vector_chunk(const VectorChunk& chunk);

// The item's geometry fields: 32 (paths), 64 (flag A), 108 (elements, when any), 128 (flag B).
FieldList encode_vector_item_fields(const AuthoredVectorItem& item);

ByteBuffer encode_vector_paths(const PathSet& paths);
ByteBuffer encode_vector_paint(const VectorPaint& paint);

// The first 16 bytes of the SHA-256 of 0x10 followed by the item's geometry field list.
std::array<std::uint8_t, 16> geometry_fingerprint(const AuthoredVectorItem& item);

}  // namespace quib
