/*
 * Parses an `iloc` box into the container's location table. `read_location_form` reads the version
 * and the four field widths once, and every item and extent is then read with those widths. The
 * item count and each extent count are checked against the remaining bytes and reserved from the
 * metadata budget before their records are read. Only data reference 0 and extents with index 0
 * are accepted, and the payload must end exactly after the last item.
 */
#include "layer-photo/photo/heif/container/item_locations.h"

#include "layer-photo/photo/heif/box/box_fields.h"

namespace quib {
namespace {

constexpr std::uint64_t kLocationRecordSize = 40;
constexpr std::uint64_t kMaxLocations = 4096;
constexpr std::uint64_t kExtentRecordSize = 16;

// The widths of the variable fields of one `iloc` box.
struct LocationForm {
  std::uint8_t version = 0;
  std::uint8_t offset_size = 0;
  std::uint8_t length_size = 0;
  std::uint8_t base_offset_size = 0;
  std::uint8_t index_size = 0;

  // Version 2 widens item ids and the item count to 32 bits; versions 0 and 1 use 16.
  bool long_ids() const { return version == 2; }
  bool has_construction_method() const { return version >= 1; }
  // The least one item takes: id, construction method, data reference, base offset, count.
  std::uint64_t min_item_size() const {
    // Never zero, so the division in `parse_item_locations` is defined; version 1 with a 4-byte
    // base offset gives 4 + 2 + 2 + 4 = 12 bytes, the last 4 being the data reference index and
    // the extent count.
    return base_offset_size + (long_ids() ? 4u : 2u) + (has_construction_method() ? 2u : 0u) + 4u;
  }
  std::uint64_t extent_size() const {
    return std::uint64_t{offset_size} + length_size + index_size;
  }
};

// Each width is in bytes and must be 0, 4 or 8.
bool is_field_size(std::uint8_t size) { return size == 0 || size == 4 || size == 8; }

Result<LocationForm> read_location_form(ByteReader& reader) {
  const std::uint8_t version = TRY(read_box_version(reader, 2, kUnsupportedAvifLocationVersion));
  const std::uint8_t offset_and_length = TRY(reader.u8());
  const std::uint8_t base_and_index = TRY(reader.u8());
  // Each byte holds two 4-bit widths, high nibble first: 0x44 gives offset and length widths of 4.
  // The index width shares the base-offset byte only from version 1; in version 0 that low nibble
  // is ignored and the width is 0.
  LocationForm form{version, static_cast<std::uint8_t>(offset_and_length >> 4),
                    static_cast<std::uint8_t>(offset_and_length & 0x0F),
                    static_cast<std::uint8_t>(base_and_index >> 4),
                    static_cast<std::uint8_t>(version == 0 ? 0 : base_and_index & 0x0F)};
  if (!is_field_size(form.offset_size) || !is_field_size(form.length_size) ||
      !is_field_size(form.base_offset_size) || !is_field_size(form.index_size))
    return fail(kInvalidAvifLocationFieldSize);
  return form;
}

Result<ItemExtent> read_extent(ByteReader& reader, const LocationForm& form) {
  // The index is read first, then offset and length; an extent with a non-zero index is refused.
  if (TRY(read_sized_uint(reader, form.index_size)) != 0) return fail(kUnsupportedAvifExtentIndex);
  ItemExtent extent;
  extent.offset = TRY(read_sized_uint(reader, form.offset_size));
  extent.length = TRY(read_sized_uint(reader, form.length_size));
  return extent;
}

Result<ItemLocation> read_location(ByteReader& reader, const LocationForm& form,
                                   AvifMetadataBudget& budget) {
  ItemLocation location;
  location.item_id = form.long_ids() ? TRY(reader.u32_be()) : TRY(reader.u16_be());
  if (form.has_construction_method()) {
    const std::uint16_t method = TRY(reader.u16_be());
    // Construction methods 0 (file) and 1 (`idat`) map onto `ConstructionMethod` and any other
    // fails; version 0 has no such field and keeps the default, File.
    if (method > 1) return fail(kUnsupportedAvifItemDataReference);
    location.construction_method = static_cast<ConstructionMethod>(method);
  }
  if (TRY(reader.u16_be()) != 0) return fail(kUnsupportedAvifItemDataReference);
  location.base_offset = TRY(read_sized_uint(reader, form.base_offset_size));
  const std::uint16_t extent_count = TRY(reader.u16_be());
  const std::uint64_t extent_size = form.extent_size();
  // A total extent width of zero would make the division undefined, so it fails together with an
  // empty extent list or a count that cannot fit in the bytes left.
  if (extent_size == 0 || extent_count == 0 || reader.remaining() / extent_size < extent_count)
    return fail(kInvalidAvifItemExtents);
  // Extents are charged to the same budget as the location records, 16 bytes each.
  location.extents = TRY(budget.reserve<ItemExtent>(extent_count, kExtentRecordSize));
  for (std::uint16_t i = 0; i < extent_count; ++i)
    location.extents.push_back(TRY(read_extent(reader, form)));
  return location;
}

}  // namespace

Status parse_item_locations(HeifContainer& container, std::span<const std::uint8_t> payload,
                            AvifMetadataBudget& budget) {
  ByteReader reader = metadata_reader(payload);
  const LocationForm form = TRY(read_location_form(reader));
  const std::uint32_t item_count = form.long_ids() ? TRY(reader.u32_be()) : TRY(reader.u16_be());
  if (reader.remaining() / form.min_item_size() < item_count) return fail(kTruncatedAvifLocations);
  container.locations =
      TRY(budget.reserve<ItemLocation>(item_count, kLocationRecordSize, kMaxLocations));
  for (std::uint32_t i = 0; i < item_count; ++i)
    container.locations.push_back(TRY(read_location(reader, form, budget)));
  // Bytes left after the last item make the parse fail.
  return expect_end(reader);
}

}  // namespace quib
