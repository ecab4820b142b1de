/*
 * Low-level byte writers that the vector encoders compose: varints, zigzag integers, little-endian
 * floats, records and field lists. Field lists are sorted here, so callers may append fields in
 * any order and still get keys grouped by key >> 5.
 */
#include "layer-core/package_resources/vector_record_writer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace quib {
namespace {

template <typename Word>
void write_little_endian(ByteBuffer& out, Word word) {
  // Least significant byte first: 1.0f (bits 0x3F800000) is written 00 00 80 3F.
  for (std::size_t byte = 0; byte < sizeof(Word); ++byte)
    out.push_back(static_cast<std::uint8_t>(word >> (8 * byte)));
}

std::span<const std::uint8_t> bytes_of(const SharedBytes& bytes) {
  // Absent shared bytes read as an empty span, giving a zero-length payload or field.
  if (!bytes)
    return {};
  return *bytes;
}

}  // namespace

void write_varint(ByteBuffer& out, std::uint64_t value) {
  while (value >= 0x80) {
    // Each byte carries seven bits, with 0x80 set while more follow. 300 is written 0xAC 0x02.
    out.push_back(static_cast<std::uint8_t>(value | 0x80));
    value >>= 7;
  }
  out.push_back(static_cast<std::uint8_t>(value));
}

void write_zigzag(ByteBuffer& out, std::int64_t value) {
  const auto bits = static_cast<std::uint64_t>(value);
  // value >> 63 is all ones for negatives, so -1 gives 1, 1 gives 2 and -2 gives 3.
  write_varint(out, (bits << 1) ^ static_cast<std::uint64_t>(value >> 63));
}

void write_f32(ByteBuffer& out, float value) {
  write_little_endian(out, std::bit_cast<std::uint32_t>(value));
}

void write_f64(ByteBuffer& out, double value) {
  write_little_endian(out, std::bit_cast<std::uint64_t>(value));
}

void write_record(ByteBuffer& out, std::uint64_t kind, std::uint64_t id,
                  std::span<const std::uint8_t> payload) {
  write_varint(out, kind);
  // A kind-0 record stands alone, with no id, length or payload.
  if (kind == 0)
    return;
  write_varint(out, id);
  write_varint(out, payload.size());
  out.insert(out.end(), payload.begin(), payload.end());
}

void write_preserved_record(ByteBuffer& out, const PreservedRecord& record) {
  write_record(out, record.kind, record.id, bytes_of(record.payload));
}

ByteBuffer write_field_list(FieldList fields) {
  // The sort is stable, so keys in the same group, such as 163 and 191, keep the order in which
  // they were added.
  std::ranges::stable_sort(fields, {}, [](const RecordField& field) { return field.key >> 5; });
  ByteBuffer out;
  for (const RecordField& field : fields) {
    write_varint(out, field.key);
    write_varint(out, field.bytes.size());
    out.insert(out.end(), field.bytes.begin(), field.bytes.end());
  }
  return out;
}

void append_preserved_fields(FieldList& fields, const PreservedFields& preserved) {
  if (!preserved)
    return;
  for (const PreservedField& field : *preserved) {
    const auto bytes = bytes_of(field.bytes);
    // The bytes are copied, so the field list owns its payloads.
    fields.push_back({field.key, ByteBuffer(bytes.begin(), bytes.end())});
  }
}

std::int64_t scaled_coordinate(float value) {
  constexpr double kTwoTo63 = 9223372036854775808.0;
  // A float converts exactly to double, and multiplying by 256 is exact. NaN is handled first
  // because every comparison with it is false.
  const double scaled = static_cast<double>(value) * 256.0;
  if (std::isnan(scaled))
    return 0;
  if (scaled >= kTwoTo63)
    return std::numeric_limits<std::int64_t>::max();
  if (scaled <= -kTwoTo63)
    return std::numeric_limits<std::int64_t>::min();
  // The cast truncates toward zero: 1.999 gives 511.744, so 511, and -0.5 gives -128.
  return static_cast<std::int64_t>(scaled);
}

}  // namespace quib
