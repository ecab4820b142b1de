#pragma once

#include <cstdint>
#include <span>

#include "layer-photo/photo/heif/container/item_records.h"

namespace quib {

// The visible coded or derived images that stand on their own: the chosen item, and any
// other that is no alpha or other auxiliary image, no input of a derivation and no thumbnail.
std::uint64_t avif_count_top_level_items(std::span<const ItemInfo> item_infos, std::uint32_t chosen_id,
                                         std::span<const ItemReference> references);

}  // namespace quib
