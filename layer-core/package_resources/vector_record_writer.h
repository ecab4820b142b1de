#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "layer-core/artwork/vector_items.h"
#include "layer-core/base/shared_bytes.h"

namespace quib {

using ByteBuffer = std::vector<std::uint8_t>;

// A field of a vector record's field list, in the order it was added.
struct RecordField {
  std::uint64_t key = 0;
  ByteBuffer bytes;
};

using FieldList = std::vector<RecordField>;

// Unsigned LEB128: seven bits per byte, least significant group first.
void write_varint(ByteBuffer& out, std::uint64_t value);
// The varint of (n << 1) XOR (n >> 63).
void write_zigzag(ByteBuffer& out, std::int64_t value);
void write_f32(ByteBuffer& out, float value);
void write_f64(ByteBuffer& out, double value);

// The varint of the kind; unless the kind is 0, the varint of the id, the payload's length and
// the payload.
void write_record(ByteBuffer& out, std::uint64_t kind, std::uint64_t id,
                  std::span<const std::uint8_t> payload);
void write_preserved_record(ByteBuffer& out, const PreservedRecord& record);

// Sorts the fields by key >> 5, keeping the order of equal groups, and writes each as the
// varint of its key, the varint of its length and its bytes.
ByteBuffer write_field_list(FieldList fields);

// Appends copies of the carried fields (none when the list is absent).
void append_preserved_fields(FieldList& fields, const PreservedFields& preserved);

// A coordinate in 1/256 units: truncated toward zero, saturated to the 64-bit range, NaN as 0.
std::int64_t scaled_coordinate(float value);

}  // namespace quib
