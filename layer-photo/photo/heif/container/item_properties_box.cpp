/*
 * Parses an `iprp` box. Its `ipco` child is kept as a list of stored properties, one per child box
 * in order, so an association's zero-based index picks its entry; each `ipma` child adds per-item
 * association lists. Every stored property and association record is charged to the metadata
 * budget as it is added. Children of other types are skipped, and a second `ipco` fails.
 */
#include "layer-photo/photo/heif/container/item_properties_box.h"

#include "layer-photo/photo/heif/box/box_fields.h"
#include "layer-photo/photo/heif/box/box_walk.h"

namespace quib {
namespace {

// Record sizes charged to the metadata budget.
constexpr std::uint64_t kStoredPropertyRecordSize = 24;
constexpr std::uint64_t kAssociationRecordSize = 16;
constexpr std::uint64_t kAssociationEntryRecordSize = 32;

constexpr std::uint64_t kMaxAssociationEntries = 4096;

Status read_property_store(std::span<const std::uint8_t> payload, HeifContainer& container,
                           AvifMetadataBudget& budget) {
  BoxCursor cursor(payload);
  while (const std::optional<HeifBox> box = TRY(next_box(cursor))) {
    TRY(budget.charge(1, kStoredPropertyRecordSize));
    TRY(append_record(container.property_store, stored_property(box->type, box->payload)));
  }
  return {};
}

// The shape of one `ipma` box: the width of item ids and of associations.
struct AssociationForm {
  bool long_ids = false;
  bool long_associations = false;

  // The least one entry takes: the item id (2 or 4 bytes) and the one-byte association count.
  std::uint64_t min_entry_size() const { return long_ids ? 5 : 3; }
  std::uint64_t association_size() const { return long_associations ? 2 : 1; }
};

// Each association is one byte with a 7-bit index or, under flag 1, two bytes with a 15-bit index;
// the top bit marks the property essential. Example: the byte 0x83 is essential index 3, stored as
// property 2 of `ipco`. Entries with index 0 are dropped, so `associations` may hold fewer than
// `count` items.
Result<ItemAssociations> read_association_entry(ByteReader& reader, const AssociationForm& form,
                                                AvifMetadataBudget& budget) {
  ItemAssociations entry;
  entry.item_id = form.long_ids ? TRY(reader.u32_be()) : TRY(reader.u16_be());
  const std::uint8_t count = TRY(reader.u8());
  // Checked before reserving, so a count of 200 with 100 one-byte associations left fails without
  // reserving anything.
  if (reader.remaining() / form.association_size() < count) return fail(kTruncatedAvifAssociations);
  entry.associations = TRY(budget.reserve<PropertyAssociation>(count, kAssociationRecordSize));
  for (std::uint8_t i = 0; i < count; ++i) {
    const std::uint16_t value = form.long_associations ? TRY(reader.u16_be()) : TRY(reader.u8());
    const std::uint16_t essential_bit = form.long_associations ? 0x8000 : 0x80;
    const std::uint16_t index = value & (essential_bit - 1);
    // Index 0 names no property.
    if (index != 0) entry.associations.push_back({index - 1u, (value & essential_bit) != 0});
  }
  return entry;
}

Status read_associations(std::span<const std::uint8_t> payload, HeifContainer& container,
                         AvifMetadataBudget& budget) {
  ByteReader reader = metadata_reader(payload);
  const FullBoxHeader header = TRY(read_full_box_header(reader));
  if (header.version > 1 || header.flags > 1) return fail(kUnsupportedAvifAssociationVersion);
  // Version 1 gives 32-bit item ids and flag 1 gives 16-bit associations; the two are chosen
  // independently.
  const AssociationForm form{header.version == 1, header.flags == 1};
  const std::uint32_t entry_count = TRY(reader.u32_be());
  // The cap bounds the loop and its charges, and the division checks that every entry's least size
  // fits in the bytes left.
  if (entry_count > kMaxAssociationEntries ||
      reader.remaining() / form.min_entry_size() < entry_count)
    return fail(kInvalidAvifAssociationCount);
  for (std::uint32_t i = 0; i < entry_count; ++i) {
    ItemAssociations entry = TRY(read_association_entry(reader, form, budget));
    // A failure in reading the entry or in charging it returns before the entry is appended.
    TRY(budget.charge(1, kAssociationEntryRecordSize));
    TRY(append_record(container.associations, std::move(entry)));
  }
  // Bytes after the last entry fail the parse.
  return expect_end(reader);
}

}  // namespace

Status parse_item_properties_box(HeifContainer& container, std::span<const std::uint8_t> payload,
                                 AvifMetadataBudget& budget) {
  bool store_seen = false;
  BoxCursor cursor(payload);
  while (const std::optional<HeifBox> box = TRY(next_box(cursor))) {
    if (box->type == four_cc("ipco")) {
      if (store_seen) return fail(kDuplicateAvifPropertyStore);
      store_seen = true;
      TRY(read_property_store(box->payload, container, budget));
    } else if (box->type == four_cc("ipma")) {
      // Every `ipma` is read and appends to the same `associations` table; `sort_item_records`
      // later refuses an item id that appears there twice.
      TRY(read_associations(box->payload, container, budget));
    }
  }
  return {};
}

}  // namespace quib
