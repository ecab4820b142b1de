#pragma once

#include <cstdint>
#include <vector>

#include "layer-photo/photo/heif/box/four_cc.h"

namespace quib {

// One `infe` entry.
struct ItemInfo {
  std::uint32_t item_id = 0;
  FourCc item_type{};
  bool hidden = false;
  // The item's protection index is not 0.
  bool is_protected = false;
  // A "mime" item whose content type is exactly "application/rdf+xml".
  bool xmp = false;
};

// One extent of an item: `offset` counts from the location's base offset; length 0 runs to
// the end of the source.
struct ItemExtent {
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
};

enum class ConstructionMethod : std::uint16_t { File = 0, ItemData = 1 };

// Where one item's bytes are: in the file or in the `idat` box, as one or more extents.
struct ItemLocation {
  std::vector<ItemExtent> extents;
  std::uint64_t base_offset = 0;
  std::uint32_t item_id = 0;
  ConstructionMethod construction_method = ConstructionMethod::File;
};

// One child box of `iref`: a reference of its type from one item to others, in file order.
struct ItemReference {
  std::vector<std::uint32_t> to_ids;
  FourCc reference_type{};
  std::uint32_t from_id = 0;
};

}  // namespace quib
