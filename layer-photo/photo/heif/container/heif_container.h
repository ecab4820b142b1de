#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "layer-photo/photo/heif/box/four_cc.h"
#include "layer-photo/photo/heif/container/import_allowance.h"
#include "layer-photo/photo/heif/container/item_records.h"
#include "layer-photo/photo/heif/container/reference_index.h"
#include "layer-photo/photo/heif/container/stored_property.h"

namespace quib {

// One association of `ipma`: a 0-based index into the property store.
struct PropertyAssociation {
  std::uint64_t property_index = 0;
  bool essential = false;
};

struct ItemAssociations {
  std::uint32_t item_id = 0;
  std::vector<PropertyAssociation> associations;
};

// A parsed HEIF or AVIF file. Every byte range points into the file bytes, which the
// importer owns and keeps alive while the container is used; nothing is copied.
struct HeifContainer {
  // Sorted by item id, without duplicates, once the parse succeeded.
  std::vector<ItemInfo> item_infos;
  // The children of `ipco` in file order.
  std::vector<StoredProperty> property_store;
  // Sorted by item id, without duplicates.
  std::vector<ItemLocation> locations;
  // Sorted by item id, without duplicates.
  std::vector<ItemAssociations> associations;
  // In file order.
  std::vector<ItemReference> references;
  // The references by item, once the parse succeeded.
  ReferenceIndex reference_index;
  std::optional<std::uint32_t> primary_item;
  // The source of items stored in the file (construction method 0).
  std::span<const std::uint8_t> file_bytes;
  // The payload of the top-level `moov` box.
  std::optional<std::span<const std::uint8_t>> movie;
  // The payload of `grpl`.
  std::optional<std::span<const std::uint8_t>> group_list;
  // The payload of `idat`: the source of items stored with construction method 1.
  std::optional<std::span<const std::uint8_t>> item_data;
  // The bytes charged to the metadata budget by the parse.
  std::uint64_t metadata_charged = 0;
  // What reading and decoding the items may still take during the import, owned by the import;
  // none bounds a container read on its own.
  ItemAllowances* allowances = nullptr;
  // The file type names a HEIF brand and no AVIF brand.
  bool heif_brand = false;
};

// The record of `item_id` in a table sorted by item id, or null.
template <typename Record>
const Record* find_item_record(const std::vector<Record>& records, std::uint32_t item_id) {
  const auto found =
      std::lower_bound(records.begin(), records.end(), item_id,
                       [](const Record& record, std::uint32_t id) { return record.item_id < id; });
  if (found == records.end() || found->item_id != item_id) return nullptr;
  return &*found;
}

}  // namespace quib
